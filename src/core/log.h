#pragma once

#include <QString>

#include <functional>

namespace Folivra::Core::Log {

// Writes one diagnostic line to the program's debug output. There are no levels and no log file.
void line(const QString &text);

// Tests capture the lines; pass an empty function to restore the debug output.
using Sink = std::function<void(const QString &)>;
void setSink(Sink sink);

} // namespace Folivra::Core::Log
