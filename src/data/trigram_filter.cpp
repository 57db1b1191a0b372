#include "data/trigram_filter.h"

#include "core/error.h"
#include "data/sqlite.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <sqlite3.h>

namespace Folivra::Core {

namespace {
const char *const kFunction = "folivra_trigram_maybe";

inline quint8 foldAscii(quint8 c)
{
    return (c >= 'A' && c <= 'Z') ? quint8(c + ('a' - 'A')) : c;
}

inline quint16 bitOf(quint8 a, quint8 b, quint8 c)
{
    const quint32 t = quint32(a) | (quint32(b) << 8) | (quint32(c) << 16);
    return quint16((t * 2654435761u) >> 20); // the top 12 bits: 0 … 4095
}

void addTrigrams(TrigramFilter::Signature &sig, QByteArrayView text)
{
    const auto *p = reinterpret_cast<const quint8 *>(text.data());
    const qsizetype n = text.size();
    if (n < 3)
        return;
    quint8 a = foldAscii(p[0]);
    quint8 b = foldAscii(p[1]);
    for (qsizetype i = 2; i < n; ++i) {
        const quint8 c = foldAscii(p[i]);
        const quint16 bit = bitOf(a, b, c);
        sig[bit >> 6] |= quint64(1) << (bit & 63);
        a = b;
        b = c;
    }
}

QByteArrayView columnView(sqlite3_stmt *st, int col)
{
    const auto *data = static_cast<const char *>(sqlite3_column_blob(st, col));
    return QByteArrayView(data, sqlite3_column_bytes(st, col));
}

// A prepared statement over the raw handle: the signatures read the stored bytes in place.
class RawStatement
{
public:
    RawStatement(sqlite3 *db, const char *sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_st, nullptr) != SQLITE_OK) {
            const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
            sqlite3_finalize(m_st);
            throw Error(QStringLiteral("Database error: %1").arg(msg));
        }
    }
    ~RawStatement() { sqlite3_finalize(m_st); }
    RawStatement(const RawStatement &) = delete;
    RawStatement &operator=(const RawStatement &) = delete;

    sqlite3_stmt *get() const { return m_st; }
    bool step()
    {
        const int rc = sqlite3_step(m_st);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        throw Error(QStringLiteral("Database error: %1")
                        .arg(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_st)))));
    }

private:
    sqlite3_stmt *m_st = nullptr;
};

void maybeFunction(sqlite3_context *ctx, int, sqlite3_value **args)
{
    const auto *self = static_cast<const TrigramFilter *>(sqlite3_user_data(ctx));
    sqlite3_result_int(ctx, self->mayMatch(sqlite3_value_int64(args[0])) ? 1 : 0);
}
} // namespace

TrigramFilter::~TrigramFilter()
{
    if (!m_handle)
        return;
    sqlite3_update_hook(m_handle, nullptr, nullptr);
    sqlite3_create_function_v2(
        m_handle, kFunction, 1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void TrigramFilter::install(Sqlite::Database &db)
{
    m_handle = db.handle();
    // Direct-only: an attached cloud copy cannot call it from its schema.
    const int rc = sqlite3_create_function_v2(m_handle, kFunction, 1,
        SQLITE_UTF8 | SQLITE_DIRECTONLY, this, &maybeFunction, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw Error(
            QStringLiteral("Database error: %1").arg(QString::fromUtf8(sqlite3_errmsg(m_handle))));
    sqlite3_update_hook(m_handle, &TrigramFilter::onUpdate, this);
}

void TrigramFilter::onUpdate(void *self, int, const char *dbName, const char *table, qint64 rowid)
{
    if (std::strcmp(dbName, "main") == 0 && std::strcmp(table, "note_index") == 0)
        static_cast<TrigramFilter *>(self)->m_changed.insert(rowid);
}

std::vector<quint16> TrigramFilter::requiredBits(QByteArrayView pattern)
{
    std::vector<quint16> bits;
    const auto *p = reinterpret_cast<const quint8 *>(pattern.data());
    qsizetype runStart = 0;
    for (qsizetype i = 0; i <= pattern.size(); ++i) {
        if (i < pattern.size() && p[i] != '%' && p[i] != '_')
            continue;
        // [runStart, i) is a literal run; only its own trigrams are certain to occur.
        for (qsizetype j = runStart; j + 3 <= i; ++j)
            bits.push_back(bitOf(foldAscii(p[j]), foldAscii(p[j + 1]), foldAscii(p[j + 2])));
        runStart = i + 1;
    }
    std::sort(bits.begin(), bits.end());
    bits.erase(std::unique(bits.begin(), bits.end()), bits.end());
    return bits;
}

TrigramFilter::Signature TrigramFilter::signatureOf(QByteArrayView title, QByteArrayView body)
{
    Signature sig {};
    if (!title.isValidUtf8() || !body.isValidUtf8()) {
        sig.fill(~quint64(0));
        return sig;
    }
    addTrigrams(sig, title);
    addTrigrams(sig, body);
    return sig;
}

bool TrigramFilter::mayMatch(qint64 rowid) const
{
    const auto it = m_signatures.find(rowid);
    if (it == m_signatures.end())
        return true;
    const Signature &sig = it->second;
    return std::all_of(m_query.begin(), m_query.end(),
        [&](quint16 bit) { return (sig[bit >> 6] >> (bit & 63)) & 1; });
}

void TrigramFilter::beginBuild()
{
    // Rows that are gone by now would otherwise keep their old signatures.
    m_ready = false;
    m_signatures.clear();
    m_changed.clear();
}

std::optional<qint64> TrigramFilter::buildBatch(std::optional<qint64> afterRowid, int count)
{
    RawStatement st(m_handle,
        "SELECT rowid, title_lc, body_lc FROM note_index "
        "WHERE rowid > ? ORDER BY rowid LIMIT ?");
    sqlite3_bind_int64(st.get(), 1, afterRowid.value_or(std::numeric_limits<qint64>::min()));
    sqlite3_bind_int(st.get(), 2, count);
    std::optional<qint64> last;
    while (st.step()) {
        const qint64 rowid = sqlite3_column_int64(st.get(), 0);
        m_signatures[rowid] = signatureOf(columnView(st.get(), 1), columnView(st.get(), 2));
        // A row read now is current; an earlier note of a change to it is settled.
        m_changed.erase(rowid);
        last = rowid;
    }
    return last;
}

void TrigramFilter::recompute(qint64 rowid)
{
    RawStatement st(m_handle, "SELECT title_lc, body_lc FROM note_index WHERE rowid = ?");
    sqlite3_bind_int64(st.get(), 1, rowid);
    if (st.step())
        m_signatures[rowid] = signatureOf(columnView(st.get(), 0), columnView(st.get(), 1));
    else
        m_signatures.erase(rowid);
}

void TrigramFilter::refresh()
{
    if (!m_ready) {
        beginBuild();
        std::optional<qint64> after;
        while ((after = buildBatch(after, 4096))) { }
        finishBuild();
        return;
    }
    const std::vector<qint64> changed(m_changed.begin(), m_changed.end());
    for (qint64 rowid : changed)
        recompute(rowid);
    m_changed.clear();
}

} // namespace Folivra::Core
