#pragma once

#include <QString>

namespace Folivra::Core {

// Unpacks a zip archive into a folder, in-process. The archive comes from the network, so every
// entry is checked before anything is written: an absolute path, a ".." step or a link refuses
// the whole archive, and nothing ever lands outside the folder. Unix execute bits are kept.
// Throws Error.
void unpackZip(const QString &zipPath, const QString &folder);

} // namespace Folivra::Core
