#pragma once

#include "data/models.h"
#include "state/trash_listing.h"
#include "ui/widgets/screen.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QStringList>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QStackedWidget;
class QToolButton;

namespace Folivra::Core {
class AppL10n;
class LibraryActions;
} // namespace Folivra::Core

namespace Folivra::Ui {

// The notes in the trash, most recently deleted first, each with a check box: the selected
// ones can be restored (at once) or deleted for good (after a confirmation), and the whole
// trash can be emptied. Every change goes through LibraryActions.
//
// A restore or deletion that fails stops at that note: the notes before it stay handled, the
// selection stays and the list is not reloaded, so the user sees what is left to retry.
class TrashScreen : public Screen
{
    Q_OBJECT

public:
    // The state behind them must be bootstrapped. The first listing happens here.
    TrashScreen(Core::LibraryActions &actions, Core::TrashListing listing,
                const Core::AppL10n &l10n, QWidget *parent = nullptr);

    // Lists the trash again and drops from the selection what is no longer in it.
    void reload();
    QCoro::Task<> restoreSelected();
    QCoro::Task<> deleteSelected();
    QCoro::Task<> emptyTrash();

    const QList<Core::Note> &notes() const { return m_notes; }
    // Note ids in the order they were selected.
    const QStringList &selection() const { return m_selection; }
    void setSelected(const QString &noteId, bool selected);

    QToolButton *restoreButton() const { return m_restore; }
    QToolButton *deleteButton() const { return m_delete; }
    QToolButton *emptyButton() const { return m_empty; }
    QListWidget *list() const { return m_list; }
    QLabel *emptyLabel() const { return m_emptyLabel; }

    // The subtitle of a trashed note: when it went to the trash, in local time.
    static QString trashedAtText(const Core::Note &note);

signals:
    // An action finished (whether it changed anything or not).
    void actionFinished();

private:
    void rebuild();
    void updateEnablement();
    // Runs one step per note; false when a step failed (the failure is shown and logged).
    QCoro::Task<bool> forEach(QList<Core::Note> notes, bool destroy);
    // Runs forEach with the screen busy; clears the selection and reloads when every note went.
    QCoro::Task<> apply(QList<Core::Note> notes, bool destroy);
    QList<Core::Note> selectedNotes() const;
    void start(QCoro::Task<> task);

    Core::LibraryActions &m_actions;
    Core::TrashListing m_listing;
    const Core::AppL10n &m_l10n;

    QList<Core::Note> m_notes;
    QStringList m_selection;
    bool m_busy = false;

    QToolButton *m_restore = nullptr;
    QToolButton *m_delete = nullptr;
    QToolButton *m_empty = nullptr;
    QStackedWidget *m_body = nullptr;
    QLabel *m_emptyLabel = nullptr;
    QListWidget *m_list = nullptr;
};

} // namespace Folivra::Ui
