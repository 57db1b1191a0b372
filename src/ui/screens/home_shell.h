#pragma once

#include "sync/sync_activity.h"
#include "ui/screens/screen_factories.h"
#include "ui/widgets/screen.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QPointer>

#include <optional>

class QVBoxLayout;

namespace Folivra::Core {
class AppL10n;
class AppState;
} // namespace Folivra::Core

namespace Folivra::Ui {

class NavigationBar;
class NotesSplitView;

// The main screen once the agreement is accepted. At 900 pixels of width and more it shows the
// split view; below, the screen of the selected section over a bottom navigation bar. While it
// exists it answers the sync engine's conflicts with the conflict dialog.
class HomeShell : public Screen
{
    Q_OBJECT

public:
    HomeShell(Core::AppState &state, const Core::AppL10n &l10n, ScreenFactories factories,
              QWidget *parent = nullptr);
    // Unregisters the conflict dialog, unless another shell has registered since.
    ~HomeShell() override;

    static constexpr int kWideWidth = 900;
    static constexpr int kBottomBarHeight = 80;

    // 0 notes, 1 history, 2 profile; kept across layout changes.
    int selectedIndex() const { return m_selectedIndex; }
    bool isWide() const { return m_wide.value_or(false); }
    // The split view in the wide layout, else null.
    NotesSplitView *splitView() const { return m_splitView; }
    // The bottom bar in the narrow layout, else null.
    NavigationBar *bottomBar() const { return m_bottomBar; }
    // The screen of the selected section in the narrow layout, else null.
    Screen *sectionScreen() const { return m_sectionScreen; }
    // The section indices the bottom bar offers, in bar order.
    const QList<int> &sections() const { return m_sections; }

    // Asks the user which version of a conflicting file to keep; the time-based answer when
    // the dialog closes without one. Throws Error("UI is gone") once the shell is gone.
    static QCoro::Task<Core::ConflictChoice>
    pickConflictVersion(QPointer<HomeShell> shell, QString path, qint64 localMs, qint64 remoteMs,
                        std::optional<QString> localText, std::optional<QString> remoteText);

    void aboutToLeave() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyWidth(int width);
    void buildWide();
    void buildNarrow();
    void chooseSection(int index);
    void replaceContent(QWidget *content);
    Screen *makeSectionScreen(int index);

    Core::AppState &m_state;
    const Core::AppL10n &m_l10n;
    ScreenFactories m_factories;
    QList<int> m_sections;
    int m_selectedIndex = 0;
    std::optional<bool> m_wide;

    QVBoxLayout *m_column;
    QWidget *m_content = nullptr;
    NotesSplitView *m_splitView = nullptr;
    NavigationBar *m_bottomBar = nullptr;
    QVBoxLayout *m_narrowColumn = nullptr; // the section screen over the bottom bar
    Screen *m_sectionScreen = nullptr;
    NotesListPane m_narrowList;
    // The folder the notes list showed before the layout changed, for the list of the new one.
    std::optional<QString> m_keptFolder;
};

} // namespace Folivra::Ui
