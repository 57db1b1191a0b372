#pragma once

#include "data/sqlite.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace Folivra::Test {

// Runs a query on a SQLite file held as bytes (a cloud copy); each row is the texts of its
// first `columns` columns joined by spaces.
inline QStringList rowsOfDbBytes(const QByteArray &dbBytes, const QString &sql, int columns)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copy.db"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(dbBytes);
    file.close();
    Core::Sqlite::Database db(path);
    Core::Sqlite::Statement st = db.prepare(sql);
    QStringList rows;
    while (st.step()) {
        QStringList texts;
        for (int c = 0; c < columns; ++c)
            texts.append(st.text(c));
        rows.append(texts.join(QLatin1Char(' ')));
    }
    return rows;
}

} // namespace Folivra::Test
