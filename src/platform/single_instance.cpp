/*
 * Keeps one program per library through a local socket named from a hash of the library's path.
 * claim() first connects as a client; if a listener answers, it sends an activate line and reports
 * that another program owns the library. Otherwise this object listens and emits
 * activationRequested for each later start that sends the line.
 */
#include "platform/single_instance.h"

#include "core/log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

namespace Folivra::Core {

namespace {
// Bounds both the connect and the write wait; an owner that does not accept within this time
// counts as absent.
constexpr int kConnectTimeoutMs = 1000;
const QByteArray kActivate = "activate\n";
} // namespace

SingleInstance::SingleInstance(const QString &libraryRoot, QObject *parent)
    : QObject(parent)
    , m_name(socketName(libraryRoot))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketName(const QString &libraryRoot)
{
    // Cleaning the absolute path makes "lib/", "./lib" and "lib" give one name, built from the
    // first 24 hex digits of its SHA-256.
    const QByteArray path = QDir::cleanPath(QDir(libraryRoot).absolutePath()).toUtf8();
    const QByteArray hash = QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex();
    return QStringLiteral("folivra-%1").arg(QString::fromLatin1(hash.left(24)));
}

bool SingleInstance::claim()
{
    {
        QLocalSocket other;
        other.connectToServer(m_name);
        if (other.waitForConnected(kConnectTimeoutMs)) {
            other.write(kActivate);
            other.waitForBytesWritten(kConnectTimeoutMs);
            other.disconnectFromServer();
            return false;
        }
    }
    m_server = std::make_unique<QLocalServer>();
    // Only this user may knock.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left behind by a program that crashed answers nobody; it goes.
    QLocalServer::removeServer(m_name);
    if (!m_server->listen(m_name)) {
        // Without the socket nothing can be brought forward, but the program still runs.
        Log::line(QStringLiteral("[instance] cannot listen on %1: %2")
                      .arg(m_name, m_server->errorString()));
        return true;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // Searching for "activate" without the newline also finds it when it arrives mixed
                // with other bytes in one read.
                if (socket->readAll().contains(kActivate.trimmed()))
                    Q_EMIT activationRequested();
            });
        }
    });
    return true;
}

} // namespace Folivra::Core
