/*
 * Tests DesktopFileActions: saving a copy over a target, putting a file on the clipboard, and
 * handing files to email and the file manager. The last two go through recording fakes, which
 * capture the program started or the folder opened without starting anything.
 */
#include "platform/desktop_file_actions.h"

#include "core/error.h"
#include "support/recording_file_opener.h"
#include "support/recording_program_launcher.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

using namespace Folivra;

namespace {
// A failed open fails the test but still returns the path, so the caller's later checks run.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A missing file reads as "<missing>", so it never equals real contents, even empty ones.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
} // namespace

TEST(DesktopFileActions, SaveACopyReplacesTheTargetAndFailsLoudly)
{
    QTemporaryDir dir;
    const QString shared = writeFile(dir, "Ideas.zip", "zip bytes");
    const QString target = writeFile(dir, "Copy.zip", "an older and longer file");
    // The target starts longer than the source, so a copy that did not truncate would leave
    // trailing bytes.
    Core::DesktopFileActions::saveCopy(shared, target);
    EXPECT_EQ(readFile(target), "zip bytes");
    Core::DesktopFileActions::saveCopy(shared, shared); // onto itself: nothing to do
    EXPECT_EQ(readFile(shared), "zip bytes");
    // A missing source or an unmakeable target throws, and the earlier copy in target stays
    // intact.
    EXPECT_THROW(Core::DesktopFileActions::saveCopy(dir.filePath("gone.zip"), target), Core::Error);
    EXPECT_THROW(Core::DesktopFileActions::saveCopy(shared, dir.filePath("no/such/dir/x.zip")),
        Core::Error);
    EXPECT_EQ(readFile(target), "zip bytes");
}

TEST(DesktopFileActions, CopyToClipboardOffersTheFileAsFileManagersDo)
{
    QTemporaryDir dir;
    const QString shared = writeFile(dir, "Ideas note.md", "# Ideas");
    Core::DesktopFileActions::copyToClipboard(shared);
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->urls(), QList<QUrl> {QUrl::fromLocalFile(shared)});
    // The GNOME copied-files format is "copy", a newline, then the encoded file URL.
    EXPECT_EQ(data->data("x-special/gnome-copied-files"),
        "copy\n" + QUrl::fromLocalFile(shared).toEncoded());
}

TEST(DesktopFileActions, EmailAndFileManagerGoThroughTheDesktopsOwnPrograms)
{
    Folivra::Test::RecordingFileOpener opener;
    Folivra::Test::RecordingProgramLauncher launcher;
    Core::DesktopFileActions actions(opener, launcher);
    // The semicolon and ~ would mean something to a shell, so the path must arrive as a single
    // argument.
    const QString path = QStringLiteral("/tmp/share dir/Ideas; rm -rf ~.md");

    // Without xdg-email among the installed programs, nothing can be attached and nothing is
    // started.
    EXPECT_FALSE(actions.canAttachToEmail());
    EXPECT_FALSE(actions.attachToEmail(path));
    EXPECT_TRUE(launcher.started.isEmpty());

    launcher.installed.insert("xdg-email", "/usr/bin/xdg-email");
    EXPECT_TRUE(actions.canAttachToEmail());
    EXPECT_TRUE(actions.attachToEmail(path));
    ASSERT_EQ(launcher.started.size(), 1);
    EXPECT_EQ(launcher.started[0].program, "/usr/bin/xdg-email");
    EXPECT_EQ(launcher.started[0].arguments, (QStringList {"--attach", path}))
        << "the path is one argument, never read by a shell";

    EXPECT_TRUE(actions.showInFileManager(path));
    // The file manager is asked to open the containing folder, not the file itself.
    EXPECT_EQ(opener.opened, QStringList {"/tmp/share dir"});
}
