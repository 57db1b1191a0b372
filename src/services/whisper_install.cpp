// The installer half of Whisper: the release look-up, the downloads, unpacking and the probe.

#include "services/whisper.h"

#include "core/error.h"
#include "platform/child_process.h"
#include "services/shell_env.h"
#include "services/zip_unpack.h"

#include <QCoroNetworkReply>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <memory>

namespace Folivra::Core {

namespace {

// Every installer request carries the same user-agent header and a transfer timeout of
// kConnectTimeoutMs. Qt applies this timeout as the longest wait without any bytes, not as a limit
// on the whole transfer, so a long but steady model download is not cut off.
QNetworkRequest requestFor(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setRawHeader("user-agent", "Folivra");
    // Redirects are followed (the model host answers with one), never from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(Whisper::kConnectTimeoutMs);
    return request;
}

// Trailing slashes are dropped so that a configured base ending in "/" followed by "/repos/..."
// gives one slash, not two. A base made only of slashes becomes empty.
QString baseUrl(QString base)
{
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

// The last non-empty line of the error output, else of the output, else the exit code.
QString tail(const ChildRun &run)
{
    // Standard error is searched before standard output, and lines are trimmed, so a trailing
    // carriage return or blank line is skipped. For example, "ok\nbad path\n\n" gives "bad path".
    for (const QByteArray *stream : {&run.standardError, &run.standardOutput}) {
        const QStringList lines = QString::fromUtf8(*stream).split(QLatin1Char('\n'));
        for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
            if (!it->trimmed().isEmpty())
                return it->trimmed();
        }
    }
    return QStringLiteral("exit %1").arg(run.exitCode);
}

// The reply may still be inside its own finished() signal when the coroutine ends.
struct LaterDeleter
{
    void operator()(QObject *object) const { object->deleteLater(); }
};
using ReplyHandle = std::unique_ptr<QNetworkReply, LaterDeleter>;

// Lower-case hexadecimal SHA-256 of a file; "" when it cannot be read.
QString sha256Of(const QString &path)
{
    // addData reads the device to its end in pieces, so a large archive is never held whole in
    // memory. The hex is lower-case, which matches the lowered digest it is compared with in
    // prebuilt().
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

// Each state change goes through set or fail, so listeners of changed() see phase, progress and
// error together. set clears any earlier error, so a retry after a failure starts with an empty
// error().
void Whisper::set(WhisperPhase phase, double progress)
{
    m_phase = phase;
    m_progress = progress;
    m_error.clear();
    emit changed();
}

// Returning false lets installer steps end with co_return fail(...). The caller of install() then
// reads the reason from error().
bool Whisper::fail(const QString &text)
{
    m_phase = WhisperPhase::failed;
    m_progress = 0;
    m_error = text;
    emit changed();
    return false;
}

// The manager is made on first use rather than in the constructor, so a transcriber that never
// installs creates none. Once made, it lives as long as this object.
QNetworkAccessManager &Whisper::network()
{
    if (!m_network)
        m_network = std::make_unique<QNetworkAccessManager>();
    return *m_network;
}

// A new run is refused only while one is installing or downloading; idle, ready and failed all
// allow it. The shell's search path is awaited before binaryPath() is asked, and m_found is
// cleared so the program is looked up afresh. The program is probed and stored before any model
// download, so a program that does not answer fails the install before the large model is fetched.
QCoro::Task<bool> Whisper::install()
{
    if (m_phase == WhisperPhase::installing || m_phase == WhisperPhase::downloadingModel)
        co_return false;
    set(WhisperPhase::installing, -1);
    try {
        const QString home = homeDir();
        if (home.isEmpty() || !QDir().mkpath(home))
            co_return fail(QStringLiteral("Cannot create the folder %1").arg(QDir::toNativeSeparators(home)));
        co_await ShellEnv::path();
        m_found.clear();

        // A prebuilt archive is fetched only when no program is known and the platform has one.
        // Otherwise a missing program ends below with "no binary found".
        if (binaryPath().isEmpty() && prebuiltAvailable()) {
            if (!co_await prebuilt())
                co_return false;
        }
        const QString program = binaryPath();
        if (program.isEmpty())
            co_return fail(QStringLiteral("no binary found"));
        // probe answers "" when the program looks like whisper.cpp, and otherwise gives the
        // reason, which becomes error().
        const QString probeAnswer = co_await probe(program);
        if (!probeAnswer.isEmpty())
            co_return fail(probeAnswer);
        store(kBinarySetting, program);

        // The model is downloaded only when none is found. kModelSize gives the progress a total
        // when the host sends no Content-Length.
        if (modelPath().isEmpty()) {
            set(WhisperPhase::downloadingModel, -1);
            const QUrl url(baseUrl(m_env.config.modelDownloadBase)
                           + QStringLiteral("/ggerganov/whisper.cpp/resolve/main/")
                           + QString::fromLatin1(kModelFile));
            if (!co_await download(url, join(home, QString::fromLatin1(kModelFile)), kModelSize))
                co_return false;
        }
        // modelPath() is asked again so that the stored setting names the file now present,
        // including a fresh download.
        const QString model = modelPath();
        if (model.isEmpty())
            co_return fail(QStringLiteral("no model file"));
        store(kModelSetting, model);
        set(WhisperPhase::ready, 1);
        co_return true;
    } catch (const std::exception &e) {
        // Exceptions from the look-ups and from storing end as a failed phase instead of escaping,
        // so the caller learns the outcome only from the result and error().
        co_return fail(errorText(e));
    }
}

// Looks up the latest release and downloads the platform's archive into the home folder. It checks
// the archive's SHA-256 against the listed digest, unpacks it there, and removes the archive after
// a completed download whether the later steps succeed or fail.
QCoro::Task<bool> Whisper::prebuilt()
{
    const QString asset = m_env.prebuiltAsset;
    const Asset found = co_await assetUrl();
    if (found.url.isEmpty())
        co_return fail(QStringLiteral("release asset %1 not found").arg(asset));
    // The program is run right after unpacking, so the archive must be exactly what the release
    // lists: no digest, no run.
    if (!found.digest.startsWith(QLatin1String("sha256:")))
        co_return fail(QStringLiteral("release asset %1 has no sha256 digest").arg(asset));
    const QString home = homeDir();
    const QString zip = join(home, asset);
    if (!co_await download(QUrl(found.url), zip, 0))
        co_return false;
    // The digest is "sha256:" followed by hex, so mid(7) strips that seven-character prefix.
    // Lowering the rest matches sha256Of's lower-case output.
    if (sha256Of(zip) != found.digest.mid(7).toLower()) {
        QFile::remove(zip);
        co_return fail(QStringLiteral("%1 does not match its sha256 digest").arg(asset));
    }
    try {
        unpackZip(zip, home);
    } catch (const Error &e) {
        // A refused or broken archive is of no further use.
        QFile::remove(zip);
        co_return fail(e.text());
    }
    QFile::remove(zip);
    // m_found stays empty unless the unpacked home folder yields a program, and on success it
    // holds that program for binaryPath().
    m_found.clear();
    const QString program = inHome();
    if (program.isEmpty())
        co_return fail(QStringLiteral("no binary in %1").arg(asset));
    m_found = program;
    co_return true;
}

// A status other than 200, a body that is not JSON, or no asset with the platform's name each give
// an empty Asset, which prebuilt() reports as not found. The digest is passed on as listed,
// possibly empty.
QCoro::Task<Whisper::Asset> Whisper::assetUrl()
{
    const QUrl url(baseUrl(m_env.config.githubApiBase)
                   + QStringLiteral("/repos/ggml-org/whisper.cpp/releases/latest"));
    QNetworkRequest request = requestFor(url);
    request.setRawHeader("accept", "application/vnd.github+json");
    ReplyHandle reply(network().get(request));
    // The await resumes once the reply has finished, successfully or not. A transport failure
    // leaves no HTTP status, so it reads as 0 and fails the 200 check.
    co_await reply.get();
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        co_return Asset {};
    const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
    for (const QJsonValue &value : doc.object().value(QStringLiteral("assets")).toArray()) {
        const QJsonObject asset = value.toObject();
        if (asset.value(QStringLiteral("name")).toString() == m_env.prebuiltAsset)
            co_return Asset {asset.value(QStringLiteral("browser_download_url")).toString(),
                             asset.value(QStringLiteral("digest")).toString()};
    }
    co_return Asset {};
}

// Runs the program with -h and accepts it when the combined output contains "usage" or "whisper"
// (case-sensitive). The exit code is not consulted. Otherwise the answer is the last meaningful
// output line, or the text of an Error thrown while running it.
QCoro::Task<QString> Whisper::probe(QString program)
{
    try {
        const QStringList help {QStringLiteral("-h")};
        const ChildRun run = co_await runChild(program, help, env());
        const QString said = QString::fromUtf8(run.standardOutput + run.standardError);
        if (said.contains(QLatin1String("usage")) || said.contains(QLatin1String("whisper")))
            co_return QString();
        co_return tail(run);
    } catch (const Error &e) {
        co_return e.text();
    }
}

// Writes to target plus ".part" and renames only after every check passes, so an interrupted or
// failed download never sits under the target name. Each failure removes the part file and sets
// the error through fail().
QCoro::Task<bool> Whisper::download(QUrl url, QString target, qint64 expectedSize)
{
    const QString part = target + QStringLiteral(".part");
    QFile::remove(part);
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        co_return fail(file.errorString());

    ReplyHandle reply(network().get(requestFor(url)));
    qint64 received = 0;
    qint64 sinceReport = 0;
    qint64 contentLength = 0;
    QString writeError;
    bool started = false;
    auto status = [&] { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); };
    // The first chunk of a 200 answer fixes the content length, and bodies of other statuses are
    // discarded. Progress is recomputed only after each kProgressStepBytes (100 KiB), which limits
    // changed() signals. For example, 512000 of 1024000 bytes gives 0.5, while with no length and
    // an expectedSize of 0, as prebuilt passes, progress is −1.
    auto onData = [&] {
        const QByteArray chunk = reply->readAll();
        // The bodies of redirects and error answers are not the file.
        if (status() != 200 || !writeError.isEmpty())
            return;
        if (!started) {
            started = true;
            contentLength = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        }
        if (file.write(chunk) != chunk.size()) {
            writeError = file.errorString();
            // The abort is queued because this code runs inside the reply's own readyRead. Later
            // chunks are ignored because writeError is now set.
            QMetaObject::invokeMethod(reply.get(), &QNetworkReply::abort, Qt::QueuedConnection);
            return;
        }
        received += chunk.size();
        sinceReport += chunk.size();
        if (sinceReport >= kProgressStepBytes) {
            sinceReport = 0;
            const qint64 total = contentLength > 0 ? contentLength : expectedSize;
            m_progress = total >= 1 ? std::clamp(double(received) / double(total), 0.0, 1.0) : -1;
            m_error.clear();
            emit changed();
        }
    };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), onData);
    co_await reply.get();
    // One more read after finishing catches bytes that arrived without a further readyRead.
    onData();
    // Disconnecting keeps onData, which refers to locals of this frame, from running if the reply
    // emits again before its deferred deletion.
    reply->disconnect(reply.get());
    file.close();

    auto failWith = [&](const QString &text) {
        QFile::remove(part);
        return fail(text);
    };
    if (!writeError.isEmpty())
        co_return failWith(writeError);
    const int finalStatus = status();
    // A status of 0 means no HTTP answer came at all, such as a refused connection or a timeout,
    // so Qt's error text replaces a code.
    if (finalStatus == 0)
        co_return failWith(reply->errorString());
    if (finalStatus != 200)
        co_return failWith(QStringLiteral("HTTP %1").arg(finalStatus));
    if (!started)
        contentLength = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    // A short body is caught here even when Qt reports no error. When no Content-Length header was
    // sent, the length is 0 and this check is skipped.
    if (contentLength > 0 && received != contentLength)
        co_return failWith(QStringLiteral("%1 / %2 bytes").arg(received).arg(contentLength));
    if (reply->error() != QNetworkReply::NoError)
        co_return failWith(reply->errorString());
    // The old target is removed first because QFile::rename does not overwrite an existing file.
    if (QFile::exists(target) && !QFile::remove(target))
        co_return failWith(QStringLiteral("Cannot replace %1").arg(QDir::toNativeSeparators(target)));
    if (!QFile::rename(part, target))
        co_return failWith(QStringLiteral("Cannot rename %1").arg(QDir::toNativeSeparators(part)));
    co_return true;
}

} // namespace Folivra::Core
