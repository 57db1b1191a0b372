#include "data/tags_repo.h"

#include "core/uuid.h"
#include "data/db.h"
#include "data/sqlite.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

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
    // Up to eight links per statement rather than one each: fewer statements to run (about a
    // tenth of what linking costs).
    constexpr qsizetype kPerStatement = 8;
    static const std::array<QString, kPerStatement> statements = [] {
        std::array<QString, kPerStatement> out;
        QString sql = QStringLiteral("INSERT OR IGNORE INTO note_tags (note_id, tag_id) VALUES ");
        for (qsizetype n = 1; n <= kPerStatement; ++n) {
            sql += QStringLiteral("%1(?1, ?%2)").arg(n > 1 ? QStringLiteral(", ") : QString()).arg(n + 1);
            out[size_t(n - 1)] = sql;
        }
        return out;
    }();
    QStringList ids;
    ids.reserve(names.size());
    for (const QString &name : names) {
        auto id = m_ids.constFind(name);
        if (id == m_ids.cend())
            id = m_ids.insert(name, m_repo.tagId(name));
        ids.append(*id);
    }
    auto &db = m_repo.m_db.open();
    for (qsizetype from = 0; from < ids.size(); from += kPerStatement) {
        const qsizetype count = std::min(kPerStatement, ids.size() - from);
        Sqlite::Statement &st = db.cached(statements[size_t(count - 1)]);
        st.bind(1, noteId);
        for (qsizetype i = 0; i < count; ++i)
            st.bind(int(i) + 2, ids[from + i]);
        st.exec();
    }
}

} // namespace Folivra::Core
