#pragma once

#include "fakes/loopback_http_server.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace Folivra::Core {
class Clock;
} // namespace Folivra::Core

namespace Folivra::Test {

// What the service emulators share: a loopback server, the clock their timestamps come from,
// and the controls that make them fail.
class EmulatedService
{
public:
    QUrl baseUrl() const { return m_server->baseUrl(); }

    // The next `times` requests whose path starts with `pathPrefix` are answered with `status`
    // and the service's error body for it (or the given body).
    void failNext(int status, int times = 1, const QString &pathPrefix = {},
        std::optional<QByteArray> body = {});
    // The next `times` matching requests lose their connection without an answer.
    void dropNext(int times = 1, const QString &pathPrefix = {});
    // The next matching request gets exactly this answer (a JSON body), whatever it asked.
    void answerNext(int status, const QByteArray &jsonBody, const QString &pathPrefix = {})
    {
        failNext(status, 1, pathPrefix, jsonBody);
    }

    // The next `times` requests the fault matches get it (see Fault for the kinds).
    void injectFault(const Fault &fault, int times = 1) { m_server->inject(fault, times); }

    // Every request received, response delays, in-flight counts.
    LoopbackHttpServer &server() { return *m_server; }
    const LoopbackHttpServer &server() const { return *m_server; }

protected:
    // Times come from the clock when one is given, else from the system.
    EmulatedService(Core::Clock *clock, LoopbackHttpServer::Handler handler,
        LoopbackHttpServer::FaultReply faultReply);
    ~EmulatedService();

    qint64 now() const;

private:
    Core::Clock *m_clock;
    std::unique_ptr<LoopbackHttpServer> m_server;
};

} // namespace Folivra::Test
