#include "data/tags_repo.h"

#include "core/uuid.h"
#include "data/db.h"
#include "data/sqlite.h"

#include <QRegularExpression>

namespace Folivra::Core {

TagsRepo::TagsRepo(AppDb &db)
    : m_db(db)
{
}

QStringList TagsRepo::parseTags(const QString &text)
{
    // The look-behind names ASCII word characters explicitly: "\w" would be Unicode-aware here.
    // One pattern per thread: a registration parses the notes it reads on a thread of its own.
    thread_local const QRegularExpression pattern(
        QStringLiteral("(?<![A-Za-z0-9_/])#([\\p{L}\\p{N}_-]+)"));
    QStringList out;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QString name = it.next().captured(1).toLower();
        if (!out.contains(name))
            out.append(name);
    }
    return out;
}

void TagsRepo::replaceForNote(const QString &noteId, const QStringList &names)
{
    auto &db = m_db.open();
    Sqlite::Transaction tx(db);
    db.run(QStringLiteral("DELETE FROM note_tags WHERE note_id = ?"), noteId);
    for (const QString &name : names) {
        db.run(QStringLiteral("INSERT OR IGNORE INTO note_tags (note_id, tag_id) VALUES (?, ?)"),
               noteId, tagId(name));
    }
    tx.commit();
}

QString TagsRepo::tagId(const QString &name)
{
    auto &db = m_db.open();
    auto &find = db.cached(QStringLiteral("SELECT id FROM tags WHERE name = ? LIMIT 1"));
    find.bind(1, name);
    if (find.step()) {
        QString id = find.text(0);
        find.reset();
        return id;
    }
    const QString id = uuidV4();
    db.run(QStringLiteral("INSERT INTO tags (id, name) VALUES (?, ?)"), id, name);
    return id;
}

void TagsRepo::Linker::link(const QString &noteId, const QStringList &names)
{
    // One link per statement: a statement of several rows keeps a journal of its own of every
    // page it changes (in case one of its rows fails a foreign key), which costs far more than
    // the statements it saves.
    auto &db = m_repo.m_db.open();
    for (const QString &name : names) {
        auto id = m_ids.constFind(name);
        if (id == m_ids.cend())
            id = m_ids.insert(name, m_repo.tagId(name));
        db.run(QStringLiteral("INSERT OR IGNORE INTO note_tags (note_id, tag_id) VALUES (?, ?)"),
            noteId, *id);
    }
}

} // namespace Folivra::Core
