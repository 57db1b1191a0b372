#pragma once

#include <QString>

namespace Folivra::Core {

// A random UUID version 4: 36 lower-case hexadecimal characters with hyphens.
QString uuidV4();

} // namespace Folivra::Core
