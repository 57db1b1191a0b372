#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <zip.h>

namespace Folivra::Test {

// One member of a hand-made archive: a file (Unix mode bits in mode), a directory (name ending
// in "/") or a link (mode 0120777, bytes = its target).
struct ZipMember
{
    QString name;
    QByteArray bytes;
    quint32 mode = 0100644;
};

// Writes the members, exactly as named, into a new zip file; false when libzip refuses.
inline bool makeZip(const QString &path, const QList<ZipMember> &members)
{
    QFile::remove(path);
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const ZipMember &m : members) {
        const QByteArray name = m.name.toUtf8();
        zip_int64_t index = -1;
        if (m.name.endsWith(QLatin1Char('/'))) {
            index = zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // libzip reads the buffer at zip_close; it keeps its own copy when told to free it.
            void *copy = malloc(size_t(m.bytes.size()) + 1);
            memcpy(copy, m.bytes.constData(), size_t(m.bytes.size()));
            zip_source_t *source = zip_source_buffer(archive, copy, zip_uint64_t(m.bytes.size()), 1);
            index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            if (index < 0)
                zip_source_free(source);
        }
        if (index < 0
            || zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, m.mode << 16) < 0) {
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}

} // namespace Folivra::Test
