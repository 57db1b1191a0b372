#pragma once

#include <QString>

namespace Folivra::Core {

class FileOpener;
class ProgramLauncher;

// What desktop users do with a file they were handed: the actions of the desktop share dialog.
// The user interface only offers them; they run here, headless.
class DesktopFileActions
{
public:
    DesktopFileActions(FileOpener &opener, ProgramLauncher &launcher);

    // Writes a copy of the file at target, replacing what is there. Throws Error.
    static void saveCopy(const QString &path, const QString &target);

    // Puts the file on the clipboard as a file, the way file managers copy one, so it can be
    // pasted into a folder, a chat or a mail.
    static void copyToClipboard(const QString &path);

    // Opens the folder that holds the file; on Windows the file is selected in it.
    bool showInFileManager(const QString &path);

    // Whether a new e-mail can be started with the file attached (xdg-email is installed).
    bool canAttachToEmail() const;
    // Starts a new e-mail in the user's mail program with the file attached.
    bool attachToEmail(const QString &path);

private:
    FileOpener &m_opener;
    ProgramLauncher &m_launcher;
};

} // namespace Folivra::Core
