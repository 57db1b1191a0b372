/*
 * Drives the share dialog end to end through DialogShareFacility, with recording fakes in place of
 * the desktop's file opener, program launcher and save-file picker. Each test starts shareFile as
 * a coroutine on a fresh shown window and waits until the dialog appears as a child of that
 * window. It then presses a button and watches m_done, which the coroutine sets only after the
 * share has finished. init rebuilds the fakes' state and the facility for every test, so installed
 * programs or a refusing opener never carry over. cleanup drops the facility before the window it
 * was given.
 */
#include "l10n/app_l10n.h"
#include "l10n/app_l10n_delegate.h"
#include "platform/desktop_file_actions.h"
#include "ui/widgets/dialog_share_facility.h"
#include "ui/widgets/share_dialog.h"

#include "support/recording_file_opener.h"
#include "support/recording_program_launcher.h"
#include "support/scripted_save_file_picker.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace Folivra;

class ShareDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void showsTheFileAndOffersEmailOnlyWhereItCanStart();
    void copyingPutsTheFileOnTheClipboardAndEndsTheShare();
    void savingACopyWritesWhereTheUserChoseAndCancellingWritesNothing();
    void emailAndFolderStartTheDesktopsPrograms();

private:
    // Starts sharing the file and yields the dialog once it is open.
    Ui::ShareDialog *startSharing();

    // German, so that a text missing from the catalogue would show as English.
    std::unique_ptr<Core::AppL10n> m_l10n = Core::AppL10nDelegate::load(QStringLiteral("de"));
    // Fresh for each test, so the shared file and any saved copy go away with it, and a listing of
    // its files sees only this test's output.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QWidget> m_window;
    // These three are reset in place by init rather than replaced, and each test reads what they
    // recorded afterwards: opened, started, calls and the asked name.
    Test::RecordingFileOpener m_opener;
    Test::RecordingProgramLauncher m_launcher;
    Test::ScriptedSaveFilePicker m_picker;
    std::unique_ptr<Core::DesktopFileActions> m_actions;
    std::unique_ptr<Ui::DialogShareFacility> m_facility;
    QString m_path;
    // Set by the share coroutine only once shareFile has returned, so it marks the end of a share;
    // it is cleared before each new share is started.
    bool m_done = false;
};

// Writes Ideas.zip as 2048 bytes of 'z', which the save test later compares byte for byte with the
// copy.
void ShareDialogTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_path = m_dir->filePath("Ideas.zip");
    QFile f(m_path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(2048, 'z'));
    f.close();
    // The dialog is looked up as a child of this window and checked with isVisible, so the window
    // is shown.
    m_window = std::make_unique<QWidget>();
    m_window->resize(600, 500);
    m_window->show();
    // An empty launcher has no installed programs, so the email button stays hidden unless a test
    // registers xdg-email.
    m_launcher = {};
    m_opener.opened.clear();
    m_opener.refuse = false;
    m_picker = {};
    // Actions and facility are built after the fakes are reset, over those same member objects.
    m_actions = std::make_unique<Core::DesktopFileActions>(m_opener, m_launcher);
    m_facility = std::make_unique<Ui::DialogShareFacility>(
        m_window.get(), m_l10n->share(), *m_l10n, *m_actions, m_picker);
    m_done = false;
}

// The facility goes before the window; pending events then run before the next init.
void ShareDialogTest::cleanup()
{
    m_facility.reset();
    m_window.reset();
    QCoreApplication::processEvents();
}

// shareFile runs until its first suspension and control comes back here. QTRY_VERIFY then spins
// the event loop until a visible ShareDialog is a child of the window. QTRY_VERIFY returns from
// its function on failure, so it is wrapped in a void lambda inside this pointer-returning method.
// On timeout the result may be null or hidden, which callers verify.
Ui::ShareDialog *ShareDialogTest::startSharing()
{
    // The test object goes in as a parameter: a lambda's captures die with the lambda, before
    // the share ends.
    const auto share = [](ShareDialogTest *self) -> QCoro::Task<> {
        co_await self->m_facility->shareFile(self->m_path, QStringLiteral("application/zip"));
        self->m_done = true;
    };
    // The task is started but not awaited; the share carries on through the event loop.
    share(this);
    Ui::ShareDialog *dialog = nullptr;
    [&] { QTRY_VERIFY((dialog = m_window->findChild<Ui::ShareDialog *>()) && dialog->isVisible()); }();
    return dialog;
}

void ShareDialogTest::showsTheFileAndOffersEmailOnlyWhereItCanStart()
{
    Ui::ShareDialog *dialog = startSharing();
    QVERIFY(dialog);
    QCOMPARE(dialog->findChild<QLabel *>("sharedFileName")->text(), QStringLiteral("Ideas.zip"));
    QVERIFY(dialog->findChild<QLabel *>("sharedFileType")->text().startsWith("application/zip"));
    QVERIFY(dialog->findChild<QPushButton *>("saveCopyButton")->isVisible());
    QVERIFY(dialog->findChild<QPushButton *>("copyButton")->isVisible());
    QVERIFY(dialog->findChild<QPushButton *>("showInFolderButton")->isVisible());
    QVERIFY(!dialog->findChild<QPushButton *>("emailButton")->isVisible());
    // Every button's text is compared with the catalogue, including the hidden email button and
    // the close button.
    const QList<std::pair<const char *, QString>> labels {
        {"saveCopyButton", m_l10n->shareSaveCopy()},
        {"copyButton", m_l10n->shareCopyFile()},
        {"showInFolderButton", m_l10n->shareShowInFolder()},
        {"emailButton", m_l10n->shareAttachToEmail()},
        {"closeButton", m_l10n->close()},
    };
    for (const auto &[name, text] : labels)
        QCOMPARE(dialog->findChild<QPushButton *>(name)->text(), text);
    // Closing ends the share, which the coroutine reports through m_done before the second share
    // starts.
    dialog->findChild<QPushButton *>("closeButton")->click();
    QTRY_VERIFY(m_done);

    // With xdg-email registered in the fake launcher, the next share shows the email button.
    m_launcher.installed.insert("xdg-email", "/usr/bin/xdg-email");
    m_done = false;
    dialog = startSharing();
    QVERIFY(dialog->findChild<QPushButton *>("emailButton")->isVisible());
    // The dialog is photographed only when the variable names a folder; otherwise nothing is
    // written.
    const QString shots = qEnvironmentVariable("FOLIVRA_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        dialog->grab().save(QDir(shots).filePath("share-dialog.png"));
    // Rejecting the dialog also ends the share.
    dialog->reject();
    QTRY_VERIFY(m_done);
}

void ShareDialogTest::copyingPutsTheFileOnTheClipboardAndEndsTheShare()
{
    // Cleared first so the mimeData check cannot pass on something left on the clipboard earlier.
    QGuiApplication::clipboard()->clear();
    Ui::ShareDialog *dialog = startSharing();
    QVERIFY(dialog);
    dialog->findChild<QPushButton *>("copyButton")->click();
    QTRY_VERIFY(m_done);
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    // The clipboard holds the file as a single local-file URL, not its bytes.
    QCOMPARE(data->urls(), QList<QUrl> {QUrl::fromLocalFile(m_path)});
}

void ShareDialogTest::savingACopyWritesWhereTheUserChoseAndCancellingWritesNothing()
{
    Ui::ShareDialog *dialog = startSharing();
    QVERIFY(dialog);
    QPushButton *save = dialog->findChild<QPushButton *>("saveCopyButton");

    // An empty answer stands for the picker being dismissed.
    m_picker.answer.clear(); // cancelled
    save->click();
    // The picker is asked once, offered the file's own name and its extension without the dot.
    QCOMPARE(m_picker.calls, 1);
    QCOMPARE(m_picker.askedName, QStringLiteral("Ideas.zip"));
    QCOMPARE(m_picker.askedExtension, QStringLiteral("zip"));
    // Events run once so that a share that wrongly finished would show in m_done; the dialog must
    // stay open and the folder must hold only the original.
    QCoreApplication::processEvents();
    QVERIFY(!m_done);
    QVERIFY(dialog->isVisible());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList {"Ideas.zip"});

    // Second try in the same dialog: the picker returns a path beside the original, and the share
    // ends once the copy is written.
    m_picker.answer = m_dir->filePath("copy of Ideas.zip");
    save->click();
    QTRY_VERIFY(m_done);
    QFile copy(m_picker.answer);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray(2048, 'z'));
}

void ShareDialogTest::emailAndFolderStartTheDesktopsPrograms()
{
    m_launcher.installed.insert("xdg-email", "/usr/bin/xdg-email");
    Ui::ShareDialog *dialog = startSharing();
    QVERIFY(dialog);
    dialog->findChild<QPushButton *>("emailButton")->click();
    QTRY_VERIFY(m_done);
    // Email starts one program, given --attach and the shared file's path.
    QCOMPARE(m_launcher.started.size(), 1);
    QCOMPARE(m_launcher.started[0].arguments, (QStringList {"--attach", m_path}));

    m_done = false;
    dialog = startSharing();
    dialog->findChild<QPushButton *>("showInFolderButton")->click();
    QTRY_VERIFY(m_done);
    // Show in folder asks the opener for the folder holding the file, not for the file itself.
    QCOMPARE(m_opener.opened, QStringList {QFileInfo(m_path).absolutePath()});

    // Without a file manager the dialog stays and says so in the user's language.
    m_opener.refuse = true;
    m_done = false;
    dialog = startSharing();
    dialog->findChild<QPushButton *>("showInFolderButton")->click();
    // The error label shows the catalogue's text while m_done stays false; only rejecting the
    // dialog then ends this share.
    QLabel *error = dialog->findChild<QLabel *>("shareError");
    QVERIFY(error->isVisible());
    QCOMPARE(error->text(), m_l10n->shareNoFileManager());
    QVERIFY(!m_done);
    dialog->reject();
    QTRY_VERIFY(m_done);
}

// For widget tests this main creates a QApplication, which the dialogs and the clipboard need.
QTEST_MAIN(ShareDialogTest)
#include "share_dialog_test.moc"
