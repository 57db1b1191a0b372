#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <array>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct sqlite3;

namespace Folivra::Core {

namespace Sqlite {
class Database;
}

// Speeds up the search index's LIKE scan without changing its result. It keeps, in memory, two
// things about every row of note_index:
//
// - a 4096-bit signature of the byte trigrams of title_lc and body_lc;
// - exactly which single bytes and byte pairs occur in them, as one list of rows per byte and
//   per pair (a bitmap once a list grows past a thirty-second of the rows, the cheaper of the two).
//
// A row that lacks a trigram, a pair or (for a one-letter run) a byte of the pattern's literal
// parts cannot match the pattern. The pairs make one- and two-letter queries, which have no
// trigram, as narrow as longer ones, and they stay exact in long notes whose signature is full.
// The SQL function folivra_trigram_maybe(rowid) lets a statement skip the rows that cannot
// match before running LIKE; candidates() lists the rows that may, for a statement that reads
// only those. Rows let through are still checked by LIKE itself.
//
// Why the answer is exact: LIKE compares Unicode code points, folding ASCII letters only. For
// valid UTF-8, a code-point substring is a byte substring, and ASCII folding never touches the
// bytes of other characters; so folding ASCII and hashing byte trigrams keeps every true match
// a candidate. Rows that are not valid UTF-8 are always candidates.
//
// The data lives only in memory and is rebuilt from the table (never from note files); an
// update hook on the connection notes every changed row, and refresh() recomputes the
// signatures of those. Their byte pairs are not taken out of the lists again: a row changed
// since the build is a candidate for every pair until the next build.
// One filter per connection: it owns the connection's update hook.
class TrigramFilter
{
public:
    static constexpr int kBits = 4096;
    using Signature = std::array<quint64, kBits / 64>;

    TrigramFilter() = default;
    ~TrigramFilter();
    TrigramFilter(const TrigramFilter &) = delete;
    TrigramFilter &operator=(const TrigramFilter &) = delete;

    // Registers folivra_trigram_maybe and the update hook on the connection.
    void install(Sqlite::Database &db);

    // The bits a row must have to match a LIKE pattern (UTF-8); empty when the pattern has no
    // literal run of three bytes.
    static std::vector<quint16> requiredBits(QByteArrayView pattern);
    // The bytes (a run of one) and byte pairs (longer runs) a row must hold to match the
    // pattern, as keys: 0 … 255 a byte, 256 + (first << 8 | second) a pair; ASCII folded.
    // Empty when the pattern has no literal character at all.
    static std::vector<quint32> requiredGrams(QByteArrayView pattern);
    static Signature signatureOf(QByteArrayView title, QByteArrayView body);

    // Makes every row current: a full build the first time, then only the rows changed since.
    // Throws Error on a database failure.
    void refresh();
    // A build in steps, so a large index does not hold up the event loop: beginBuild, then
    // buildBatch until it yields nothing (each builds up to `count` rows after the given rowid
    // and yields the last rowid it saw), then finishBuild.
    void beginBuild();
    std::optional<qint64> buildBatch(std::optional<qint64> afterRowid, int count);
    void finishBuild() { m_ready = true; }
    bool isReady() const { return m_ready; }

    // Sets the pattern folivra_trigram_maybe and candidates() test until the next call. False
    // when the filter cannot narrow the pattern down (it has no literal character).
    bool setQuery(QByteArrayView pattern);
    bool mayMatch(qint64 rowid) const;
    // After refresh() and setQuery(): the rowids that may match, ascending, or nothing when
    // there are more than `max` of them.
    std::optional<std::vector<qint64>> candidates(qsizetype max) const;

    qsizetype size() const { return qsizetype(m_rowids.size()); }
    // Bytes held, for the memory figures.
    qsizetype memoryBytes() const;

private:
    // The rows that hold one byte or one pair, by slot; ascending while a list.
    struct Postings
    {
        std::vector<quint32> rows;
        std::vector<quint64> bitmap; // used instead of rows once it is the smaller
    };

    // Rowids below this find their slot in a vector.
    static constexpr qint64 kMaxDirectRowid = qint64(1) << 22;
    static constexpr quint32 kGramKeys = 256 + 65536;

    static void onUpdate(void *self, int op, const char *dbName, const char *table, qint64 rowid);
    void recompute(qint64 rowid);
    // Fills the slot's signature; its bytes and pairs join the lists when the slot is new.
    void store(qint32 slot, QByteArrayView title, QByteArrayView body, bool newSlot);
    bool signatureHas(qint32 slot) const;
    qint32 slotOf(qint64 rowid) const;
    qint32 addSlot(qint64 rowid);
    void addGrams(quint32 slot, QByteArrayView title, QByteArrayView body);
    void collectGrams(QByteArrayView text);
    static void setBit(std::vector<quint64> &bits, quint32 slot);
    static bool testBit(const std::vector<quint64> &bits, quint32 slot);

    sqlite3 *m_handle = nullptr;
    bool m_ready = false;
    // Rows by slot: their rowids and signatures. Slots are never reused; a removed row keeps
    // its slot, which no statement reaches any more.
    std::vector<qint64> m_rowids;
    std::vector<Signature> m_signatures;
    // rowid → slot: a vector for the usual small rowids, a map for the rest.
    std::vector<qint32> m_slotByRowid;
    std::unordered_map<qint64, qint32> m_farSlots;
    std::unordered_map<quint32, Postings> m_grams;
    // Slots whose bytes and pairs the lists do not describe: not UTF-8, or changed since the
    // build. They pass the pair test.
    std::vector<quint64> m_anyGram;
    std::unordered_set<qint64> m_changed;
    size_t m_expectedRows = 0; // rows of the table when the build began

    // Scratch of the build: which keys the current row has, and their list.
    std::vector<quint64> m_seen;
    std::vector<quint32> m_seenKeys;

    // The current query.
    std::vector<quint16> m_queryBits;
    bool m_queryGrams = false;
    std::vector<quint64> m_gramCandidates; // by slot
};

} // namespace Folivra::Core
