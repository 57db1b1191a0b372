#include "services/shell_env.h"

#include <optional>

namespace Folivra::Core {

namespace {
std::optional<QString> &kept()
{
    static std::optional<QString> value;
    return value;
}
} // namespace

QCoro::Task<QString> ShellEnv::path()
{
    // The lookup completes before anything can wait, so concurrent callers share one value.
    if (!kept())
        kept() = qEnvironmentVariable("PATH");
    co_return *kept();
}

QString ShellEnv::cached()
{
    if (kept())
        return *kept();
    return qEnvironmentVariable("PATH");
}

QCoro::Task<QHash<QString, QString>> ShellEnv::env()
{
    const QString searchPath = co_await path();
    QHash<QString, QString> additions;
    additions.insert(QStringLiteral("PATH"), searchPath);
    co_return additions;
}

} // namespace Folivra::Core
