#pragma once

#include "data/db.h"
#include "platform/directories.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <memory>

namespace Folivra::Test {

// A private set of directories in a temporary folder with an AppDb over them. Nothing here
// touches the real user's documents.
class TempLibrary
{
public:
    TempLibrary();

    const Core::Directories &dirs() const { return m_dirs; }
    Core::AppDb &db() { return *m_db; }
    // The library root; opens the database on first use.
    QString root();
    QString path(const QString &relative) { return root() + QLatin1Char('/') + relative; }

    // Writes a file below the library root, creating folders; yields its absolute path.
    QString writeFile(const QString &relative, const QByteArray &bytes);
    static QByteArray readFile(const QString &absolutePath);

private:
    QTemporaryDir m_tmp;
    Core::Directories m_dirs;
    std::unique_ptr<Core::AppDb> m_db;
};

} // namespace Folivra::Test
