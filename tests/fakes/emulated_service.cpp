/*
 * Owns the loopback server built from a service's handler and fault reply, and reads time from an
 * optional clock; the failure controls just queue faults on that server.
 */
#include "fakes/emulated_service.h"

#include "core/clock.h"

#include <QDateTime>

namespace Folivra::Test {

EmulatedService::EmulatedService(Core::Clock *clock, LoopbackHttpServer::Handler handler,
    LoopbackHttpServer::FaultReply faultReply)
    : m_clock(clock)
    , m_server(std::make_unique<LoopbackHttpServer>(std::move(handler), std::move(faultReply)))
{ }

EmulatedService::~EmulatedService() = default;

// Milliseconds since the epoch, from the clock when one was given.
qint64 EmulatedService::now() const
{
    return m_clock ? m_clock->nowMs() : QDateTime::currentMSecsSinceEpoch();
}

void EmulatedService::failNext(
    int status, int times, const QString &pathPrefix, std::optional<QByteArray> body)
{
    m_server->inject({.status = status, .body = std::move(body), .pathPrefix = pathPrefix}, times);
}

void EmulatedService::dropNext(int times, const QString &pathPrefix)
{
    // Status 0 queues a dropped connection rather than an answer.
    m_server->inject({.status = 0, .pathPrefix = pathPrefix}, times);
}

} // namespace Folivra::Test
