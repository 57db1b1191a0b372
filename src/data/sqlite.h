#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <map>

struct sqlite3;
struct sqlite3_stmt;

namespace Folivra::Core::Sqlite {

// One prepared statement. Binding indexes start at 1, column indexes at 0.
// Every failure throws Error with SQLite's message.
class Statement
{
public:
    Statement(sqlite3 *db, const QString &sql);
    ~Statement();
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&) = delete;
    Statement(const Statement &) = delete;

    Statement &bind(int index, std::nullopt_t);
    Statement &bind(int index, qint64 value);
    Statement &bind(int index, int value) { return bind(index, qint64(value)); }
    Statement &bind(int index, bool value) { return bind(index, qint64(value ? 1 : 0)); }
    Statement &bind(int index, const QString &value);
    Statement &bind(int index, const char *value) { return bind(index, QString::fromUtf8(value)); }
    Statement &bind(int index, const QByteArray &blob);
    // Text that is UTF-8 already, bound as text without a conversion.
    struct Utf8
    {
        QByteArrayView bytes;
    };
    Statement &bind(int index, Utf8 text);
    template<typename T>
    Statement &bind(int index, const std::optional<T> &value)
    {
        return value ? bind(index, *value) : bind(index, std::nullopt);
    }

    // Binds the arguments to ?1, ?2, … in order.
    template<typename... Args>
    Statement &bindAll(const Args &...args)
    {
        int i = 0;
        (bind(++i, args), ...);
        return *this;
    }

    // Advances; true while a row is available.
    bool step();
    // Runs to completion, ignoring rows.
    void exec();
    // Makes the statement ready to run again and clears its bindings.
    void reset();

    bool isNull(int col) const;
    qint64 int64(int col) const;
    QString text(int col) const;
    // The column's text as SQLite holds it, UTF-8, without a copy: valid until the statement
    // steps again or is reset. Empty for NULL.
    QByteArrayView utf8(int col) const;
    QByteArray blob(int col) const;
    std::optional<qint64> optInt64(int col) const;
    std::optional<QString> optText(int col) const;

private:
    void check(int rc) const;

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
};

// An open connection. Not thread-safe: the whole program uses it from the UI thread.
class Database
{
public:
    // How long a statement waits for another connection's lock before it fails.
    static constexpr int kBusyTimeoutMs = 5000;

    // Opens (creating when missing) the file read-write. Throws Error naming the path.
    explicit Database(const QString &path);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // One connection per path for the whole process: a second call for the same path yields
    // the connection the first call opened.
    static std::shared_ptr<Database> openShared(const QString &path);

    const QString &path() const { return m_path; }
    sqlite3 *handle() const { return m_db; }

    // Runs one or more statements separated by ";".
    void execScript(const QString &sql);

    Statement prepare(const QString &sql);
    // A prepared statement kept for reuse, reset and with cleared bindings. Valid until the
    // next call with the same text; do not hold it across calls that may use the same text.
    Statement &cached(const QString &sql);

    // prepare + bind + run to completion; yields the number of rows changed.
    template<typename... Args>
    int run(const QString &sql, const Args &...args)
    {
        cached(sql).bindAll(args...).exec();
        return changes();
    }

    int changes() const;
    int userVersion();
    void setUserVersion(int version);

private:
    QString m_path;
    sqlite3 *m_db = nullptr;
    std::map<QString, std::unique_ptr<Statement>> m_cache;
};

// Rolls back on destruction unless committed. Transactions nest: an inner one commits into the
// outer one, and only the outermost commit reaches the file.
class Transaction
{
public:
    explicit Transaction(Database &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();

private:
    Database &m_db;
    bool m_done = false;
};

} // namespace Folivra::Core::Sqlite
