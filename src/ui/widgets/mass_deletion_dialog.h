#pragma once

#include "sync/sync_activity.h"

#include <QCoro/QCoroTask>

#include <QDialog>
#include <QStringList>

#include <optional>

class QPushButton;

namespace Folivra::Core {
class AppL10n;
}

namespace Folivra::Ui {

// What a pass found: most notes gone at once from one cloud, or from this computer.
struct MassDeletion
{
    QString cloudName; // as the user knows the service
    Core::MassDeletionSide goneFrom = Core::MassDeletionSide::goneFromCloud;
    int count = 0;
    QStringList firstPaths;
};

// Asks what to do before a pass deletes most of the library on one side: delete the notes there
// too, put them back where they are missing, or leave everything as it is and decide later.
// Closing it (Escape, the window's close button) is "decide later".
class MassDeletionDialog : public QDialog
{
    Q_OBJECT

public:
    MassDeletionDialog(MassDeletion found, const Core::AppL10n &l10n, QWidget *parent = nullptr);

    // Set once an answer button was pressed.
    std::optional<Core::MassDeletionChoice> answer() const { return m_answer; }

    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *restoreButton() const { return m_restore; }
    QPushButton *laterButton() const { return m_later; }

private:
    void answerWith(Core::MassDeletionChoice choice);

    std::optional<Core::MassDeletionChoice> m_answer;
    QPushButton *m_delete;
    QPushButton *m_restore;
    QPushButton *m_later;
};

// Opens the dialog window-modal over the parent's window and yields the answer; "decide later"
// when it closes without one.
QCoro::Task<Core::MassDeletionChoice> askMassDeletion(
    QWidget *parent, const Core::AppL10n &l10n, MassDeletion found);

} // namespace Folivra::Ui
