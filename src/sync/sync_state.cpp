/*
 * Keeps the sync engine's per-cloud memory as key/value rows of one table, each key built from a
 * kind prefix, the cloud id and a relative path. Baselines are stored as "localMs:remoteMs" text
 * and parsed back strictly, markers carry the value "1", and the folder identity sits under its
 * own "root:" key. Bulk reads go through rowsWithPrefix, which narrows with LIKE and then keeps
 * only keys with the exact prefix. forgetCloud and saveMarkers group their many writes in one
 * transaction committed at the end.
 */
#include "sync/sync_state.h"

#include "data/db.h"
#include "data/sqlite.h"

namespace Folivra::Core {

namespace {
// Accepts an optional leading minus followed by one or more ASCII digits: "-5" and "17" pass,
// while "", "-", "+5" and "1.0" give absent.
std::optional<qint64> parseDecimal(QStringView text)
{
    QStringView digits = text;
    if (digits.startsWith(QLatin1Char('-')))
        digits = digits.mid(1);
    if (digits.isEmpty())
        return std::nullopt;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    // The conversion runs on the original text, minus sign included. An out-of-range value such as
    // twenty nines leaves ok false and gives absent.
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}
} // namespace

SyncState::SyncState(AppDb &db)
    : m_db(db)
{ }

QString SyncState::baselinePrefix(const QString &cloudId)
{
    // Cloud "yd" and path "a/b.md" give the key "sync:yd:a/b.md"; the path follows the prefix
    // unchanged.
    return QStringLiteral("sync:%1:").arg(cloudId);
}

QString SyncState::markerPrefix(const QString &cloudId)
{
    return QStringLiteral("dirs:%1:").arg(cloudId);
}

std::optional<SyncState::Baseline> SyncState::parseBaseline(const QString &value)
{
    // "12:34" gives two parts and a baseline; "12", "12:34:5" or ":" give absent.
    const auto parts = QStringView(value).split(QLatin1Char(':'));
    if (parts.size() != 2)
        return std::nullopt;
    const auto local = parseDecimal(parts[0]);
    const auto remote = parseDecimal(parts[1]);
    if (!local || !remote)
        return std::nullopt;
    return Baseline {*local, *remote};
}

std::optional<SyncState::Baseline> SyncState::baseline(const QString &cloudId, const QString &path)
{
    auto &st
        = m_db.open().cached(QStringLiteral("SELECT value FROM sync_state WHERE key = ? LIMIT 1"));
    st.bindAll(baselinePrefix(cloudId) + path);
    // No row and a row whose value does not parse both come back as absent.
    if (!st.step())
        return std::nullopt;
    return parseBaseline(st.text(0));
}

void SyncState::saveBaseline(const QString &cloudId, const QString &path, const Baseline &baseline)
{
    // Baseline {1500, 0} is stored as "1500:0", the form parseBaseline reads back.
    m_db.open().run(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES (?, ?)"),
        baselinePrefix(cloudId) + path,
        QStringLiteral("%1:%2").arg(baseline.localMs).arg(baseline.remoteMs));
}

void SyncState::removeBaseline(const QString &cloudId, const QString &path)
{
    m_db.open().run(
        QStringLiteral("DELETE FROM sync_state WHERE key = ?"), baselinePrefix(cloudId) + path);
}

QHash<QString, std::optional<SyncState::Baseline>> SyncState::baselines(const QString &cloudId)
{
    QHash<QString, std::optional<Baseline>> out;
    // Keys come back without the prefix, so the hash is indexed by relative path.
    const QHash<QString, QString> rows = rowsWithPrefix(baselinePrefix(cloudId));
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        out.insert(it.key(), parseBaseline(it.value()));
    return out;
}

std::optional<QString> SyncState::folderIdentity(const QString &cloudId)
{
    auto &st
        = m_db.open().cached(QStringLiteral("SELECT value FROM sync_state WHERE key = ? LIMIT 1"));
    // The identity key has no path part, so baselinePrefix and markerPrefix rows never match it.
    st.bindAll(QStringLiteral("root:") + cloudId);
    if (!st.step())
        return std::nullopt;
    return st.text(0);
}

void SyncState::saveFolderIdentity(const QString &cloudId, const QString &identity)
{
    m_db.open().run(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES (?, ?)"),
        QStringLiteral("root:") + cloudId, identity);
}

void SyncState::forgetCloud(const QString &cloudId)
{
    Sqlite::Database &db = m_db.open();
    Sqlite::Transaction tx(db);
    // Deleted by exact key: LIKE would also take another cloud id that differs only in case.
    const QStringList prefixes {baselinePrefix(cloudId), markerPrefix(cloudId)};
    for (const QString &prefix : prefixes) {
        // Rows are collected first and then deleted one by one by exact key, so only keys with the
        // case-sensitive prefix go.
        const QHash<QString, QString> rows = rowsWithPrefix(prefix);
        for (auto it = rows.cbegin(); it != rows.cend(); ++it)
            db.run(QStringLiteral("DELETE FROM sync_state WHERE key = ?"), prefix + it.key());
    }
    tx.commit();
}

QSet<QString> SyncState::markerPaths(const QString &cloudId)
{
    const QHash<QString, QString> rows = rowsWithPrefix(markerPrefix(cloudId));
    return QSet<QString>(rows.keyBegin(), rows.keyEnd());
}

void SyncState::saveMarkers(const QString &cloudId, const QSet<QString> &paths)
{
    // An empty set returns before the database is opened.
    if (paths.isEmpty())
        return;
    Sqlite::Database &db = m_db.open();
    Sqlite::Transaction tx(db);
    const QString prefix = markerPrefix(cloudId);
    for (const QString &path : paths) {
        db.run(QStringLiteral("INSERT OR REPLACE INTO sync_state (key, value) VALUES (?, '1')"),
            prefix + path);
    }
    tx.commit();
}

void SyncState::removeMarker(const QString &cloudId, const QString &path)
{
    m_db.open().run(
        QStringLiteral("DELETE FROM sync_state WHERE key = ?"), markerPrefix(cloudId) + path);
}

QHash<QString, QString> SyncState::rowsWithPrefix(const QString &prefix)
{
    auto &st
        = m_db.open().cached(QStringLiteral("SELECT key, value FROM sync_state WHERE key LIKE ?"));
    // In LIKE, "%" and "_" inside the cloud id or path also act as wildcards, so the query may
    // return extra rows.
    st.bindAll(prefix + QLatin1Char('%'));
    QHash<QString, QString> out;
    while (st.step()) {
        // LIKE ignores ASCII case; the prefix itself is case-sensitive.
        const QString key = st.text(0);
        // The exact test drops rows matched only by case or by a wildcard; "sync:yd:a.md" becomes
        // the path "a.md".
        if (key.startsWith(prefix))
            out.insert(key.mid(prefix.size()), st.text(1));
    }
    return out;
}

} // namespace Folivra::Core
