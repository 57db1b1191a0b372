// Building the search prefilter's saved facts: reading every row of the index once and writing
// one row per key to the filter's file.

#include "data/trigram_filter.h"

#include "core/uuid.h"
#include "data/sqlite.h"
#include "data/trigram_filter_parts.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace Folivra::Core {

using namespace TrigramParts;

namespace {
constexpr int kBlock = 64;

void setSlot(std::vector<quint64> &bits, quint32 slot)
{
    const size_t word = slot >> 6;
    if (word >= bits.size())
        bits.resize(word + 1, 0);
    bits[word] |= quint64(1) << (slot & 63);
}
} // namespace

void TrigramFilter::factsOf(QByteArrayView title, QByteArrayView body, RowFacts &into)
{
    into.utf8 = true;
    into.trigrams.fill(0);
    into.grams.clear();
    // The pairs met so far in this row, one bit each; cleared again through the list.
    thread_local std::vector<quint64> seenPairs(65536 / 64, 0);
    quint64 *const seen = seenPairs.data();
    quint64 *const sig = into.trigrams.data();
    static const std::array<quint8, 256> fold = [] {
        std::array<quint8, 256> out {};
        for (int c = 0; c < 256; ++c)
            out[size_t(c)] = foldAscii(quint8(c));
        return out;
    }();
    quint8 high = 0;
    // One pass over each column: its pairs and trigrams. A pair or trigram never spans the two
    // columns, which no LIKE over one column could match.
    for (const QByteArrayView text : {title, body}) {
        const auto *p = reinterpret_cast<const quint8 *>(text.data());
        const qsizetype n = text.size();
        if (n == 0)
            continue;
        // The last three bytes read, folded, the newest in the lowest byte.
        quint32 window = fold[p[0]];
        high |= p[0];
        if (n == 1)
            into.grams.push_back(byteKey(quint8(window)));
        for (qsizetype i = 1; i < n; ++i) {
            high |= p[i];
            const quint32 c = fold[p[i]];
            const quint32 pair = ((window & 0xff) << 8) | c;
            const quint64 bit = quint64(1) << (pair & 63);
            if (!(seen[pair >> 6] & bit)) {
                seen[pair >> 6] |= bit;
                into.grams.push_back(pairKey(quint8(window), quint8(c)));
            }
            window = ((window << 8) | c) & 0xffffff;
            if (i >= 2)
                setBit(sig, bitOf(quint8(window >> 16), quint8(window >> 8), quint8(window)));
        }
    }
    // Every byte of a column of two or more is in one of its pairs: the bytes follow from them.
    std::array<quint64, 4> bytes {};
    for (const quint32 key : into.grams) {
        if (key < 256) {
            bytes[key >> 6] |= quint64(1) << (key & 63);
            continue;
        }
        const quint32 pair = key - 256;
        seen[pair >> 6] = 0;
        for (const quint32 byte : {pair >> 8, pair & 0xff})
            bytes[byte >> 6] |= quint64(1) << (byte & 63);
    }
    into.grams.erase(std::remove_if(into.grams.begin(), into.grams.end(),
                         [](quint32 key) { return key < 256; }),
        into.grams.end());
    for (quint32 w = 0; w < 4; ++w) {
        for (quint64 x = bytes[w]; x; x &= x - 1)
            into.grams.push_back(byteKey(quint8(w * 64 + quint32(std::countr_zero(x)))));
    }
    // Plain ASCII is UTF-8; only other text needs the full check.
    if ((high & 0x80) && (!title.isValidUtf8() || !body.isValidUtf8()))
        into.utf8 = false;
}

// The facts of the rows read so far, by key. Slots are given in the order the rows are read,
// which is ascending rowid.
struct TrigramFilter::Build
{
    // The slots holding one byte or pair: a list while that is smaller than a bitmap.
    struct Postings
    {
        std::vector<quint32> rows;
        std::vector<quint64> bitmap;
    };

    QString id;
    size_t expected = 0; // rows of the table when the build began
    std::vector<qint64> rowids;
    // One bitmap per trigram bit, grown a word per block of 64 rows; the block's rows' bits
    // are gathered first, so each bitmap is written once a block.
    std::vector<std::vector<quint64>> trigrams;
    std::array<Trigrams, kBlock> block {};
    std::vector<Postings> grams;
    std::vector<quint64> unknown;
    bool saving = false;
    quint32 nextKey = 0;

    void postGrams(const std::vector<quint32> &keys, quint32 slot)
    {
        // A list costs 4 bytes a row, a bitmap one bit for every row of the index.
        const size_t rows = std::max(expected, rowids.size());
        for (quint32 key : keys) {
            Postings &postings = grams[key];
            if (!postings.bitmap.empty()) {
                setSlot(postings.bitmap, slot);
                continue;
            }
            postings.rows.push_back(slot);
            if (postings.rows.size() >= 64 && postings.rows.size() * 32 > rows) {
                postings.bitmap.assign((rows + 63) / 64, 0);
                for (quint32 s : postings.rows)
                    setSlot(postings.bitmap, s);
                std::vector<quint32>().swap(postings.rows);
            }
        }
    }

    // Turns the first `count` rows of the block into one word of every trigram bitmap.
    void flushBlock(int count)
    {
        std::array<quint64, kBits> words {};
        for (int r = 0; r < count; ++r) {
            const Trigrams &sig = block[size_t(r)];
            for (size_t w = 0; w < sig.size(); ++w) {
                quint64 x = sig[w];
                while (x) {
                    words[w * 64 + size_t(std::countr_zero(x))] |= quint64(1) << r;
                    x &= x - 1;
                }
            }
        }
        for (size_t b = 0; b < size_t(kBits); ++b)
            trigrams[b].push_back(words[b]);
    }

    // Slots go in the order rows are added, which must be ascending rowid.
    void add(qint64 rowid, const RowFacts &row)
    {
        const auto slot = quint32(rowids.size());
        rowids.push_back(rowid);
        Trigrams &sig = block[slot % kBlock];
        if (!row.utf8) {
            sig.fill(~quint64(0));
            setSlot(unknown, slot);
        } else {
            sig = row.trigrams;
            postGrams(row.grams, slot);
        }
        if (slot % kBlock == kBlock - 1)
            flushBlock(kBlock);
    }

    qsizetype bytes() const
    {
        size_t total = rowids.capacity() * 8 + sizeof(block) + unknown.capacity() * 8
            + grams.capacity() * sizeof(Postings);
        for (const auto &t : trigrams)
            total += t.capacity() * 8;
        for (const auto &g : grams)
            total += g.rows.capacity() * 4 + g.bitmap.capacity() * 8;
        return qsizetype(total);
    }
};

// Here, where a build is a complete type.
TrigramFilter::TrigramFilter() = default;

TrigramFilter::~TrigramFilter()
{
    if (!m_handle)
        return;
    sqlite3_update_hook(m_handle, nullptr, nullptr);
    sqlite3_create_function_v2(
        m_handle, kFunctionName, 1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
}

qsizetype TrigramFilter::buildBytes() const
{
    return m_build ? m_build->bytes() : 0;
}

void TrigramFilter::beginBuild()
{
    // From here on the index's file records the changed rows anew, and names no build: one cut
    // short leaves nothing that would be taken for saved facts.
    m_ready = false;
    m_queryActive = false;
    {
        Sqlite::Transaction tx(*m_index);
        m_index->execScript(QStringLiteral("DELETE FROM filter_stale; "
                                           "INSERT OR REPLACE INTO filter_build (id, build) "
                                           "VALUES (1, NULL)"));
        tx.commit();
    }
    m_pending.clear();
    m_changed.clear();
    adopt({});
    std::vector<quint64>().swap(m_candidates);
    m_changedCandidates.clear();

    auto build = std::make_unique<Build>();
    build->id = uuidV4();
    RawStatement count(m_handle, "SELECT count(*) FROM note_index");
    build->expected
        = count.step() ? size_t(std::max<qint64>(0, sqlite3_column_int64(count.get(), 0))) : 0;
    build->rowids.reserve(build->expected);
    build->trigrams.resize(kBits);
    for (auto &t : build->trigrams)
        t.reserve((build->expected + kBlock - 1) / kBlock);
    build->grams.resize(kGramKeys);
    m_build = std::move(build);
}

std::optional<qint64> TrigramFilter::buildBatch(std::optional<qint64> afterRowid, int count)
{
    RowsRead rows;
    const std::optional<qint64> last = readBatch(afterRowid, count, rows);
    rows.workOut(0, rows.size());
    addBatch(rows);
    return last;
}

std::optional<qint64> TrigramFilter::readBatch(
    std::optional<qint64> afterRowid, int count, RowsRead &into)
{
    into = {};
    RawStatement st(m_handle,
        "SELECT rowid, title_lc, body_lc FROM note_index "
        "WHERE rowid > ? ORDER BY rowid LIMIT ?");
    sqlite3_bind_int64(st.get(), 1, afterRowid.value_or(std::numeric_limits<qint64>::min()));
    sqlite3_bind_int(st.get(), 2, count);
    while (st.step()) {
        into.rowids.push_back(sqlite3_column_int64(st.get(), 0));
        for (int col : {1, 2}) {
            into.starts.push_back(into.text.size());
            into.text.append(columnView(st.get(), col));
        }
    }
    into.starts.push_back(into.text.size());
    into.facts.resize(into.rowids.size());
    if (into.rowids.empty())
        return std::nullopt;
    return into.rowids.back();
}

void TrigramFilter::RowsRead::workOut(size_t from, size_t to)
{
    const auto column = [this](size_t at) {
        return QByteArrayView(text).sliced(starts[at], starts[at + 1] - starts[at]);
    };
    for (size_t i = from; i < to; ++i)
        factsOf(column(2 * i), column(2 * i + 1), facts[i]);
}

void TrigramFilter::addBatch(const RowsRead &rows)
{
    for (size_t i = 0; i < rows.size(); ++i)
        m_build->add(rows.rowids[i], rows.facts[i]);
}

bool TrigramFilter::saveBatch(int count)
{
    Build &b = *m_build;
    const size_t rows = b.rowids.size();
    if (!b.saving) {
        if (rows % kBlock)
            b.flushBlock(int(rows % kBlock));
        Sqlite::Transaction tx(*m_store);
        m_store->execScript(QStringLiteral("DELETE FROM filter_meta; DELETE FROM filter_keys"));
        tx.commit();
        b.saving = true;
    }

    Sqlite::Transaction tx(*m_store);
    RawStatement insert(
        m_store->handle(), "INSERT INTO filter_keys (key, bitmap, data) VALUES (?, ?, ?)");
    auto write = [&](quint32 key, bool bitmap, const void *data, size_t bytes) {
        sqlite3_bind_int64(insert.get(), 1, key);
        sqlite3_bind_int(insert.get(), 2, bitmap ? 1 : 0);
        sqlite3_bind_blob64(insert.get(), 3, data, sqlite3_uint64(bytes), SQLITE_STATIC);
        insert.exec();
    };
    std::vector<quint32> listed;
    int written = 0;
    while (b.nextKey < kKeys && written < count) {
        const quint32 key = b.nextKey++;
        if (key < kGramKeys) {
            Build::Postings &p = b.grams[key];
            if (!p.bitmap.empty())
                write(key, true, p.bitmap.data(), p.bitmap.size() * 8);
            else if (!p.rows.empty())
                write(key, false, p.rows.data(), p.rows.size() * 4);
            else
                continue;
            std::vector<quint32>().swap(p.rows);
            std::vector<quint64>().swap(p.bitmap);
        } else if (key < kUnknownBytesKey) {
            std::vector<quint64> &bits = b.trigrams[key - kTrigramKeys];
            size_t set = 0;
            for (quint64 w : bits)
                set += size_t(std::popcount(w));
            if (set == 0)
                continue;
            if (set * 32 < rows) {
                listed.clear();
                for (size_t w = 0; w < bits.size(); ++w) {
                    for (quint64 x = bits[w]; x; x &= x - 1)
                        listed.push_back(quint32(w * 64 + size_t(std::countr_zero(x))));
                }
                write(key, false, listed.data(), listed.size() * 4);
            } else {
                write(key, true, bits.data(), bits.size() * 8);
            }
            std::vector<quint64>().swap(bits);
        } else {
            if (b.unknown.empty())
                continue;
            write(key, true, b.unknown.data(), b.unknown.size() * 8);
        }
        ++written;
    }
    if (b.nextKey < kKeys) {
        tx.commit();
        return false;
    }
    {
        RawStatement meta(
            m_store->handle(), "INSERT INTO filter_meta (id, build, rowids) VALUES (1, ?, ?)");
        const QByteArray id = b.id.toUtf8();
        sqlite3_bind_text(meta.get(), 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        // An empty index still saves a list: a blob of no bytes, not NULL.
        if (rows == 0)
            sqlite3_bind_zeroblob(meta.get(), 2, 0);
        else
            sqlite3_bind_blob64(meta.get(), 2, b.rowids.data(), sqlite3_uint64(rows * 8), SQLITE_STATIC);
        meta.exec();
    }
    tx.commit();
    // Only now does the index's file name the build: the saved facts are whole.
    m_index->run(QStringLiteral("INSERT OR REPLACE INTO filter_build (id, build) VALUES (1, ?)"),
        b.id);
    adopt(std::move(b.rowids));
    m_build.reset();
    m_ready = true;
    return true;
}

} // namespace Folivra::Core
