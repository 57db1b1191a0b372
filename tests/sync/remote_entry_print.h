#pragma once

#include "cloud/cloud_storage.h"
#include "support/qt_print.h"

#include <ostream>

namespace Folivra::Core {

// GoogleTest shows listing entries as text.
inline void PrintTo(const RemoteEntry &entry, std::ostream *os)
{
    *os << '{' << entry.path.toStdString() << (entry.isDir ? " dir" : " file") << ' '
        << (entry.modifiedMs ? std::to_string(*entry.modifiedMs) : std::string("no time")) << '}';
}

} // namespace Folivra::Core
