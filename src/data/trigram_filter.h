#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <array>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct sqlite3;

namespace Folivra::Core {

namespace Sqlite {
class Database;
}

// Speeds up the search index's LIKE scan without changing its result. For every row of
// note_index it knows
//
// - which of 4096 hashed byte trigrams occur in title_lc and body_lc;
// - exactly which single bytes and byte pairs occur in them.
//
// A row that lacks a trigram, a pair or (for a one-letter run) a byte of the pattern's literal
// parts cannot match the pattern. The pairs make one- and two-letter queries, which have no
// trigram, as narrow as longer ones. The SQL function folivra_trigram_maybe(rowid) lets a
// statement skip the rows that cannot match before running LIKE; candidates() lists the rows
// that may, for a statement that reads only those. Rows let through are still checked by LIKE.
//
// Why the answer is exact: LIKE compares Unicode code points, folding ASCII letters only. For
// valid UTF-8, a code-point substring is a byte substring, and ASCII folding never touches the
// bytes of other characters; so folding ASCII and hashing byte trigrams keeps every true match
// a candidate. Rows that are not valid UTF-8 are always candidates.
//
// Where it lives: the facts are kept on disk, in a file of their own next to the index, as one
// row per trigram, byte or pair listing the rows that hold it (a list of row numbers, or a
// bitmap once that is smaller). A search reads only the few keys of its pattern, so the
// program holds almost nothing in memory between searches and a start reads nothing but the
// list of rows. The saved facts describe the index as it was when they were built; triggers on
// note_index record, in the index's own file and in the same transaction as the change, every
// row written or deleted since. Those rows are described in memory instead (a hashed signature
// of their trigrams, bytes and pairs, recomputed from the row), so the answer is exact whatever
// changed, in this run, in an earlier one or through another connection. The two files agree
// through a build id written to both; a build that was cut short leaves none, and until a build
// finishes the filter is not ready and the search runs the bare statement.
//
// One filter per connection: it owns the connection's update hook.
class TrigramFilter
{
public:
    static constexpr int kBits = 4096;
    // Bits of the signature of bytes and pairs kept for rows changed since the build.
    static constexpr int kGramBits = 1024;

    TrigramFilter();
    ~TrigramFilter();
    TrigramFilter(const TrigramFilter &) = delete;
    TrigramFilter &operator=(const TrigramFilter &) = delete;

    // `index` holds note_index: the filter registers folivra_trigram_maybe and the update hook
    // there, and adds its triggers and its two small tables. `store` is the filter's own file.
    // Loads the saved facts when they belong to the index as it is. Throws Error.
    void install(Sqlite::Database &index, std::shared_ptr<Sqlite::Database> store);

    // The bits a row must have to match a LIKE pattern (UTF-8); empty when the pattern has no
    // literal run of three bytes.
    static std::vector<quint16> requiredBits(QByteArrayView pattern);
    // The bytes (a run of one) and byte pairs (longer runs) a row must hold to match the
    // pattern, as keys: 0 … 255 a byte, 256 + (first << 8 | second) a pair; ASCII folded.
    // Empty when the pattern has no literal character at all.
    static std::vector<quint32> requiredGrams(QByteArrayView pattern);

    // What the filter knows of one row, worked out from its title_lc and body_lc (UTF-8) on
    // any thread: its trigram bits and the bytes and byte pairs it holds.
    struct RowFacts
    {
        // False when a column is not valid UTF-8: the row is then a candidate for every
        // pattern, and the rest means nothing.
        bool utf8 = true;
        std::array<quint64, kBits / 64> trigrams {};
        // Byte and pair keys (as requiredGrams gives them), each once, in no particular order.
        std::vector<quint32> grams;
    };
    // Fills `into`, reusing its storage.
    static void factsOf(QByteArrayView title, QByteArrayView body, RowFacts &into);

    // Saved facts that match the index are loaded: the filter may be used once the rows
    // changed since are recomputed (refresh).
    bool isReady() const { return m_ready; }
    // No saved facts, or so many rows changed since them that a new build pays.
    bool wantsBuild() const;
    // Rows another connection wrote: described as changed from now on, as the update hook has
    // this connection's own described.
    void markChangedElsewhere(const std::vector<qint64> &rowids);
    // Rows changed since the build whose description is not yet recomputed.
    qsizetype pendingRows() const { return qsizetype(m_pending.size()); }
    // Recomputes up to `max` pending rows from the table (all with -1). Throws Error.
    void refresh(qsizetype max = -1);

    // A build in steps, so a large index does not hold up the event loop: beginBuild, then
    // buildBatch until it yields nothing (each reads up to `count` rows after the given rowid
    // and yields the last rowid it saw), then saveBatch until it yields true (each writes up to
    // `count` keys; the last makes the filter ready). The filter is not ready meanwhile.
    // Throws Error; a build that failed or was left leaves the filter not ready.
    void beginBuild();
    std::optional<qint64> buildBatch(std::optional<qint64> afterRowid, int count);
    bool saveBatch(int count);
    bool isBuilding() const { return m_build != nullptr; }

    // buildBatch in three parts, so that the facts, most of a build's work, can be worked out
    // on other threads: readBatch reads the rows (copying their text), workOut works out their
    // facts on any thread, a range of rows per thread, and addBatch adds them to the build, in
    // the order read.
    struct RowsRead
    {
        std::vector<qint64> rowids;
        // The rows' title_lc and body_lc one after another; row i's title starts at
        // starts[2 * i], its body at starts[2 * i + 1], and it ends where the next begins.
        QByteArray text;
        std::vector<qsizetype> starts;
        std::vector<RowFacts> facts;

        size_t size() const { return rowids.size(); }
        void workOut(size_t from, size_t to);
    };
    // Yields the last rowid read, or nothing when no row is left.
    std::optional<qint64> readBatch(std::optional<qint64> afterRowid, int count, RowsRead &into);
    void addBatch(const RowsRead &rows);

    // Sets the pattern folivra_trigram_maybe and candidates() test until the next call. False
    // when the filter cannot narrow the pattern down (it has no literal character) or is not
    // ready. Call refresh() first: rows still pending are let through. Throws Error.
    bool setQuery(QByteArrayView pattern);
    bool mayMatch(qint64 rowid) const;
    // After setQuery(): the rowids that may match, ascending, or nothing when there are more
    // than `max` of them or rows are still pending.
    std::optional<std::vector<qint64>> candidates(qsizetype max) const;

    // Rows the saved facts describe.
    qsizetype size() const { return qsizetype(m_rowids.size()); }
    // Bytes held in memory, for the memory figures.
    qsizetype memoryBytes() const;

private:
    struct Build;
    // What is known of a row changed since the build.
    struct Changed
    {
        std::array<quint64, kBits / 64> trigrams {};
        std::array<quint64, kGramBits / 64> grams {};
    };

    static void onUpdate(void *self, int op, const char *dbName, const char *table, qint64 rowid);
    void markChanged(qint64 rowid);
    void load();
    void adopt(std::vector<qint64> rowids);
    void recompute(qint64 rowid);
    qint32 slotOf(qint64 rowid) const;
    // The row numbers holding `key`, as a bitmap over the saved slots (ANDed into `into`).
    void intersectKey(quint32 key, std::vector<quint64> &into);
    bool changedMayMatch(const Changed &row) const;
    qsizetype buildBytes() const;

    Sqlite::Database *m_index = nullptr;
    sqlite3 *m_handle = nullptr;
    std::shared_ptr<Sqlite::Database> m_store;
    bool m_ready = false;
    std::unique_ptr<Build> m_build;

    // The rows the saved facts describe, by slot (ascending rowids), and rowid → slot.
    std::vector<qint64> m_rowids;
    std::vector<qint32> m_slotByRowid;
    std::unordered_map<qint64, qint32> m_farSlots;

    // Rows changed since the build (as recorded in the index's file): those described, and
    // those still to recompute (a row may be in both, its description then outdated).
    std::unordered_map<qint64, Changed> m_changed;
    std::unordered_set<qint64> m_pending;

    // The current query: the saved rows that may match (by slot), and the changed ones.
    std::vector<quint16> m_queryBits;
    std::vector<quint32> m_queryGrams;
    bool m_queryActive = false;
    std::vector<quint64> m_candidates;
    std::unordered_set<qint64> m_changedCandidates;
};

} // namespace Folivra::Core
