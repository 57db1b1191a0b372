#pragma once

#include <QString>

#include <optional>

namespace Folivra::Core::SyncPaths {

// What the engine synchronises: files whose name ends in ".md" in any letter case.
bool isNoteFile(const QString &relPath);

// The trash and the history folder never travel, in either direction. A plain prefix test on the
// relative path, so ".trash-old" and ".history.md" at the top level stay home too.
bool isExcluded(const QString &relPath);

// True when the "/"-separated path names something strictly inside the library: not absolute,
// no drive letter, no back-slash, and no component that is empty, "." or "..". A cloud listing
// is outside input; anything failing this is never written, read or deleted locally.
bool isSafe(const QString &relPath);

// True when every component of the path fits the local file system's limit of 255 bytes
// (UTF-8) for one name.
bool fitsLocally(const QString &relPath);

// The absolute local path of a relative path, or nothing when the path is unsafe or one of its
// existing components below the root is a symbolic link (writing through it would leave the
// library).
std::optional<QString> localTarget(const QString &root, const QString &relPath);

// root + "/" + relPath, for paths the local scan found (already inside the library).
QString local(const QString &root, const QString &relPath);

} // namespace Folivra::Core::SyncPaths
