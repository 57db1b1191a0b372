#pragma once

#include <QString>

namespace Folivra::Ui {

// A date, a time or a number with separators, kept in its own left-to-right order inside any
// line: in a right-to-left interface "2026-12-14 10:14" would otherwise show as
// "10:14 2026-12-14", its two runs of digits laid out from the right. The text is wrapped in a
// left-to-right isolate (U+2066 … U+2069), which shows nothing itself.
inline QString keepLeftToRight(const QString &text)
{
    return QChar(0x2066) + text + QChar(0x2069);
}

} // namespace Folivra::Ui
