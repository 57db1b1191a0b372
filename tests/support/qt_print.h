#pragma once

#include <QString>

#include <ostream>

// GoogleTest shows QString values (also inside lists and optionals) as readable text instead of
// raw bytes.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
