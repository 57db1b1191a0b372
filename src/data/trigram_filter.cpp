#include "data/trigram_filter.h"

#include "core/error.h"
#include "core/uuid.h"
#include "data/sqlite.h"
#include "data/trigram_filter_parts.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <sqlite3.h>

namespace Folivra::Core {

using namespace TrigramParts;

namespace {
// In the index's file: the rows changed since the build, written by triggers in the same
// transaction as the change, and the id of the build the saved facts belong to. (Not "INSERT OR
// IGNORE": in a trigger the statement that fired it decides the conflict policy, and an upsert
// of note_index would make a second change of a row fail.)
const char *const kIndexSchema = R"sql(
CREATE TABLE IF NOT EXISTS filter_stale (row INTEGER PRIMARY KEY);
CREATE TABLE IF NOT EXISTS filter_build (id INTEGER PRIMARY KEY CHECK (id = 1), build TEXT);
CREATE TRIGGER IF NOT EXISTS note_index_filter_insert AFTER INSERT ON note_index BEGIN
  INSERT INTO filter_stale (row) SELECT new.rowid
    WHERE NOT EXISTS (SELECT 1 FROM filter_stale WHERE row = new.rowid);
END;
CREATE TRIGGER IF NOT EXISTS note_index_filter_update AFTER UPDATE ON note_index BEGIN
  INSERT INTO filter_stale (row) SELECT old.rowid
    WHERE NOT EXISTS (SELECT 1 FROM filter_stale WHERE row = old.rowid);
  INSERT INTO filter_stale (row) SELECT new.rowid
    WHERE NOT EXISTS (SELECT 1 FROM filter_stale WHERE row = new.rowid);
END;
CREATE TRIGGER IF NOT EXISTS note_index_filter_delete AFTER DELETE ON note_index BEGIN
  INSERT INTO filter_stale (row) SELECT old.rowid
    WHERE NOT EXISTS (SELECT 1 FROM filter_stale WHERE row = old.rowid);
END;
)sql";

// In the filter's own file: the build id and the rows it describes (ascending rowids, 8 bytes
// each), and one row per key listing the slots that hold it: `bitmap` 0 for a list of 4-byte
// slot numbers, 1 for a bitmap of 8-byte words. Both in the machine's byte order: the file
// never leaves this computer and is rebuilt when it does not match.
const char *const kStoreSchema = R"sql(
PRAGMA journal_mode = WAL;
PRAGMA synchronous = NORMAL;
PRAGMA journal_size_limit = 4194304;
CREATE TABLE IF NOT EXISTS filter_meta (id INTEGER PRIMARY KEY CHECK (id = 1), build TEXT,
  rowids BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS filter_keys (key INTEGER PRIMARY KEY, bitmap INTEGER NOT NULL,
  data BLOB NOT NULL);
)sql";

void maybeFunction(sqlite3_context *ctx, int, sqlite3_value **args)
{
    const auto *self = static_cast<const TrigramFilter *>(sqlite3_user_data(ctx));
    sqlite3_result_int(ctx, self->mayMatch(sqlite3_value_int64(args[0])) ? 1 : 0);
}

std::optional<QString> optionalText(sqlite3_stmt *st, int col)
{
    if (sqlite3_column_type(st, col) == SQLITE_NULL)
        return std::nullopt;
    return QString::fromUtf8(
        reinterpret_cast<const char *>(sqlite3_column_text(st, col)), sqlite3_column_bytes(st, col));
}
} // namespace

void TrigramFilter::install(Sqlite::Database &index, std::shared_ptr<Sqlite::Database> store)
{
    index.execScript(QString::fromLatin1(kIndexSchema));
    store->execScript(QString::fromLatin1(kStoreSchema));
    m_store = std::move(store);
    m_index = &index;
    m_handle = index.handle();
    // Direct-only: an attached cloud copy cannot call it from its schema.
    const int rc = sqlite3_create_function_v2(m_handle, kFunctionName, 1,
        SQLITE_UTF8 | SQLITE_DIRECTONLY, this, &maybeFunction, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw Error(
            QStringLiteral("Database error: %1").arg(QString::fromUtf8(sqlite3_errmsg(m_handle))));
    sqlite3_update_hook(m_handle, &TrigramFilter::onUpdate, this);
    load();
}

void TrigramFilter::onUpdate(void *self, int, const char *dbName, const char *table, qint64 rowid)
{
    if (std::strcmp(dbName, "main") == 0 && std::strcmp(table, "note_index") == 0)
        static_cast<TrigramFilter *>(self)->markChanged(rowid);
}

void TrigramFilter::markChanged(qint64 rowid)
{
    m_pending.insert(rowid);
}

void TrigramFilter::markChangedElsewhere(const std::vector<qint64> &rowids)
{
    for (const qint64 rowid : rowids)
        markChanged(rowid);
}

void TrigramFilter::load()
{
    std::optional<QString> indexBuild;
    {
        RawStatement st(m_handle, "SELECT build FROM filter_build WHERE id = 1");
        if (st.step())
            indexBuild = optionalText(st.get(), 0);
    }
    if (!indexBuild)
        return;
    std::vector<qint64> rowids;
    {
        RawStatement st(m_store->handle(), "SELECT build, rowids FROM filter_meta WHERE id = 1");
        if (!st.step() || optionalText(st.get(), 0) != indexBuild)
            return;
        const QByteArrayView bytes = columnView(st.get(), 1);
        rowids.resize(size_t(bytes.size()) / sizeof(qint64));
        if (!rowids.empty())
            std::memcpy(rowids.data(), bytes.data(), rowids.size() * sizeof(qint64));
    }
    adopt(std::move(rowids));
    RawStatement st(m_handle, "SELECT row FROM filter_stale");
    while (st.step())
        m_pending.insert(sqlite3_column_int64(st.get(), 0));
    m_ready = true;
}

void TrigramFilter::adopt(std::vector<qint64> rowids)
{
    m_rowids = std::move(rowids);
    std::vector<qint32>().swap(m_slotByRowid);
    std::unordered_map<qint64, qint32>().swap(m_farSlots);
    for (size_t slot = 0; slot < m_rowids.size(); ++slot) {
        const qint64 rowid = m_rowids[slot];
        if (rowid >= 0 && rowid < kMaxDirectRowid) {
            if (rowid >= qint64(m_slotByRowid.size()))
                m_slotByRowid.resize(size_t(rowid) + 1, -1);
            m_slotByRowid[size_t(rowid)] = qint32(slot);
        } else {
            m_farSlots[rowid] = qint32(slot);
        }
    }
    m_slotByRowid.shrink_to_fit();
}

qint32 TrigramFilter::slotOf(qint64 rowid) const
{
    if (rowid >= 0 && rowid < qint64(m_slotByRowid.size()))
        return m_slotByRowid[size_t(rowid)];
    const auto it = m_farSlots.find(rowid);
    return it == m_farSlots.end() ? -1 : it->second;
}

bool TrigramFilter::wantsBuild() const
{
    if (!m_ready)
        return true;
    const size_t changed = m_changed.size() + m_pending.size();
    return changed > std::max<size_t>(4096, m_rowids.size() / 4);
}

void TrigramFilter::recompute(qint64 rowid)
{
    RawStatement st(m_handle, "SELECT title_lc, body_lc FROM note_index WHERE rowid = ?");
    sqlite3_bind_int64(st.get(), 1, rowid);
    Changed &row = m_changed[rowid];
    row = Changed {};
    // Gone: no statement reaches the row any more, and with no byte it matches no pattern the
    // filter narrows.
    if (st.step())
        describe(columnView(st.get(), 0), columnView(st.get(), 1), row.trigrams, row.grams);
}

void TrigramFilter::refresh(qsizetype max)
{
    while (!m_pending.empty() && max != 0) {
        const qint64 rowid = *m_pending.begin();
        recompute(rowid);
        m_pending.erase(m_pending.begin());
        if (max > 0)
            --max;
    }
}

void TrigramFilter::intersectKey(quint32 key, std::vector<quint64> &into)
{
    Sqlite::Statement &st
        = m_store->cached(QStringLiteral("SELECT bitmap, data FROM filter_keys WHERE key = ?"));
    st.bind(1, qint64(key));
    if (!st.step()) {
        st.reset();
        std::fill(into.begin(), into.end(), 0);
        return;
    }
    const bool bitmap = st.int64(0) != 0;
    const QByteArray data = st.blob(1);
    st.reset();
    const size_t n = size_t(data.size());
    if (bitmap) {
        const size_t words = n / sizeof(quint64);
        for (size_t w = 0; w < into.size(); ++w) {
            quint64 word = 0;
            if (w < words)
                std::memcpy(&word, data.constData() + w * sizeof(quint64), sizeof(quint64));
            into[w] &= word;
        }
        return;
    }
    std::vector<quint64> listed(into.size(), 0);
    for (size_t at = 0; at + sizeof(quint32) <= n; at += sizeof(quint32)) {
        quint32 slot;
        std::memcpy(&slot, data.constData() + at, sizeof(quint32));
        if ((slot >> 6) < listed.size())
            listed[slot >> 6] |= quint64(1) << (slot & 63);
    }
    for (size_t w = 0; w < into.size(); ++w)
        into[w] &= listed[w];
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

std::vector<quint32> TrigramFilter::requiredGrams(QByteArrayView pattern)
{
    std::vector<quint32> keys;
    const auto *p = reinterpret_cast<const quint8 *>(pattern.data());
    qsizetype runStart = 0;
    for (qsizetype i = 0; i <= pattern.size(); ++i) {
        if (i < pattern.size() && p[i] != '%' && p[i] != '_')
            continue;
        // A literal run of one byte is an ASCII character: that byte must occur. A longer run
        // brings its pairs, which imply its bytes.
        if (i - runStart == 1)
            keys.push_back(byteKey(foldAscii(p[runStart])));
        for (qsizetype j = runStart; j + 2 <= i; ++j)
            keys.push_back(pairKey(foldAscii(p[j]), foldAscii(p[j + 1])));
        runStart = i + 1;
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

bool TrigramFilter::changedMayMatch(const Changed &row) const
{
    for (quint16 bit : m_queryBits) {
        if (!((row.trigrams[bit >> 6] >> (bit & 63)) & 1))
            return false;
    }
    for (quint32 key : m_queryGrams) {
        const quint32 bit = gramBit(key);
        if (!((row.grams[bit >> 6] >> (bit & 63)) & 1))
            return false;
    }
    return true;
}

bool TrigramFilter::setQuery(QByteArrayView pattern)
{
    m_queryActive = false;
    m_changedCandidates.clear();
    if (!m_ready)
        return false;
    m_queryBits = requiredBits(pattern);
    m_queryGrams = requiredGrams(pattern);
    if (m_queryGrams.empty())
        return false;
    const size_t rows = m_rowids.size();
    m_candidates.assign((rows + 63) / 64, ~quint64(0));
    if (rows % 64 && !m_candidates.empty())
        m_candidates.back() = (quint64(1) << (rows % 64)) - 1;
    auto none = [this] {
        return std::all_of(
            m_candidates.begin(), m_candidates.end(), [](quint64 w) { return w == 0; });
    };
    for (quint32 key : m_queryGrams) {
        intersectKey(key, m_candidates);
        if (none())
            break;
    }
    // Rows whose bytes are unknown (not UTF-8) pass the byte test; their trigram bits are all set.
    {
        std::vector<quint64> unknown(m_candidates.size(), ~quint64(0));
        intersectKey(kUnknownBytesKey, unknown);
        for (size_t w = 0; w < m_candidates.size(); ++w)
            m_candidates[w] |= unknown[w];
    }
    for (quint16 bit : m_queryBits) {
        if (none())
            break;
        intersectKey(kTrigramKeys + bit, m_candidates);
    }
    // Rows changed since the build: their saved facts no longer hold.
    auto dropSaved = [this](qint64 rowid) {
        const qint32 slot = slotOf(rowid);
        if (slot >= 0)
            m_candidates[size_t(slot) >> 6] &= ~(quint64(1) << (slot & 63));
    };
    for (const auto &[rowid, row] : m_changed) {
        dropSaved(rowid);
        if (!m_pending.contains(rowid) && changedMayMatch(row))
            m_changedCandidates.insert(rowid);
    }
    for (qint64 rowid : m_pending) {
        dropSaved(rowid);
        m_changedCandidates.insert(rowid);
    }
    m_queryActive = true;
    return true;
}

bool TrigramFilter::mayMatch(qint64 rowid) const
{
    if (!m_queryActive)
        return true;
    const qint32 slot = slotOf(rowid);
    if (slot >= 0 && ((m_candidates[size_t(slot) >> 6] >> (slot & 63)) & 1))
        return true;
    if (m_changedCandidates.contains(rowid))
        return true;
    // A saved row ruled out, or a changed one; a row the filter never heard of passes.
    return slot < 0 && !m_changed.contains(rowid) && !m_pending.contains(rowid);
}

std::optional<std::vector<qint64>> TrigramFilter::candidates(qsizetype max) const
{
    if (!m_queryActive)
        return std::nullopt;
    std::vector<qint64> out(m_changedCandidates.begin(), m_changedCandidates.end());
    if (qsizetype(out.size()) > max)
        return std::nullopt;
    for (size_t w = 0; w < m_candidates.size(); ++w) {
        quint64 word = m_candidates[w];
        while (word) {
            const size_t slot = w * 64 + size_t(std::countr_zero(word));
            word &= word - 1;
            if (qsizetype(out.size()) >= max)
                return std::nullopt;
            out.push_back(m_rowids[slot]);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

qsizetype TrigramFilter::memoryBytes() const
{
    size_t bytes = m_rowids.capacity() * sizeof(qint64)
        + m_slotByRowid.capacity() * sizeof(qint32) + m_farSlots.size() * 32
        + m_changed.size() * (sizeof(Changed) + 32) + m_pending.size() * 24
        + m_candidates.capacity() * 8 + m_changedCandidates.size() * 24;
    return qsizetype(bytes + buildBytes());
}

} // namespace Folivra::Core
