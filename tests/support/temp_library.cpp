/*
 * m_tmp is declared before m_dirs and m_db, so the temporary folder exists before the directories
 * and the database are built on its path.
 */
#include "support/temp_library.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Folivra::Test {

TempLibrary::TempLibrary()
    : m_dirs(Core::Directories::under(m_tmp.path()))
    , m_db(std::make_unique<Core::AppDb>(m_dirs))
{
}

QString TempLibrary::root()
{
    m_db->open();
    return *m_db->libraryRoot();
}

QString TempLibrary::writeFile(const QString &relative, const QByteArray &bytes)
{
    const QString p = path(relative);
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    // qFatal stops the whole run rather than letting a test go on without its file.
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(p));
    f.write(bytes);
    return p;
}

QByteArray TempLibrary::readFile(const QString &absolutePath)
{
    QFile f(absolutePath);
    // A missing or unreadable file yields empty bytes, the same as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace Folivra::Test
