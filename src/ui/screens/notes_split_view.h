#pragma once

#include "ui/screens/screen_factories.h"
#include "ui/widgets/screen.h"

#include <QList>

#include <optional>

namespace Folivra::Core {
class AppL10n;
}

namespace Folivra::Ui {

class NavigationBar;
class Navigator;

// The wide layout: the notes list and a section bar in a fixed left column, and a right pane
// with its own navigation stack showing the open note's editor, the history or the profile.
// The two sides talk only through the state kept here.
class NotesSplitView : public Screen
{
    Q_OBJECT

public:
    enum class Section { notes, history, profile };

    // The list starts in startFolderId (none: the root).
    NotesSplitView(ScreenFactories factories, const Core::AppL10n &l10n,
                   QWidget *parent = nullptr, std::optional<QString> startFolderId = {});
    // Closes the pane first, so an editor that saves on the way out still finds this view.
    ~NotesSplitView() override;

    static constexpr int kLeftWidth = 320;
    static constexpr int kSectionBarHeight = 64;

    Section section() const { return m_section; }
    const std::optional<QString> &selectedNoteId() const { return m_selectedNoteId; }
    qint64 reloadToken() const { return m_reloadToken; }
    const std::optional<RevealRequest> &revealRequest() const { return m_revealRequest; }

    // The sections this build offers, in bar order.
    const QList<Section> &sections() const { return m_sections; }
    NavigationBar *sectionBar() const { return m_sectionBar; }
    Navigator *pane() const { return m_pane; }
    // The folder the notes list shows.
    std::optional<QString> listFolderId() const;

    void aboutToLeave() override;

private:
    void select(const Core::Note &note);
    void selectFromHistory(const Core::Note &note);
    void clearPane();
    void noteChanged();
    void setSection(Section section);

    NotesListInputs listInputs();
    void updateList();
    void rebuildPane();

    ScreenFactories m_factories;
    const Core::AppL10n &m_l10n;

    Section m_section = Section::notes;
    std::optional<QString> m_selectedNoteId;
    qint64 m_reloadToken = 0;
    std::optional<RevealRequest> m_revealRequest;
    qint64 m_revealSequence = 0;

    QList<Section> m_sections;
    NotesListPane m_list;
    NavigationBar *m_sectionBar = nullptr;
    Navigator *m_pane = nullptr;
    bool m_closing = false;
};

} // namespace Folivra::Ui
