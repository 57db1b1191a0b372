#pragma once

#include "platform/program_launcher.h"

#include <QList>
#include <QMap>

namespace Folivra::Test {

// Knows the programs it was told are installed and starts nothing: remembers what it was asked.
class RecordingProgramLauncher final : public Core::ProgramLauncher
{
public:
    struct Started
    {
        QString program;
        QStringList arguments;
    };

    QString find(const QString &program) const override { return installed.value(program); }
    bool start(const QString &program, const QStringList &arguments) override
    {
        started.append({program, arguments});
        return true;
    }

    QMap<QString, QString> installed; // name -> full path
    QList<Started> started;
};

} // namespace Folivra::Test
