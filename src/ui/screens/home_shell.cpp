/*
 * Hosts the home screen and switches its layout with the width. At kWideWidth or more it shows a
 * NotesSplitView; below that, it shows one section screen (notes, history or profile) above a
 * bottom navigation bar. applyWidth rebuilds only when the width crosses the threshold, and
 * carries the open notes folder into the new layout through m_keptFolder. The shell also registers
 * as the application state's conflict and mass-deletion picker, showing those dialogs over its
 * window, and unregisters both in the destructor.
 */
#include "ui/screens/home_shell.h"

#include "core/error.h"
#include "l10n/app_l10n.h"
#include "platform/package_info.h"
#include "state/app_state.h"
#include "state/detached.h"
#include "ui/screens/notes_split_view.h"
#include "ui/widgets/conflict_dialog.h"
#include "ui/widgets/mass_deletion_dialog.h"
#include "ui/widgets/navigation_bar.h"
#include "ui/widgets/whats_new_dialog.h"

#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace Folivra::Ui {

namespace {
// Section ids, kept in m_sections and m_selectedIndex; a position on the bottom bar maps to an id
// through m_sections.
constexpr int kNotes = 0;
constexpr int kHistory = 1;
constexpr int kProfile = 2;

QCoro::Task<Core::MassDeletionChoice> askMassDeletionOver(QPointer<QWidget> shell,
    const Core::AppL10n &l10n, QString cloudId, Core::MassDeletionSide goneFrom, int count,
    QStringList firstPaths)
{
    // With the shell gone no dialog can be shown, so the decision is put off.
    if (!shell)
        co_return Core::MassDeletionChoice::decideLater;
    // Only "google-drive" reads as Google; every other id gets the Yandex label.
    const QString cloud = cloudId == QLatin1String("google-drive") ? l10n.cloudGoogle()
                                                                   : l10n.cloudYandex();
    // Named: GCC 12 destroys temporaries of a co_await expression twice.
    MassDeletion found {cloud, goneFrom, count, std::move(firstPaths)};
    // The dialog is parented to the top-level window rather than to the shell.
    QWidget *window = shell->window();
    co_return co_await askMassDeletion(window, l10n, std::move(found));
}
} // namespace

HomeShell::HomeShell(Core::AppState &state, const Core::AppL10n &l10n, ScreenFactories factories,
                     QWidget *parent)
    : Screen(parent)
    , m_state(state)
    , m_l10n(l10n)
    , m_factories(std::move(factories))
    , m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("homeShell"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // Notes is always present and first; history and profile follow only when their factories
    // exist.
    m_sections = {kNotes};
    if (m_factories.hasHistory())
        m_sections.append(kHistory);
    if (m_factories.hasProfile())
        m_sections.append(kProfile);

    // NOTE: the picker holds only a guarded pointer: the application state outlives the shell,
    // and a conflict may arrive after the shell is gone.
    m_state.setConflictPicker(
        [shell = QPointer<HomeShell>(this)](QString path, qint64 localMs, qint64 remoteMs,
                                            std::optional<QString> localText,
                                            std::optional<QString> remoteText) {
            return pickConflictVersion(shell, std::move(path), localMs, remoteMs,
                                       std::move(localText), std::move(remoteText));
        },
        this);
    // Registered with this shell as the owner; the destructor clears both pickers by that owner.
    m_state.setMassDeletionPicker(
        [shell = QPointer<QWidget>(this), &l10n = m_l10n](QString cloudId,
            Core::MassDeletionSide goneFrom, int count, QStringList firstPaths) {
            return askMassDeletionOver(shell, l10n, std::move(cloudId), goneFrom, count,
                std::move(firstPaths));
        },
        this);

    // The release notes wait for the first frame, so the shell is on screen under the dialog.
    QTimer::singleShot(0, this, [this] {
        Core::detached(
            maybeShowWhatsNew(this, m_state, m_l10n, Core::PackageInfo::running().version));
    });
}

HomeShell::~HomeShell()
{
    m_state.clearMassDeletionPicker(this);
    m_state.clearConflictPicker(this);
}

QCoro::Task<Core::ConflictChoice>
HomeShell::pickConflictVersion(QPointer<HomeShell> shell, QString path, qint64 localMs,
                               qint64 remoteMs, std::optional<QString> localText,
                               std::optional<QString> remoteText)
{
    // Unlike the mass-deletion picker, a missing shell here is an error thrown to the caller.
    if (!shell)
        throw Core::Error(QStringLiteral("UI is gone"));
    co_return co_await askConflict(shell->window(), shell->m_l10n,
                                   Conflict{std::move(path), localMs, remoteMs,
                                            std::move(localText), std::move(remoteText)});
}

void HomeShell::aboutToLeave()
{
    // Only the screen of the current layout is told.
    if (m_splitView)
        m_splitView->aboutToLeave();
    else if (m_sectionScreen)
        m_sectionScreen->aboutToLeave();
}

void HomeShell::resizeEvent(QResizeEvent *event)
{
    Screen::resizeEvent(event);
    applyWidth(event->size().width());
}

void HomeShell::applyWidth(int width)
{
    const bool wide = width >= kWideWidth;
    // A resize that stays on the same side of the threshold keeps the current layout and its
    // state.
    if (m_wide == wide)
        return;
    m_wide = wide;
    // The folder open in the outgoing layout, handed to the layout built next.
    if (m_splitView)
        m_keptFolder = m_splitView->listFolderId();
    else if (m_narrowList.folderId)
        m_keptFolder = m_narrowList.folderId();
    if (wide)
        buildWide();
    else
        buildNarrow();
}

void HomeShell::buildWide()
{
    // Cleared before replaceContent schedules the old narrow widgets for deletion, so no member
    // keeps pointing at them.
    m_bottomBar = nullptr;
    m_narrowColumn = nullptr;
    m_sectionScreen = nullptr;
    m_narrowList = {};
    // The kept folder is consumed here, so it applies only once.
    m_splitView = new NotesSplitView(m_factories, m_l10n, this, std::exchange(m_keptFolder, {}));
    replaceContent(m_splitView);
}

void HomeShell::buildNarrow()
{
    m_splitView = nullptr;
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_narrowColumn = column;
    QList<NavigationBar::Destination> destinations;
    // One destination per section, in m_sections order, so the bar's positions match the list.
    for (int section : m_sections) {
        switch (section) {
        case kNotes:
            destinations.append({LineIcon::Notes, LineIcon::Notes, m_l10n.tabNotes()});
            break;
        case kHistory:
            destinations.append({LineIcon::History, LineIcon::History, m_l10n.tabHistory()});
            break;
        case kProfile:
            destinations.append(
                {LineIcon::PersonOutline, LineIcon::Person, m_l10n.tabProfile()});
            break;
        }
    }
    m_bottomBar = new NavigationBar(destinations, kBottomBarHeight, content);
    // The selected id is turned back into its position on the bar.
    m_bottomBar->setCurrentIndex(int(m_sections.indexOf(m_selectedIndex)));
    connect(m_bottomBar, &NavigationBar::destinationChosen, this,
            [this](int index) { chooseSection(m_sections.value(index, kNotes)); });
    m_sectionScreen = makeSectionScreen(m_selectedIndex);
    m_sectionScreen->setParent(content);
    column->addWidget(m_sectionScreen, 1);
    column->addWidget(m_bottomBar);
    replaceContent(content);
}

void HomeShell::chooseSection(int index)
{
    // Works only in the narrow layout; choosing the section already shown does nothing.
    if (index == m_selectedIndex || !m_bottomBar)
        return;
    m_selectedIndex = index;
    Screen *old = m_sectionScreen;
    // The new screen is made before the old one leaves and takes the old one's slot in the layout;
    // the old screen is deleted later, once its pending events are done.
    m_sectionScreen = makeSectionScreen(index);
    old->aboutToLeave();
    m_narrowColumn->replaceWidget(old, m_sectionScreen);
    m_sectionScreen->show();
    old->hide();
    old->deleteLater();
}

Screen *HomeShell::makeSectionScreen(int index)
{
    switch (index) {
    case kHistory:
        return m_factories.history({});
    case kProfile:
        return m_factories.profile();
    default:
        break;
    }
    NotesListInputs in;
    // Notes opens at the folder kept from the previous layout, and only once.
    in.startFolderId = std::exchange(m_keptFolder, {});
    // Kept so that applyWidth can read the folder the list shows.
    m_narrowList = m_factories.notesList(in);
    return m_narrowList.screen;
}

void HomeShell::replaceContent(QWidget *content)
{
    if (m_content) {
        // The narrow layout's section screen gets its last chance to save before it goes; the
        // split view's pane does that for its own screens when it is deleted.
        for (auto *screen : m_content->findChildren<Screen *>(Qt::FindDirectChildrenOnly))
            screen->aboutToLeave();
        m_column->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = content;
    m_column->addWidget(content);
    content->show();
    // Lay out now rather than on the next pass, so the new layout never shows at a stale size.
    m_column->activate();
}

} // namespace Folivra::Ui
