/*
 * Mounts a tmpfs of the given byte size over a directory for the object's lifetime, or records in
 * m_whyNot why it could not (a refused mount, or a system other than Linux). fill() and free()
 * take and return that space through a single file named filler, and the destructor unmounts only
 * what the constructor mounted.
 */
#include "support/small_disk.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_LINUX
#include <sys/mount.h>
#endif

namespace Folivra::Test {

SmallDisk::SmallDisk(const QString &dir, qint64 bytes)
    : m_dir(dir)
{
    QDir().mkpath(dir);
#ifdef Q_OS_LINUX
    // The tmpfs size option takes a plain byte count; for example, bytes 65536 gives "size=65536".
    const QByteArray options = "size=" + QByteArray::number(bytes);
    if (::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, options.constData())
        == 0) {
        m_mounted = true;
    } else {
        // errno is read straight after the failed mount, so the message carries the system's own
        // reason.
        m_whyNot = QStringLiteral("cannot mount a tmpfs at %1 (%2); a full disk needs root here")
                       .arg(dir, QString::fromLocal8Bit(std::strerror(errno)));
    }
#else
    Q_UNUSED(bytes);
    m_whyNot = QStringLiteral("a small tmpfs needs Linux");
#endif
}

SmallDisk::~SmallDisk()
{
#ifdef Q_OS_LINUX
    // MNT_DETACH unmounts even while files on the tmpfs are still open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir).constData(), MNT_DETACH);
#endif
}

void SmallDisk::fill()
{
    QFile filler(m_dir + QStringLiteral("/filler"));
    // Unbuffered, so every write goes straight to the file system and a full disk shows up as a
    // short write count.
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return;
    const QByteArray block(4096, 'x');
    // Whole 4096-byte blocks go first, until one is not written in full; then single bytes, until
    // none fits.
    while (filler.write(block) == block.size()) {
    }
    // The last partial page as well.
    while (filler.write("x", 1) == 1) {
    }
}

void SmallDisk::free()
{
    QFile::remove(m_dir + QStringLiteral("/filler"));
}

} // namespace Folivra::Test
