#pragma once

// What the search prefilter's two source files share: the keys it stores, how a text becomes
// them, and a statement over the raw connection. Only trigram_filter*.cpp include this.

#include "core/error.h"
#include "data/trigram_filter.h"

#include <QByteArrayView>
#include <QString>

#include <sqlite3.h>

namespace Folivra::Core::TrigramParts {

inline constexpr const char *kFunctionName = "folivra_trigram_maybe";

// Keys of the filter's file: 0 … 255 a byte, 256 … 65791 a byte pair, then the 4096 trigram
// bits, then the rows whose bytes are unknown (not UTF-8).
inline constexpr quint32 kGramKeys = 256 + 65536;
inline constexpr quint32 kTrigramKeys = kGramKeys;
inline constexpr quint32 kUnknownBytesKey = kTrigramKeys + TrigramFilter::kBits;
inline constexpr quint32 kKeys = kUnknownBytesKey + 1;

// Rowids below this find their slot in a vector; the rest in a map.
inline constexpr qint64 kMaxDirectRowid = qint64(1) << 22;

using Trigrams = std::array<quint64, TrigramFilter::kBits / 64>;
using GramBits = std::array<quint64, TrigramFilter::kGramBits / 64>;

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

// The bit of a byte or pair key in the hashed signature of a changed row.
inline quint32 gramBit(quint32 key)
{
    return (key * 2654435761u) >> (32 - 10); // 0 … 1023
}
static_assert(TrigramFilter::kGramBits == 1 << 10);

inline void setBit(quint64 *bits, quint32 bit)
{
    bits[bit >> 6] |= quint64(1) << (bit & 63);
}

// The trigram bits and hashed byte and pair bits of a row; every bit for text that is not
// UTF-8.
inline void describe(QByteArrayView title, QByteArrayView body, Trigrams &trigrams, GramBits &grams)
{
    thread_local TrigramFilter::RowFacts facts;
    TrigramFilter::factsOf(title, body, facts);
    if (!facts.utf8) {
        trigrams.fill(~quint64(0));
        grams.fill(~quint64(0));
        return;
    }
    trigrams = facts.trigrams;
    for (const quint32 key : facts.grams)
        setBit(grams.data(), gramBit(key));
}

inline QByteArrayView columnView(sqlite3_stmt *st, int col)
{
    const auto *data = static_cast<const char *>(sqlite3_column_blob(st, col));
    return QByteArrayView(data, sqlite3_column_bytes(st, col));
}

// A prepared statement over the raw handle: the filter reads the stored bytes in place.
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
    // Runs a statement that yields no rows.
    void exec()
    {
        while (step()) { }
        sqlite3_reset(m_st);
    }

private:
    sqlite3_stmt *m_st = nullptr;
};

} // namespace Folivra::Core::TrigramParts
