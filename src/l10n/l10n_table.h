#pragma once

#include "l10n/app_l10n.h"

#include <QString>

#include <array>
#include <cstddef>

namespace Folivra::Core {

// The texts of one language, indexed by key. Built at compile time from a list of (key, text)
// entries in any order: a key given twice or left out fails the build, so no catalogue can ship
// with a hole or with two texts fighting over one key.
class L10nTable
{
public:
    struct Entry
    {
        AppL10n::Text key;
        const char16_t *text;
    };

    template <std::size_t N>
    static consteval L10nTable build(const Entry (&entries)[N])
    {
        L10nTable table;
        for (const Entry &e : entries) {
            const auto i = static_cast<std::size_t>(e.key);
            if (i >= kCount || table.m_texts[i] != nullptr)
                throw "a catalogue gives a key twice";
            table.m_texts[i] = e.text;
        }
        for (const char16_t *text : table.m_texts) {
            if (text == nullptr)
                throw "a catalogue leaves a key out";
        }
        return table;
    }

    QString text(AppL10n::Text key) const
    {
        return QString::fromUtf16(m_texts[static_cast<std::size_t>(key)]);
    }

private:
    static constexpr std::size_t kCount = static_cast<std::size_t>(AppL10n::Text::Count);
    std::array<const char16_t *, kCount> m_texts {};
};

} // namespace Folivra::Core
