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

// Speeds up the search index's LIKE scan without changing its result. For every row of
// note_index it keeps, in memory, a 4096-bit signature of the byte trigrams of title_lc and
// body_lc. A row whose signature lacks a trigram of the pattern's literal parts cannot match
// the pattern, so the SQL function folivra_trigram_maybe(rowid) lets the statement skip it
// before running LIKE; rows it lets through are still checked by LIKE itself.
//
// Why the answer is exact: LIKE compares Unicode code points, folding ASCII letters only. For
// valid UTF-8, a code-point substring is a byte substring, and ASCII folding never touches the
// bytes of other characters; so folding ASCII and hashing byte trigrams keeps every true match
// a candidate. Rows that are not valid UTF-8 get a full signature and are always candidates.
//
// The signatures live only in memory and are rebuilt from the table (never from note files);
// an update hook on the connection notes every changed row, and refresh() recomputes those.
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
    // literal run of three bytes, in which case the filter cannot help.
    static std::vector<quint16> requiredBits(QByteArrayView pattern);
    static Signature signatureOf(QByteArrayView title, QByteArrayView body);

    // Makes every row's signature current: a full build the first time, then only the rows
    // changed since. Throws Error on a database failure.
    void refresh();
    // A build in steps, so a large index does not hold up the event loop: beginBuild, then
    // buildBatch until it yields nothing (each builds up to `count` rows after the given rowid
    // and yields the last rowid it saw), then finishBuild.
    void beginBuild();
    std::optional<qint64> buildBatch(std::optional<qint64> afterRowid, int count);
    void finishBuild() { m_ready = true; }
    bool isReady() const { return m_ready; }

    // The bits folivra_trigram_maybe tests until the next call.
    void setQuery(std::vector<quint16> bits) { m_query = std::move(bits); }
    bool mayMatch(qint64 rowid) const;

    qsizetype size() const { return qsizetype(m_signatures.size()); }

private:
    static void onUpdate(void *self, int op, const char *dbName, const char *table, qint64 rowid);
    void recompute(qint64 rowid);

    sqlite3 *m_handle = nullptr;
    bool m_ready = false;
    std::unordered_map<qint64, Signature> m_signatures;
    std::unordered_set<qint64> m_changed;
    std::vector<quint16> m_query;
};

} // namespace Folivra::Core
