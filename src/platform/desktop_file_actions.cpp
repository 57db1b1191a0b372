/*
 * Carries out the share dialog's actions on a file: copying it to a new path, putting it on the
 * clipboard, opening its folder and starting a mail with it attached. The last three go through
 * the injected FileOpener and ProgramLauncher, which find and start xdg-email or explorer. The
 * first two are static and use Qt only.
 */
#include "platform/desktop_file_actions.h"

#include "core/error.h"
#include "platform/file_opener.h"
#include "platform/program_launcher.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QSaveFile>
#include <QUrl>

namespace Folivra::Core {

namespace {
const QString kEmailProgram = QStringLiteral("xdg-email");
} // namespace

DesktopFileActions::DesktopFileActions(FileOpener &opener, ProgramLauncher &launcher)
    : m_opener(opener)
    , m_launcher(launcher)
{ }

void DesktopFileActions::saveCopy(const QString &path, const QString &target)
{
    // Equal absolute paths, e.g. "./a.pdf" and the full path of a.pdf, leave the file as it is.
    if (QFileInfo(path).absoluteFilePath() == QFileInfo(target).absoluteFilePath())
        return;
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        throw Error(source.errorString());
    // Written aside and renamed over the target, so a failed copy never leaves half a file.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw Error(out.errorString());
    while (!source.atEnd()) {
        // Copies in chunks of 1 MiB (1 << 20 bytes), so a large file never sits whole in memory.
        const QByteArray chunk = source.read(1 << 20);
        // An empty read counts as an error only when the device reports one.
        if (chunk.isEmpty() && source.error() != QFileDevice::NoError)
            throw Error(source.errorString());
        if (out.write(chunk) != chunk.size())
            throw Error(out.errorString());
    }
    if (!out.commit())
        throw Error(out.errorString());
}

void DesktopFileActions::copyToClipboard(const QString &path)
{
    const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    // The clipboard takes ownership of the mime data.
    auto *data = new QMimeData;
    data->setUrls({url});
    // GNOME and KDE file managers paste a copied file from this form.
    data->setData(QStringLiteral("x-special/gnome-copied-files"),
        QByteArray("copy\n") + url.toEncoded());
    QGuiApplication::clipboard()->setMimeData(data);
}

bool DesktopFileActions::showInFileManager(const QString &path)
{
    const QFileInfo info(path);
#ifdef Q_OS_WIN
    // Explorer's "/select," argument joined to the native path opens the folder with the file
    // selected.
    return m_launcher.start(QStringLiteral("explorer.exe"),
        {QStringLiteral("/select,") + QDir::toNativeSeparators(info.absoluteFilePath())});
#else
    // Elsewhere the containing folder is opened and the file is not selected.
    return m_opener.open(info.absolutePath());
#endif
}

bool DesktopFileActions::canAttachToEmail() const
{
    // True when the launcher finds xdg-email; it is looked up on each call.
    return !m_launcher.find(kEmailProgram).isEmpty();
}

bool DesktopFileActions::attachToEmail(const QString &path)
{
    const QString program = m_launcher.find(kEmailProgram);
    if (program.isEmpty())
        return false;
    // The absolute path is passed, so the working directory does not matter to the mail program.
    return m_launcher.start(
        program, {QStringLiteral("--attach"), QFileInfo(path).absoluteFilePath()});
}

} // namespace Folivra::Core
