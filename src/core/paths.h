#pragma once

#include <QString>

namespace Folivra::Core::Paths {

// Joins two native path pieces with exactly one separator.
QString join(const QString &a, const QString &b);

// Creates the directory with all missing parents and yields dir joined with file. Throws Error
// when the directory cannot be created.
QString prepare(const QString &dir, const QString &fileName);

// A file time in milliseconds since the Unix epoch: microseconds rounded down.
qint64 modifiedMs(const QString &path);

} // namespace Folivra::Core::Paths
