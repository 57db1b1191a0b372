#pragma once

// A table keyed by byte strings (paths, ids) for walks over tens of thousands of them: the keys
// live in a few large blocks and the table is one flat array, so filling and probing it costs no
// allocation per key and few cache misses. Made for the start-up's comparison of the notes
// table with the disk; not a general container.

#include <QByteArrayView>
#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace Folivra::Core {

// Keeps copies of byte strings; the views it hands out live as long as it does.
class ByteArena
{
public:
    QByteArrayView keep(QByteArrayView bytes)
    {
        if (m_blocks.empty() || m_used + bytes.size() > m_blockSize) {
            m_blockSize = std::max(kBlockSize, bytes.size());
            m_blocks.emplace_back(new char[size_t(m_blockSize)]);
            m_used = 0;
        }
        char *at = m_blocks.back().get() + m_used;
        if (!bytes.isEmpty())
            std::memcpy(at, bytes.data(), size_t(bytes.size()));
        m_used += bytes.size();
        return {at, bytes.size()};
    }

private:
    static constexpr qsizetype kBlockSize = 256 * 1024;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    qsizetype m_used = 0;
    qsizetype m_blockSize = 0;
};

// Values by key, each key copied once into the table's own arena. Entries keep the order they
// were first inserted in.
template<typename Value>
class ByteKeyTable
{
public:
    using Entry = std::pair<QByteArrayView, Value>;

    void reserve(qsizetype count)
    {
        m_entries.reserve(size_t(count));
        if (count * 2 > qsizetype(m_slots.size()))
            rehash(count * 2);
    }

    Value *find(QByteArrayView key)
    {
        if (m_slots.empty())
            return nullptr;
        const quint64 h = hash(key);
        const quint64 tag = h & kTagMask;
        for (size_t i = size_t(h) & m_mask;; i = (i + 1) & m_mask) {
            const quint64 slot = m_slots[i];
            if (slot == 0)
                return nullptr;
            if ((slot & kTagMask) == tag) {
                Entry &e = m_entries[size_t(slot & kIndexMask) - 1];
                if (e.first == key)
                    return &e.second;
            }
        }
    }
    const Value *find(QByteArrayView key) const
    {
        return const_cast<ByteKeyTable *>(this)->find(key);
    }
    bool contains(QByteArrayView key) const { return find(key) != nullptr; }

    // Sets the key's value, adding the key when it is new.
    Value &insert(QByteArrayView key, Value value)
    {
        if (Value *found = find(key)) {
            *found = std::move(value);
            return *found;
        }
        if ((qsizetype(m_entries.size()) + 1) * 2 > qsizetype(m_slots.size()))
            rehash(std::max<qsizetype>(64, qsizetype(m_slots.size()) * 2));
        m_entries.emplace_back(m_keys.keep(key), std::move(value));
        place(hash(key), m_entries.size());
        return m_entries.back().second;
    }

    std::vector<Entry> &entries() { return m_entries; }
    const std::vector<Entry> &entries() const { return m_entries; }
    qsizetype size() const { return qsizetype(m_entries.size()); }

    // Eight bytes at a time, mixed by multiplication: quick on long paths that share their
    // beginnings, and well spread in the low bits the slots are picked by.
    static quint64 hash(QByteArrayView key)
    {
        quint64 h = 0x9E3779B97F4A7C15ull ^ quint64(key.size());
        const char *p = key.data();
        qsizetype n = key.size();
        for (; n >= 8; p += 8, n -= 8) {
            quint64 w;
            std::memcpy(&w, p, 8);
            h = (h ^ w) * 0xFF51AFD7ED558CCDull;
            h ^= h >> 32;
        }
        quint64 w = 0;
        if (n > 0)
            std::memcpy(&w, p, size_t(n));
        h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
        return h ^ (h >> 29);
    }

private:
    // A slot holds the key's hash in its high 32 bits and its entry's number (from 1) in the
    // low ones; 0 is empty.
    static constexpr quint64 kTagMask = 0xFFFFFFFF00000000ull;
    static constexpr quint64 kIndexMask = 0x00000000FFFFFFFFull;

    void place(quint64 h, size_t number)
    {
        size_t i = size_t(h) & m_mask;
        while (m_slots[i] != 0)
            i = (i + 1) & m_mask;
        m_slots[i] = (h & kTagMask) | quint64(number);
    }

    void rehash(qsizetype atLeast)
    {
        size_t size = 64;
        while (qsizetype(size) < atLeast)
            size *= 2;
        m_slots.assign(size, 0);
        m_mask = size - 1;
        for (size_t n = 0; n < m_entries.size(); ++n)
            place(hash(m_entries[n].first), n + 1);
    }

    ByteArena m_keys;
    std::vector<Entry> m_entries;
    std::vector<quint64> m_slots;
    size_t m_mask = 0;
};

} // namespace Folivra::Core
