#pragma once

#include <QString>

namespace Folivra::Core {

// Starts a downloaded installer on its own and ends this program, so the installer can replace
// it. Tests record the calls instead.
class InstallerLauncher
{
public:
    virtual ~InstallerLauncher() = default;

    // Starts the file as a process of its own, without arguments; false when it could not start.
    virtual bool startDetached(const QString &path) = 0;
    // Ends the application with this exit code.
    virtual void quit(int exitCode) = 0;
};

class SystemInstallerLauncher final : public InstallerLauncher
{
public:
    bool startDetached(const QString &path) override;
    void quit(int exitCode) override;
};

} // namespace Folivra::Core
