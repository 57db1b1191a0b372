/*
 * Reads the configured commit and formats the version line.
 */
#include "ui/screens/build_revision.h"

namespace Folivra::Ui {

std::optional<QString> buildRevision()
{
    const QString revision = QStringLiteral(FOLIVRA_REVISION);
    // Anything other than exactly 40 characters counts as no revision.
    if (revision.size() != 40)
        return std::nullopt;
    return revision;
}

QString versionLine(
    const QString &version, const QString &buildNumber, const std::optional<QString> &revision)
{
    // With no revision, version "1.0" and build "3" give "1.0+3 (prod, no git revision)".
    const QString commit = revision ? revision->left(9) : QStringLiteral("no git revision");
    return version + QLatin1Char('+') + buildNumber + QStringLiteral(" (prod, ") + commit
        + QLatin1Char(')');
}

} // namespace Folivra::Ui
