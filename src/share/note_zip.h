#pragma once

#include <QList>
#include <QString>

namespace Folivra::Core::NoteZip {

struct Entry
{
    QString path; // the file on disk
    QString name; // its name inside the archive
};

// Writes a zip archive at zipPath (replacing any file there) holding the files in the given
// order, each keeping its modification time (whole seconds) and permission bits. Throws Error.
void write(const QString &zipPath, const QList<Entry> &entries);

} // namespace Folivra::Core::NoteZip
