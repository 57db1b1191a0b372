#pragma once

#include <QString>
#include <QStringList>

namespace Folivra::Core {

// Starts desktop helper programs (the e-mail composer, the file manager) without waiting for
// them. Arguments go to the program as they are, never through a shell.
class ProgramLauncher
{
public:
    virtual ~ProgramLauncher() = default;

    // The program's full path on the search path; empty when it is not installed.
    virtual QString find(const QString &program) const = 0;
    // False when the program could not be started.
    virtual bool start(const QString &program, const QStringList &arguments) = 0;
};

class SystemProgramLauncher final : public ProgramLauncher
{
public:
    QString find(const QString &program) const override;
    bool start(const QString &program, const QStringList &arguments) override;
};

} // namespace Folivra::Core
