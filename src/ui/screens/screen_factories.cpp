/*
 * Builds the default set of screen factories from the application state and the translations. Each
 * lambda captures the state and l10n by reference, so both must outlive the returned factories,
 * and it makes its screen only when it is called. One editor lambda is shared by the editor,
 * history and notes-list factories, and the trash factory is copied into both the notes list and
 * the profile. The notes-list factory returns the screen together with update and folder callbacks
 * that reach the list through a QPointer.
 */
#include "ui/screens/screen_factories.h"

#include "state/app_state.h"
#include "state/history_listing.h"
#include "state/trash_listing.h"
#include "ui/screens/history_screen.h"
#include "ui/screens/note_editor_screen.h"
#include "ui/screens/notes_list_screen.h"
#include "ui/screens/trash_screen.h"
#include "platform/package_info.h"
#include "state/cloud_sign_in.h"
#include "state/sync_feed.h"
#include "ui/screens/build_revision.h"
#include "ui/screens/licenses_screen.h"
#include "ui/screens/profile_screen.h"
#include "ui/screens/sync_screen.h"
#include "ui/screens/update_screen.h"
#include "ui/screens/yandex_auth_screen.h"

#include <QPointer>

namespace Folivra::Ui {

namespace {

// Pushes the inputs that may change into a list. startFolderId is not applied here, so later
// updates never move the list to another folder. When no reveal request is present, no call is
// made for it.
void give(NotesListScreen &list, const NotesListInputs &in)
{
    list.setSelectedNoteId(in.selectedNoteId);
    list.setReleaseNote(in.releaseNote);
    list.setReloadToken(in.reloadToken);
    if (in.revealRequest)
        list.setRevealRequest(in.revealRequest->noteId, in.revealRequest->sequence);
}

} // namespace

ScreenFactories defaultScreenFactories(Core::AppState &state, const Core::AppL10n &l10n)
{
    // The composition hands each screen the owner of changes, the read model and the settings,
    // nothing else of the state. They are taken when a screen is made: with a start-up error
    // no screen is, and the services may not all be there.
    auto editor = [&state, &l10n](QString noteId, std::function<void()> onClosed,
                      std::function<void()> onChanged) -> Screen * {
        return new NoteEditorScreen(state.actions(), state.listing(), state, l10n,
            std::move(noteId), std::move(onClosed), std::move(onChanged));
    };
    ScreenFactories f;
    // Unpacks the inputs struct and forwards its three fields to the shared editor lambda.
    f.noteEditor = [editor](const NoteEditorInputs &in) {
        return editor(in.noteId, in.onClosed, in.onChanged);
    };
    f.trash = [&state, &l10n]() -> Screen * {
        return new TrashScreen(state.actions(), Core::TrashListing::forState(state), l10n);
    };
    // Notes opened from the history's own editor factory get empty close and change callbacks, the
    // same as the notes list uses when it opens notes alone.
    f.history = [&state, &l10n, editor](std::function<void(const Core::Note &)> onOpenNote) {
        return new HistoryScreen(Core::HistoryListing::forState(state), l10n,
            std::move(onOpenNote), [editor](const QString &noteId) { return editor(noteId, {}, {}); });
    };
    // The trash factory is copied when this lambda is made, so f.trash must already be set above.
    f.notesList = [&state, &l10n, editor, trash = f.trash](const NotesListInputs &in) {
        auto *list = new NotesListScreen(state.actions(), state.listing(), state, l10n);
        list->setTrashFactory(trash);
        if (in.onOpenNote) {
            list->setOnOpenNote(in.onOpenNote);
        } else {
            // Alone, the list opens notes itself, over the whole window.
            list->setEditorFactory([editor](const QString &noteId) { return editor(noteId, {}, {}); });
        }
        // The start folder is applied only here, when the list is created.
        if (in.startFolderId)
            list->showFolder(in.startFolderId);
        give(*list, in);
        // The guard lets the returned callbacks outlive the list: once it is destroyed, update
        // does nothing and folderId reports nullopt.
        const QPointer guard(list);
        return NotesListPane{list,
            [guard](const NotesListInputs &next) {
                if (guard)
                    give(*guard, next);
            },
            [guard]() -> std::optional<QString> {
                return guard ? guard->folderId() : std::nullopt;
            }};
    };
    // The links are rebuilt each time a profile screen is made.
    f.profile = [&state, &l10n, trash = f.trash]() -> Screen * {
        ProfileScreen::Links links;
        links.trash = trash;
        links.sync = [&state, &l10n]() -> Screen * {
            // The SyncScreen reparents the new feed to itself, so the feed is destroyed with the
            // screen.
            return new SyncScreen(state.actions(), new Core::SyncFeed(state.sync()), l10n);
        };
        // Without a browser in the environment the Yandex sign-in link stays unset, and the
        // profile leaves that row out.
        if (Core::Browser *browser = state.environment().browser) {
            links.yandexSignIn = [&state, &l10n, browser]() -> Screen * {
                return new YandexAuthScreen(l10n, *browser, Core::yandexAuthorizeUrl(state));
            };
        }
        links.update = [&state, &l10n]() -> Screen * {
            return new UpdateScreen(l10n, UpdateScreen::depsFor(state));
        };
        links.licenses = [&l10n]() -> Screen * {
            // The package info is read each time the licences screen is opened, not when the
            // profile is made.
            const Core::PackageInfo package = Core::PackageInfo::running();
            return new LicensesScreen(
                l10n, versionLine(package.version, package.buildNumber, buildRevision()));
        };
        return new ProfileScreen(state.actions(), state, l10n, std::move(links));
    };
    return f;
}

} // namespace Folivra::Ui
