#include "data/trigram_filter.h"

#include "core/error.h"
#include "data/sqlite.h"

#include <algorithm>
#include <bit>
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

inline quint32 byteKey(quint8 c)
{
    return c;
}

inline quint32 pairKey(quint8 a, quint8 b)
{
    return 256 + ((quint32(a) << 8) | b);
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

void TrigramFilter::setBit(std::vector<quint64> &bits, quint32 slot)
{
    const size_t word = slot >> 6;
    if (word >= bits.size())
        bits.resize(word + 1, 0);
    bits[word] |= quint64(1) << (slot & 63);
}

bool TrigramFilter::testBit(const std::vector<quint64> &bits, quint32 slot)
{
    const size_t word = slot >> 6;
    return word < bits.size() && ((bits[word] >> (slot & 63)) & 1);
}

qint32 TrigramFilter::slotOf(qint64 rowid) const
{
    if (rowid >= 0 && rowid < qint64(m_slotByRowid.size()))
        return m_slotByRowid[size_t(rowid)];
    const auto it = m_farSlots.find(rowid);
    return it == m_farSlots.end() ? -1 : it->second;
}

qint32 TrigramFilter::addSlot(qint64 rowid)
{
    const auto slot = qint32(m_rowids.size());
    m_rowids.push_back(rowid);
    m_signatures.emplace_back();
    if (rowid >= 0 && rowid < kMaxDirectRowid) {
        if (rowid >= qint64(m_slotByRowid.size()))
            m_slotByRowid.resize(size_t(rowid) + 1, -1);
        m_slotByRowid[size_t(rowid)] = slot;
    } else {
        m_farSlots[rowid] = slot;
    }
    return slot;
}

void TrigramFilter::collectGrams(QByteArrayView text)
{
    const auto *p = reinterpret_cast<const quint8 *>(text.data());
    auto see = [this](quint32 key) {
        quint64 &word = m_seen[key >> 6];
        const quint64 bit = quint64(1) << (key & 63);
        if (word & bit)
            return;
        word |= bit;
        m_seenKeys.push_back(key);
    };
    quint8 prev = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const quint8 c = foldAscii(p[i]);
        see(byteKey(c));
        if (i > 0)
            see(pairKey(prev, c));
        prev = c;
    }
}

void TrigramFilter::addGrams(quint32 slot, QByteArrayView title, QByteArrayView body)
{
    if (m_seen.empty())
        m_seen.assign((kGramKeys + 63) / 64, 0);
    // Title and body apart: a pair across the two is in neither column.
    collectGrams(title);
    collectGrams(body);
    // A list costs 4 bytes a row, a bitmap one bit for every row of the index.
    const size_t rows = std::max<size_t>(m_expectedRows, m_rowids.size());
    for (quint32 key : m_seenKeys) {
        m_seen[key >> 6] = 0;
        Postings &postings = m_grams[key];
        if (!postings.bitmap.empty()) {
            setBit(postings.bitmap, slot);
            continue;
        }
        postings.rows.push_back(slot);
        if (postings.rows.size() >= 64 && postings.rows.size() * 32 > rows) {
            postings.bitmap.assign((rows + 63) / 64, 0);
            for (quint32 s : postings.rows)
                setBit(postings.bitmap, s);
            std::vector<quint32>().swap(postings.rows);
        }
    }
    m_seenKeys.clear();
}

void TrigramFilter::store(qint32 slot, QByteArrayView title, QByteArrayView body, bool newSlot)
{
    if (!title.isValidUtf8() || !body.isValidUtf8()) {
        m_signatures[size_t(slot)].fill(~quint64(0));
        setBit(m_anyGram, quint32(slot));
        return;
    }
    Signature &sig = m_signatures[size_t(slot)];
    sig.fill(0);
    addTrigrams(sig, title);
    addTrigrams(sig, body);
    // A new slot is the largest so far, so its keys can join the lists in order; the lists of
    // an older one may name bytes it no longer has and lack new ones.
    if (newSlot)
        addGrams(quint32(slot), title, body);
    else
        setBit(m_anyGram, quint32(slot));
}

bool TrigramFilter::setQuery(QByteArrayView pattern)
{
    m_queryBits = requiredBits(pattern);
    const std::vector<quint32> keys = requiredGrams(pattern);
    m_queryGrams = !keys.empty();
    if (!m_queryGrams)
        return false;
    const size_t words = (m_rowids.size() + 63) / 64;
    m_gramCandidates.assign(words, ~quint64(0));
    std::vector<quint64> listed;
    for (quint32 key : keys) {
        const auto it = m_grams.find(key);
        if (it == m_grams.end()) {
            std::fill(m_gramCandidates.begin(), m_gramCandidates.end(), 0);
            break;
        }
        const Postings &postings = it->second;
        const std::vector<quint64> *bits = &postings.bitmap;
        if (postings.bitmap.empty()) {
            listed.assign(words, 0);
            for (quint32 s : postings.rows)
                setBit(listed, s);
            bits = &listed;
        }
        for (size_t w = 0; w < words; ++w)
            m_gramCandidates[w] &= w < bits->size() ? (*bits)[w] : 0;
    }
    for (size_t w = 0; w < words && w < m_anyGram.size(); ++w)
        m_gramCandidates[w] |= m_anyGram[w];
    return true;
}

bool TrigramFilter::signatureHas(qint32 slot) const
{
    const Signature &sig = m_signatures[size_t(slot)];
    return std::all_of(m_queryBits.begin(), m_queryBits.end(),
        [&](quint16 bit) { return (sig[bit >> 6] >> (bit & 63)) & 1; });
}

bool TrigramFilter::mayMatch(qint64 rowid) const
{
    const qint32 slot = slotOf(rowid);
    if (slot < 0)
        return true;
    // A slot newer than the query passes the pair test.
    if (m_queryGrams && size_t(slot) < m_gramCandidates.size() * 64
        && !testBit(m_gramCandidates, quint32(slot)))
        return false;
    return signatureHas(slot);
}

std::optional<std::vector<qint64>> TrigramFilter::candidates(qsizetype max) const
{
    // Without a pair test every row would be listed; and rows the filter has not seen are
    // unknown to it.
    if (!m_ready || !m_queryGrams || !m_changed.empty()
        || m_gramCandidates.size() * 64 < m_rowids.size())
        return std::nullopt;
    std::vector<qint64> out;
    for (size_t w = 0; w < m_gramCandidates.size(); ++w) {
        quint64 word = m_gramCandidates[w];
        while (word) {
            const auto slot = qint32(w * 64 + size_t(std::countr_zero(word)));
            word &= word - 1;
            if (size_t(slot) >= m_rowids.size() || !signatureHas(slot))
                continue;
            if (qsizetype(out.size()) >= max)
                return std::nullopt;
            out.push_back(m_rowids[size_t(slot)]);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

void TrigramFilter::beginBuild()
{
    // Rows that are gone by now would otherwise keep their old data.
    m_ready = false;
    std::vector<qint64>().swap(m_rowids);
    std::vector<Signature>().swap(m_signatures);
    std::vector<qint32>().swap(m_slotByRowid);
    std::unordered_map<qint64, qint32>().swap(m_farSlots);
    std::unordered_map<quint32, Postings>().swap(m_grams);
    std::vector<quint64>().swap(m_anyGram);
    std::vector<quint64>().swap(m_gramCandidates);
    m_changed.clear();
    m_queryGrams = false;
    RawStatement count(m_handle, "SELECT count(*) FROM note_index");
    m_expectedRows = count.step() ? size_t(std::max<qint64>(0, sqlite3_column_int64(count.get(), 0))) : 0;
    m_rowids.reserve(m_expectedRows);
    m_signatures.reserve(m_expectedRows);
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
        const QByteArrayView title = columnView(st.get(), 1);
        const QByteArrayView body = columnView(st.get(), 2);
        // Ascending rowids after a clear start: a row read here is new to the filter.
        const qint32 slot = slotOf(rowid);
        if (slot >= 0)
            store(slot, title, body, false);
        else
            store(addSlot(rowid), title, body, true);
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
    qint32 slot = slotOf(rowid);
    if (!st.step()) {
        // Gone: no statement reaches the row any more; an empty signature keeps it out of the
        // lists of candidates of any query with a trigram.
        if (slot >= 0)
            m_signatures[size_t(slot)].fill(0);
        return;
    }
    const bool newSlot = slot < 0;
    if (newSlot)
        slot = addSlot(rowid);
    store(slot, columnView(st.get(), 0), columnView(st.get(), 1), newSlot);
}

void TrigramFilter::refresh()
{
    // After many changes (a library registered since the build) one pass over the table costs
    // far less than a look-up per row.
    const size_t rebuildAt = std::max<size_t>(4096, m_rowids.size() / 4);
    if (!m_ready || m_changed.size() > rebuildAt) {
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

qsizetype TrigramFilter::memoryBytes() const
{
    size_t bytes = m_rowids.capacity() * sizeof(qint64)
        + m_signatures.capacity() * sizeof(Signature) + m_slotByRowid.capacity() * sizeof(qint32)
        + m_farSlots.size() * 32 + m_anyGram.capacity() * 8 + m_gramCandidates.capacity() * 8
        + m_changed.size() * 24 + m_seen.capacity() * 8;
    for (const auto &[key, postings] : m_grams)
        bytes += 48 + postings.rows.capacity() * 4 + postings.bitmap.capacity() * 8;
    return qsizetype(bytes);
}

} // namespace Folivra::Core
