/*
 * Builds a zip archive from files on disk through libzip. write opens the archive truncated and
 * adds one file source per entry, then stamps each entry with its file's modification time and
 * Unix mode. The files themselves are read and compressed only by zip_close. Any failed step
 * discards the archive, removes the file at zipPath and throws Error.
 */
#include "share/note_zip.h"

#include "core/error.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

namespace Folivra::Core::NoteZip {

namespace {

// The Unix mode a zip entry records in the high half of its external attributes: a regular
// file with the file's permission bits.
zip_uint32_t unixMode(QFileDevice::Permissions p)
{
    // 0100000 is the regular-file type in the Unix mode encoding, and the loop ORs permission bits
    // into it: owner read and write give 0100600.
    zip_uint32_t mode = 0100000;
    const struct
    {
        QFileDevice::Permission flag;
        zip_uint32_t bit;
    } bits[] = {
        {QFileDevice::ReadOwner, 0400}, {QFileDevice::WriteOwner, 0200},
        {QFileDevice::ExeOwner, 0100}, {QFileDevice::ReadGroup, 040},
        {QFileDevice::WriteGroup, 020}, {QFileDevice::ExeGroup, 010},
        {QFileDevice::ReadOther, 04}, {QFileDevice::WriteOther, 02}, {QFileDevice::ExeOther, 01},
    };
    for (const auto &b : bits) {
        if (p.testFlag(b.flag))
            mode |= b.bit;
    }
    return mode;
}

QString openError(int code)
{
    zip_error_t error;
    // An open failure has no archive to ask, so the code alone is turned into libzip's message;
    // the text is copied before the error struct is finalised.
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

} // namespace

void write(const QString &zipPath, const QList<Entry> &entries)
{
    int code = 0;
    zip_t *archive
        = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive)
        throw Error(QStringLiteral("Cannot create %1: %2").arg(zipPath, openError(code)));
    // The message is read before zip_discard, because it belongs to the archive. Discarding drops
    // every queued entry.
    const auto fail = [&] {
        const QString text = QString::fromLocal8Bit(zip_strerror(archive));
        zip_discard(archive);
        QFile::remove(zipPath);
        throw Error(QStringLiteral("Cannot write %1: %2").arg(zipPath, text));
    };

    for (const Entry &entry : entries) {
        const QFileInfo info(entry.path);
        // The file is read when the archive is closed; -1 takes it to its end.
        zip_source_t *source
            = zip_source_file(archive, QFile::encodeName(entry.path).constData(), 0, -1);
        if (!source)
            fail();
        const zip_int64_t index = zip_file_add(
            archive, entry.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            // zip_file_add takes ownership of the source only when it succeeds, so a failed add
            // frees it here.
            zip_source_free(source);
            fail();
        }
        const time_t mtime = time_t(info.lastModified().toSecsSinceEpoch());
        // Shifting by 16 fills the high half: mode 0100644 becomes 0x81A40000.
        if (zip_file_set_mtime(archive, zip_uint64_t(index), mtime, 0) < 0
            || zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                   unixMode(info.permissions()) << 16)
                < 0)
            fail();
    }
    if (zip_close(archive) < 0)
        fail();
}

} // namespace Folivra::Core::NoteZip
