/*
 * Sends diagnostic lines to a replaceable sink, or to Qt's debug output while no sink is set.
 */
#include "core/log.h"

#include <QDebug>

namespace Folivra::Core::Log {

namespace {
Sink &sink()
{
    static Sink s;
    return s;
}
} // namespace

void line(const QString &text)
{
    if (sink())
        sink()(text);
    else
        qDebug().noquote() << text;
}

void setSink(Sink s)
{
    sink() = std::move(s);
}

} // namespace Folivra::Core::Log
