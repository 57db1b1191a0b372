#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace Folivra::Core {

class AppDb;

// The tag vocabulary, the note–tag links, and the tag syntax of note text.
class TagsRepo
{
public:
    explicit TagsRepo(AppDb &db);

    // Tag names in the text, lower-cased, without duplicates, in order of first appearance.
    // A tag is "#" not directly after an ASCII word character or "/", followed by Unicode
    // letters, digits, "_" or "-".
    static QStringList parseTags(const QString &text);

    // Replaces the note's tags in one transaction; on failure the old tags stay. Unused tags
    // are never removed from the vocabulary.
    void replaceForNote(const QString &noteId, const QStringList &names);
    // Links a note that has no tags yet to its tags, inside the caller's transaction. For many
    // notes at once: each tag name is looked up once for the linker's life.
    class Linker
    {
    public:
        explicit Linker(TagsRepo &repo)
            : m_repo(repo)
        {
        }
        void link(const QString &noteId, const QStringList &names);

    private:
        TagsRepo &m_repo;
        QHash<QString, QString> m_ids;
    };

private:
    // The tag's id, adding it to the vocabulary when it is new.
    QString tagId(const QString &name);

    AppDb &m_db;
};

} // namespace Folivra::Core
