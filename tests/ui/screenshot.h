#pragma once

#include <QDir>
#include <QProcess>
#include <QString>
#include <QTest>

namespace Folivra::Test {

// For review under Xvfb: with FOLIVRA_SCREENSHOTS set to a folder, photographs the whole X
// screen (dialogs included) into <folder>/<name>.png. Does nothing otherwise, so the suite
// never depends on it.
inline void screenshot(const QString &name)
{
    const QString dir = qEnvironmentVariable("FOLIVRA_SCREENSHOTS");
    if (dir.isEmpty())
        return;
    QTest::qWait(300); // let the window manager and the last paint settle
    QDir().mkpath(dir);
    QProcess::execute(QStringLiteral("import"),
                      {QStringLiteral("-window"), QStringLiteral("root"),
                       dir + QLatin1Char('/') + name + QStringLiteral(".png")});
}

} // namespace Folivra::Test
