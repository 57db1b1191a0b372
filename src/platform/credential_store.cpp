/*
 * Keeps credentials either in a hash for this run or in the platform keychain through QtKeychain.
 * The keychain store runs each read, write and delete as a job awaited on its finished signal. The
 * first failure other than a missing entry switches it to its in-memory store for the rest of the
 * session, logged once. remove always clears the in-memory copy as well.
 */
#include "platform/credential_store.h"

#include "core/log.h"

#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

namespace Folivra::Core {

QCoro::Task<std::optional<QString>> MemoryCredentialStore::read(QString key)
{
    auto it = m_values.constFind(key);
    // A missing key yields nullopt; a stored empty string is returned as it is.
    if (it == m_values.cend())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> MemoryCredentialStore::write(QString key, QString value)
{
    m_values.insert(key, value);
    co_return;
}

QCoro::Task<> MemoryCredentialStore::remove(QString key)
{
    m_values.remove(key);
    co_return;
}

KeychainCredentialStore::KeychainCredentialStore(QString service)
    : m_service(std::move(service))
{
}

namespace {
// Errors that mean "the keychain works, the entry is just not there".
bool isMissingEntry(QKeychain::Error e)
{
    return e == QKeychain::EntryNotFound;
}

template<typename Job>
QCoro::Task<QKeychain::Error> runJob(Job *job)
{
    // Callers keep the jobs on their coroutine frame, so a job must not delete itself when it
    // finishes.
    job->setAutoDelete(false);
    // Never let the library write secrets to a plain settings file.
    job->setInsecureFallback(false);
    job->start();
    // Suspends until the job finishes; the caller's frame, and with it the job, stays alive
    // meanwhile.
    co_await qCoro(job, &QKeychain::Job::finished);
    co_return job->error();
}
} // namespace

void KeychainCredentialStore::fallBack(const QString &why)
{
    // Only the first failure is logged; the keychain is not tried again afterwards.
    if (m_unavailable)
        return;
    m_unavailable = true;
    Log::line(QStringLiteral("[credentials] keychain unavailable (%1): cloud sign-ins are kept "
                             "for this session only")
                  .arg(why));
}

QCoro::Task<std::optional<QString>> KeychainCredentialStore::read(QString key)
{
    if (!m_unavailable) {
        QKeychain::ReadPasswordJob job(m_service);
        job.setKey(key);
        const auto error = co_await runJob(&job);
        if (error == QKeychain::NoError)
            co_return job.textData();
        if (isMissingEntry(error))
            co_return std::nullopt;
        // Any other error switches to memory for good and answers from there, which holds only
        // what was written after the switch, so a token stored in the keychain earlier now reads
        // as missing.
        fallBack(job.errorString());
    }
    co_return co_await m_session.read(key);
}

QCoro::Task<> KeychainCredentialStore::write(QString key, QString value)
{
    if (!m_unavailable) {
        QKeychain::WritePasswordJob job(m_service);
        job.setKey(key);
        job.setTextData(value);
        const auto error = co_await runJob(&job);
        if (error == QKeychain::NoError)
            co_return;
        // The value goes to memory, and every later read comes from there too.
        fallBack(job.errorString());
    }
    co_await m_session.write(key, value);
}

QCoro::Task<> KeychainCredentialStore::remove(QString key)
{
    // The in-memory copy is cleared first in every case, so a value kept there after a fallback
    // cannot outlive the removal.
    co_await m_session.remove(key);
    if (m_unavailable)
        co_return;
    QKeychain::DeletePasswordJob job(m_service);
    job.setKey(key);
    const auto error = co_await runJob(&job);
    // A missing entry counts as already removed.
    if (error != QKeychain::NoError && !isMissingEntry(error))
        fallBack(job.errorString());
}

} // namespace Folivra::Core
