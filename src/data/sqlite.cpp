/*
 * Wraps SQLite's C API in three owning types. Statement holds one prepared sqlite3_stmt, binds
 * values by index and reads columns. Database holds one connection, opened without SQLite's
 * per-connection mutex, and keeps prepared statements cached by their SQL text; openShared hands
 * out one connection per path. Transaction turns a savepoint into a scoped transaction that rolls
 * back unless committed. Failures surface as thrown Error carrying SQLite's message, not as result
 * codes.
 */
#include "data/sqlite.h"

#include "core/error.h"

#include <QDir>

#include <map>
#include <sqlite3.h>

namespace Folivra::Core::Sqlite {

namespace {
// Prefers the connection's own message, which describes the latest failure on it; with no
// connection there is only the generic text for the code. A non-empty `where` is appended in
// parentheses.
[[noreturn]] void fail(sqlite3 *db, int rc, const QString &where = {})
{
    const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db))
                           : QString::fromUtf8(sqlite3_errstr(rc));
    if (where.isEmpty())
        throw Error(QStringLiteral("Database error: %1").arg(msg));
    throw Error(QStringLiteral("Database error: %1 (%2)").arg(msg, where));
}
} // namespace

Statement::Statement(sqlite3 *db, const QString &sql)
    : m_db(db)
{
    const QByteArray utf8 = sql.toUtf8();
    // The null tail pointer means only the first statement of `sql` is compiled; text after it is
    // ignored, which is why several statements go through execScript instead.
    const int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &m_stmt, nullptr);
    if (rc != SQLITE_OK)
        fail(db, rc);
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

Statement::Statement(Statement &&other) noexcept
    : m_db(other.m_db)
    , m_stmt(other.m_stmt)
{
    // The source keeps a null handle, so its destructor's sqlite3_finalize does nothing.
    other.m_stmt = nullptr;
}

void Statement::check(int rc) const
{
    if (rc != SQLITE_OK)
        fail(m_db, rc);
}

Statement &Statement::bind(int index, std::nullopt_t)
{
    check(sqlite3_bind_null(m_stmt, index));
    return *this;
}

Statement &Statement::bind(int index, qint64 value)
{
    check(sqlite3_bind_int64(m_stmt, index, value));
    return *this;
}

Statement &Statement::bind(int index, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, needed because `utf8` is freed when this
    // returns.
    check(sqlite3_bind_text64(m_stmt, index, utf8.constData(), sqlite3_uint64(utf8.size()),
                              SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

Statement &Statement::bind(int index, Utf8 text)
{
    // With the copy, the caller's bytes need only outlive this call, not the statement's run.
    check(sqlite3_bind_text64(m_stmt, index, text.bytes.data(),
        sqlite3_uint64(text.bytes.size()), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

Statement &Statement::bind(int index, const QByteArray &blob)
{
    check(sqlite3_bind_blob64(m_stmt, index, blob.constData(), sqlite3_uint64(blob.size()),
                              SQLITE_TRANSIENT));
    return *this;
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Reset before throwing so a cached statement is not left mid-run for its next user.
    sqlite3_reset(m_stmt);
    fail(m_db, rc);
}

void Statement::exec()
{
    while (step()) {
    }
}

void Statement::reset()
{
    sqlite3_reset(m_stmt);
    // sqlite3_reset keeps bindings; clearing them means a parameter left unbound next time is
    // NULL, not the previous value.
    sqlite3_clear_bindings(m_stmt);
}

bool Statement::isNull(int col) const
{
    return sqlite3_column_type(m_stmt, col) == SQLITE_NULL;
}

qint64 Statement::int64(int col) const
{
    return sqlite3_column_int64(m_stmt, col);
}

QString Statement::text(int col) const
{
    // Text is fetched before the byte count so the count is that of the UTF-8 form.
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, col));
    return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, col));
}

QByteArrayView Statement::utf8(int col) const
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, col));
    return QByteArrayView(data, sqlite3_column_bytes(m_stmt, col));
}

QByteArray Statement::blob(int col) const
{
    const auto *data = static_cast<const char *>(sqlite3_column_blob(m_stmt, col));
    return QByteArray(data, sqlite3_column_bytes(m_stmt, col));
}

std::optional<qint64> Statement::optInt64(int col) const
{
    if (isNull(col))
        return std::nullopt;
    return int64(col);
}

std::optional<QString> Statement::optText(int col) const
{
    if (isNull(col))
        return std::nullopt;
    return text(col);
}

Database::Database(const QString &path)
    : m_path(path)
{
    // SQLite's count of the memory it holds takes a lock around every allocation; nothing
    // reads it. The setting only takes before SQLite's first use, and is left alone after.
    static const bool noMemoryCount = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    Q_UNUSED(noMemoryCount);
    // One thread uses a connection (see the class), so SQLite need not lock it around every
    // call: reading a column costs a lock and an unlock otherwise.
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db))
                                 : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw Error(QStringLiteral("Cannot open the database %1: %2")
                        .arg(QDir::toNativeSeparators(path), msg));
    }
    // Extended codes give finer reasons in messages, such as which kind of busy or I/O failure.
    sqlite3_extended_result_codes(m_db, 1);
    // Another connection (a second program, a backup tool) may hold the file for a moment; a
    // save that fails at once with "database is locked" would leave its row behind the file.
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
}

Database::~Database()
{
    // Cached statements are finalized first; sqlite3_close_v2 would otherwise keep the connection
    // half-open until they were.
    m_cache.clear();
    sqlite3_close_v2(m_db);
}

std::shared_ptr<Database> Database::openShared(const QString &path)
{
    static std::map<QString, std::weak_ptr<Database>> open;
    // The normalized absolute path is the key, so "a/./b" and "a/b" share one connection. Expired
    // entries stay in the map and are replaced by a fresh connection.
    const QString key = QDir::cleanPath(QDir(path).absolutePath());
    if (auto db = open[key].lock())
        return db;
    auto db = std::make_shared<Database>(path);
    open[key] = db;
    return db;
}

void Database::execScript(const QString &sql)
{
    char *err = nullptr;
    // SQLite allocates `err`; it is freed with sqlite3_free.
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : sqlite3_errstr(rc));
        sqlite3_free(err);
        throw Error(QStringLiteral("Database error: %1 (%2)")
                        .arg(msg, QDir::toNativeSeparators(m_path)));
    }
}

Statement Database::prepare(const QString &sql)
{
    return Statement(m_db, sql);
}

Statement &Database::cached(const QString &sql)
{
    auto it = m_cache.find(sql);
    if (it == m_cache.end())
        it = m_cache.emplace(sql, std::make_unique<Statement>(m_db, sql)).first;
    // Reset on every hand-out: an earlier holder still stepping the same text loses its place,
    // hence the rule in the header.
    it->second->reset();
    return *it->second;
}

int Database::changes() const
{
    return sqlite3_changes(m_db);
}

int Database::userVersion()
{
    Statement st = prepare(QStringLiteral("PRAGMA user_version"));
    return st.step() ? int(st.int64(0)) : 0;
}

void Database::setUserVersion(int version)
{
    execScript(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

Transaction::Transaction(Database &db)
    : m_db(db)
{
    // A savepoint rather than BEGIN, so a batch may run operations that keep their own
    // transaction (replacing a note's tags inside a rescan); the outermost one commits.
    m_db.execScript(QStringLiteral("SAVEPOINT folivra_tx"));
}

Transaction::~Transaction()
{
    // ROLLBACK TO undoes the savepoint's changes but leaves it open; RELEASE then ends it. Errors
    // are ignored since the destructor must not throw.
    if (!m_done)
        sqlite3_exec(m_db.handle(), "ROLLBACK TO folivra_tx; RELEASE folivra_tx", nullptr,
                     nullptr, nullptr);
}

void Transaction::commit()
{
    // Releasing the outermost savepoint commits; an inner one merges into its parent. If this
    // throws, m_done stays false and the destructor rolls back.
    m_db.execScript(QStringLiteral("RELEASE folivra_tx"));
    m_done = true;
}

} // namespace Folivra::Core::Sqlite
