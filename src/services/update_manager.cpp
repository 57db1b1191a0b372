/*
 * Runs one update from an offered link to the hand-off. downloadAndApply checks the link, its
 * scheme and that a checksum exists. It then awaits download(), which streams the reply into a
 * file in the temporary folder, hashes that file against the expected SHA-256 and awaits apply().
 * Phase, progress and error change through set() or onData, each followed by changed(). dispose()
 * marks the manager finished. After their waits, downloadAndApply and download check a guarded
 * pointer and that flag, and give up instead of touching state.
 */
#include "services/update_manager.h"

#include "core/error.h"
#include "core/log.h"
#include "platform/file_opener.h"
#include "platform/installer_launcher.h"

#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <chrono>

namespace Folivra::Core {

namespace {

// A download that stays silent this long is given up.
constexpr int kTransferTimeoutMs = 60'000;

// Frees the reply from the event loop: it may still be inside its own signal when its
// coroutine ends.
struct DeleteLater
{
    // Disconnecting first stops the reply from calling lambdas whose captures die with the
    // coroutine frame before the deferred delete runs.
    void operator()(QObject *object) const
    {
        object->disconnect();
        object->deleteLater();
    }
};

QString sha256Hex(QFile &file)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // addData reads the file from its current position to the end and returns false on a read
    // error.
    if (!hash.addData(&file))
        throw Error(file.errorString());
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

UpdateManager::UpdateManager(Seams seams, QObject *parent)
    : QObject(parent)
    , m_seams(std::move(seams))
    , m_network(makeUpdateClient())
{
    // An empty folder falls back to QDir::tempPath(), so the file path is never built relative to
    // the working directory.
    if (m_seams.tempDir.isEmpty())
        m_seams.tempDir = QDir::tempPath();
}

UpdateManager::~UpdateManager()
{
    dispose();
}

void UpdateManager::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    // The changed() listeners are dropped before the abort, so a screen being torn down hears
    // nothing from the aborted download.
    disconnect(this, &UpdateManager::changed, nullptr, nullptr);
    // Queued: the waiting download must not resume inside its owner's destructor.
    if (m_reply)
        QMetaObject::invokeMethod(m_reply, &QNetworkReply::abort, Qt::QueuedConnection);
    // This drops only the member's reference; a download in flight keeps its own copy of the
    // client.
    m_network.reset();
}

void UpdateManager::set(UpdatePhase phase, std::optional<QString> error,
                        std::optional<double> progress)
{
    // Progress is kept when not given, but the error is always replaced, so setting a phase
    // without an error clears the last one.
    m_phase = phase;
    if (progress)
        m_progress = *progress;
    m_error = std::move(error);
    Q_EMIT changed();
}

QString UpdateManager::fileName(const QUrl &url)
{
    const QString fallback = QStringLiteral("folivra-update");
    // Split before decoding, so an escaped separator stays inside its segment and is caught.
    const QString encodedPath = url.path(QUrl::FullyEncoded);
    const QString last = encodedPath.mid(encodedPath.lastIndexOf(QLatin1Char('/')) + 1);
    // Example: a last segment "a%2Fb.exe" decodes to "a/b.exe", which contains "/" and so gives
    // the fallback instead of a path.
    const QString name = QUrl::fromPercentEncoding(last.toUtf8());
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.contains(QLatin1Char('/'))
        || name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char(':'))
        || name.contains(QStringLiteral("..")))
        return fallback;
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return fallback;
    }
    return name;
}

bool UpdateManager::allowedScheme(const QUrl &url) const
{
    // The scheme is compared without case, so "HTTPS" passes too.
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        return true;
    // Another scheme only from the configured site itself (a site on a loopback address).
    const QUrl &site = m_seams.site;
    // Scheme, host and port must all equal the site's; an invalid site or a link without a scheme
    // allows nothing but https.
    return site.isValid() && !url.scheme().isEmpty()
           && url.scheme().compare(site.scheme(), Qt::CaseInsensitive) == 0
           && url.host().compare(site.host(), Qt::CaseInsensitive) == 0
           && url.port() == site.port();
}

QCoro::Task<bool> UpdateManager::downloadAndApply(UpdateInfo info)
{
    // The guard turns null if the manager is deleted during a wait, which the checks after each
    // co_await rely on.
    QPointer<UpdateManager> self(this);
    if (m_disposed)
        co_return false;
    if (info.url.isEmpty()) {
        set(UpdatePhase::Error, QStringLiteral("no download url"));
        co_return false;
    }
    const QUrl url(info.url);
    if (!url.isValid() || !allowedScheme(url)) {
        set(UpdatePhase::Error, QStringLiteral("the download link is not https"));
        co_return false;
    }
    // Nothing downloaded is handed to the system unchecked.
    if (info.sha256.isEmpty()) {
        set(UpdatePhase::Error, QStringLiteral("no checksum for the update file"));
        co_return false;
    }
    try {
        const std::optional<QString> path = co_await download(url);
        if (!self || self->m_disposed)
            co_return false;
        if (!path)
            co_return false;

        set(UpdatePhase::Verifying);
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly))
            throw Error(file.errorString());
        // The computed digest is lower-case hex, so only the expected value is lowered, and an
        // upper-case manifest value still matches.
        if (sha256Hex(file) != info.sha256.toLower()) {
            set(UpdatePhase::Error, QStringLiteral("checksum mismatch"));
            co_return false;
        }
        file.close();

        set(UpdatePhase::Launching);
        co_await apply(*path);
        if (!self || self->m_disposed)
            co_return false;
        set(UpdatePhase::Ready);
        co_return true;
    } catch (const std::exception &e) {
        if (self && !self->m_disposed)
            set(UpdatePhase::Error, errorText(e));
        co_return false;
    }
}

QCoro::Task<std::optional<QString>> UpdateManager::download(QUrl url)
{
    QPointer<UpdateManager> self(this);
    set(UpdatePhase::Downloading, std::nullopt, 0.0);
    // The local copy keeps the client alive through the wait even after dispose() resets the
    // member.
    const std::shared_ptr<QNetworkAccessManager> network = m_network;
    QNetworkRequest request(url);
    request.setTransferTimeout(kTransferTimeoutMs);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(network->get(request));
    // m_reply is a guarded pointer, so dispose() sees null once the reply has been deleted.
    m_reply = reply.get();

    const QString path = QDir(m_seams.tempDir).filePath(fileName(url));
    QFile file(path);
    qint64 total = -1;
    qint64 received = 0;
    std::optional<QString> failure;

    // The file is opened on the first bytes of a 200 answer, so another status never replaces
    // an earlier download of the same name.
    auto begin = [&]() -> bool {
        // Called for each chunk; once the file is open it only reports success.
        if (file.isOpen())
            return true;
        // With any status but 200, the bytes are left unread in the reply and nothing touches the
        // file on disk.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 200)
            return false;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // A missing Content-Length gives -1, which later turns progress into -1.
        total = length.isValid() ? length.toLongLong() : -1;
        // The steps run in order and stop at the first failure: create the folder, remove an older
        // file of the same name, then open with NewOnly, which fails if a file is there.
        if (!QDir().mkpath(m_seams.tempDir))
            failure = QStringLiteral("cannot create %1").arg(m_seams.tempDir);
        else if (QFile old(path); old.exists() && !old.remove())
            failure = old.errorString();
        else if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            failure = file.errorString();
        return !failure;
    };
    auto onData = [&] {
        if (failure || !begin())
            return;
        const QByteArray chunk = reply->readAll();
        if (file.write(chunk) != chunk.size()) {
            failure = file.errorString();
            // Aborting ends the wait early; the stored failure is thrown once it returns.
            reply->abort();
            return;
        }
        received += chunk.size();
        // Example: 500 of 2000 bytes gives 0.25; a total of -1 or 0 gives -1.
        m_progress = total < 1 ? -1.0 : double(received) / double(total);
        Q_EMIT changed();
    };
    // NOTE: the connection lives no longer than this frame: the reply goes with it.
    connect(reply.get(), &QNetworkReply::readyRead, this, onData);

    // Returns when the reply finishes, whether by success, error, abort or the transfer timeout.
    co_await qCoro(reply.get()).waitForFinished();
    if (!self || self->m_disposed)
        co_return std::nullopt;
    // From here only the explicit onData() call below can write to the file.
    QObject::disconnect(reply.get(), nullptr, this, nullptr);

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A local write or file-creation failure is reported ahead of any network error.
    if (failure)
        throw Error(*failure);
    if (!status.isValid())
        throw Error(reply->errorString());
    // A non-200 answer becomes the Error phase with its code and returns nothing, not an
    // exception.
    if (status.toInt() != 200) {
        set(UpdatePhase::Error, QStringLiteral("HTTP %1").arg(status.toInt()));
        co_return std::nullopt;
    }
    if (reply->error() != QNetworkReply::NoError)
        throw Error(reply->errorString());
    // Without this call a 200 answer with an empty body never opens the file, since readyRead may
    // not fire; it also takes any bytes still buffered.
    onData(); // an empty body, or bytes that came with the end
    if (failure)
        throw Error(*failure);
    if (!file.flush())
        throw Error(file.errorString());
    file.close();
    Log::line(QStringLiteral("update: downloaded %1 bytes to %2")
                  .arg(QString::number(received), path));
    co_return path;
}

QCoro::Task<> UpdateManager::apply(QString path)
{
    const QString lower = path.toLower();
    // The extension check ignores case, so "Setup.EXE" counts as an installer.
    if (lower.endsWith(QLatin1String(".exe")) || lower.endsWith(QLatin1String(".msi"))) {
        InstallerLauncher *launcher = m_seams.launcher;
        if (!launcher || !launcher->startDetached(path))
            throw Error(QStringLiteral("cannot start %1").arg(QDir::toNativeSeparators(path)));
        // The program quits kLaunchDelayMs (300 ms) after a successful start; the timer wait keeps
        // the event loop running meanwhile.
        QTimer timer;
        timer.start(kLaunchDelayMs);
        co_await timer;
        launcher->quit(0);
        co_return;
    }
    // Other files go to the opener; no opener or a refusal throws, which downloadAndApply turns
    // into the Error phase.
    if (!m_seams.opener || !m_seams.opener->open(path))
        throw Error(QStringLiteral("no application opens %1").arg(QFileInfo(path).fileName()));
}

} // namespace Folivra::Core
