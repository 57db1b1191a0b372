#pragma once

#include <QString>

namespace Folivra::Test {

// A tiny tmpfs mounted over a directory, to run the library on a disk that fills up. Mounting
// needs root (or the right capability); where the system refuses, isMounted() is false and the
// test skips, saying why.
class SmallDisk
{
public:
    SmallDisk(const QString &dir, qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool isMounted() const { return m_mounted; }
    const QString &whyNot() const { return m_whyNot; }
    // Takes every free byte with a file "filler" in the directory; free() gives them back.
    void fill();
    void free();

private:
    QString m_dir;
    bool m_mounted = false;
    QString m_whyNot;
};

} // namespace Folivra::Test
