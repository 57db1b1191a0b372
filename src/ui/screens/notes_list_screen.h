#pragma once

#include "data/models.h"
#include "ui/widgets/screen.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QStackedWidget;
class QToolButton;

namespace Folivra::Core {
class AppL10n;
class AppState;
class FilePicker;
class LibraryActions;
class LibraryListing;
} // namespace Folivra::Core

namespace Folivra::Ui {

class BreadcrumbBar;
class ElidedLabel;
class Navigator;
class NotesListModel;
class PullToRefresh;

// The browser of the library: the folders and notes of one folder at a time, a breadcrumb row
// back up, a search over the whole library, new notes and folders, importing Markdown files
// (menu or drop), and renaming, moving and deleting the folder shown. Notes carry marks for
// attachments, locks and, while a cloud is connected, changes the last sync did not cover.
//
// How hosts use it:
//  - Alone (the narrow home shell): give it an editor factory. Opening a note (a click, a new
//    note) pushes that editor on the nearest Navigator above the list, and the list reloads
//    when the editor closes.
//  - In the split view: give it an open action with setOnOpenNote; opening a note calls it
//    instead of pushing anything. The host hands over the highlighted note, a reload token and
//    reveal requests through the other setters; each may be called again at any time, and only
//    a changed value has an effect.
//  Either way noteOpened() is emitted for every note opened.
//
// Every change goes through LibraryActions, which takes the sync lock where a change must not
// interleave with a sync pass; the list reads through LibraryListing and the settings (only the
// theme) from the state.
class NotesListScreen : public Screen
{
    Q_OBJECT

public:
    using OpenNote = std::function<void(const Core::Note &)>;
    // Makes the editor for a note id; the navigator takes the screen.
    using EditorFactory = std::function<Screen *(const QString &noteId)>;

    // The state behind them must be bootstrapped. The first listing happens here.
    NotesListScreen(Core::LibraryActions &actions, Core::LibraryListing &listing,
        const Core::AppState &settings, const Core::AppL10n &l10n, QWidget *parent = nullptr);
    ~NotesListScreen() override;

    void setOnOpenNote(OpenNote action);
    void setEditorFactory(EditorFactory factory);
    // Called before a note is renamed or trashed from the list: the host closes the note's
    // editor, which saves on its way out, and says whether one was open.
    void setReleaseNote(std::function<bool(const QString &noteId)> release);
    // Makes the trash screen that the menu's "Trash" entry pushes; the entry shows only with one.
    void setTrashFactory(std::function<Screen *()> factory);
    void setSelectedNoteId(const std::optional<QString> &noteId);
    // A value different from the last one reloads the list (0 at first).
    void setReloadToken(qint64 token);
    // A pair different from the last one shows the note's folder, with the search cleared.
    void setRevealRequest(const QString &noteId, qint64 sequence);
    // Shows that folder (none: the root), with the search cleared.
    void showFolder(const std::optional<QString> &folderId);
    // Where "import" asks for files; not owned. Without one the desktop's dialog is used.
    void setFilePicker(Core::FilePicker *picker);

    // Lists the folder shown (or the search results) again. Of overlapping reloads only the
    // newest changes what is shown.
    QCoro::Task<> reload();
    // A manual sync (its failure ignored), then a reload; what pulling the list down does.
    QCoro::Task<> syncAndReload();

    const QString &searchText() const { return m_search; }
    // From the library root down to the folder shown; empty at the root.
    const QList<Core::Folder> &folderPath() const { return m_folderPath; }
    std::optional<QString> folderId() const;
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &errorText() const { return m_error; }
    const NotesListModel &model() const { return *m_model; }

    static constexpr int kSearchDebounceMs = 250;

signals:
    void noteOpened(const Core::Note &note);
    // A reload finished and its result is shown (or its error).
    void reloaded();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *makeHeader();
    QWidget *makeBody();
    QMenu *makeMenu();
    void rebuild();
    void placeAddButton();
    void placeTitleRow();
    // Icons in colours other than the text's are made for the palette at hand.
    void paintIcons();

    void onSearchEdited(const QString &text);
    void onRowClicked(int row);
    void enter(const Core::Folder &folder);
    void jumpTo(int keep);
    void revealNote(const QString &noteId);
    QCoro::Task<> openNote(Core::Note note);
    // Pushes the editor and waits until it is closed; false when there is no editor to push.
    QCoro::Task<bool> pushEditor(QString noteId);
    Navigator *enclosingNavigator() const;
    // Starts a task of this screen; its failure shows as a transient message.
    void start(QCoro::Task<> task);
    QCoro::Task<> reportFailure(QCoro::Task<> task);

    // Menu entries and buttons (notes_list_actions.cpp).
    QCoro::Task<> newNote();
    QCoro::Task<> newFolder();
    QCoro::Task<> renameCurrent();
    QCoro::Task<> moveCurrent();
    QCoro::Task<> deleteCurrent();
    // The same for any folder: the one shown or a row of it.
    QCoro::Task<> renameFolder(Core::Folder folder);
    QCoro::Task<> moveFolder(Core::Folder folder);
    QCoro::Task<> deleteFolder(Core::Folder folder);
    QCoro::Task<> importFromMd();
    QCoro::Task<> openTrash();
    // Waits for a change of the folder shown; with the screen still there, `applied` adjusts the
    // folder path to the folder the change yields. A failure shows its text (a refused name
    // the catalogue's reason) and leaves the path alone. Reloads either way.
    using Applied = std::function<void(const Core::Folder &)>;
    QCoro::Task<> applyFolderChange(QCoro::Task<Core::Folder> change, Applied applied);
    // Shows why the failure happened: the catalogue's text for a refused folder name.
    void showFailure(const std::exception &failure);
    QCoro::Task<> importPaths(QStringList paths);

    // A row's own menu and keys (notes_list_rows.cpp): open, rename, move, duplicate and delete
    // a note or a folder without opening it.
    void makeRowActions();
    // Shows the row's menu at a point of the list's viewport; the row becomes the current one.
    void showRowMenu(int row, const QPoint &at);
    void updateRowActions();
    int currentRow() const;
    void runOnCurrentRow(QCoro::Task<> (NotesListScreen::*onNote)(Core::Note),
        QCoro::Task<> (NotesListScreen::*onFolder)(Core::Folder));
    QCoro::Task<> openRow(Core::Note note);
    QCoro::Task<> enterRow(Core::Folder folder);
    QCoro::Task<> renameNote(Core::Note note);
    QCoro::Task<> moveNote(Core::Note note);
    QCoro::Task<> duplicateNote(Core::Note note);
    QCoro::Task<> trashNote(Core::Note note);
    // The folders from the root down to this one (nothing found: stops there).
    QList<Core::Folder> chainTo(const std::optional<QString> &folderId);

    Core::LibraryActions &m_actions;
    Core::LibraryListing &m_listing;
    const Core::AppState &m_settings;
    const Core::AppL10n &m_l10n;

    OpenNote m_onOpenNote;
    EditorFactory m_editorFactory;
    std::function<bool(const QString &)> m_releaseNote;
    std::function<Screen *()> m_trashFactory;
    QAction *m_trashAction = nullptr;
    qint64 m_reloadToken = 0;
    std::optional<std::pair<QString, qint64>> m_revealRequest;
    Core::FilePicker *m_filePicker = nullptr;
    std::unique_ptr<Core::FilePicker> m_dialogPicker;

    QString m_search;
    QList<Core::Folder> m_folderPath;
    bool m_loading = true;
    std::optional<QString> m_error;
    qint64 m_generation = 0;
    QTimer m_searchDebounce;
    QTimer m_followChanges;
    bool m_syncing = false;
    // What the list showed last, to keep its scroll position when the same listing comes back.
    std::optional<std::pair<std::optional<QString>, QString>> m_shownListing;

    // Owned through the layouts.
    QHBoxLayout *m_titleRow = nullptr;
    ElidedLabel *m_title = nullptr;
    QToolButton *m_refreshButton = nullptr;
    QToolButton *m_menuButton = nullptr;
    QAction *m_renameAction = nullptr;
    QAction *m_moveAction = nullptr;
    QAction *m_deleteAction = nullptr;
    QLineEdit *m_searchField = nullptr;
    QAction *m_searchIcon = nullptr;
    BreadcrumbBar *m_breadcrumbs = nullptr;
    QStackedWidget *m_body = nullptr;
    QLabel *m_errorLabel = nullptr;
    QWidget *m_loadingPage = nullptr;
    QListView *m_list = nullptr;
    NotesListModel *m_model = nullptr;
    PullToRefresh *m_pull = nullptr;
    QToolButton *m_addButton = nullptr;
    QAction *m_newNoteAction = nullptr;
    QAction *m_findAction = nullptr;
    QAction *m_refreshAction = nullptr;
    QAction *m_openRowAction = nullptr;
    QAction *m_renameRowAction = nullptr;
    QAction *m_moveRowAction = nullptr;
    QAction *m_duplicateRowAction = nullptr;
    QAction *m_deleteRowAction = nullptr;
};

} // namespace Folivra::Ui
