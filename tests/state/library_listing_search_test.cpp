// The notes list's search (index hits, then title, first line and tag matches) held to the
// bare statements it stands for, over a generated library.

#include "state/library_listing.h"

#include "data/folders_repo.h"
#include "data/history_service.h"
#include "data/library_storage.h"
#include "data/notes_repo.h"
#include "data/search_index_service.h"
#include "data/sqlite.h"
#include "data/tags_repo.h"
#include "support/fake_clock.h"
#include "support/temp_library.h"
#include "support/wait.h"

#include <QRandomGenerator>
#include <QSet>
#include <gtest/gtest.h>

namespace Folivra::Test {
namespace {

using namespace Core;

QStringList column(Sqlite::Database &db, const QString &sql, const QStringList &args)
{
    Sqlite::Statement st = db.prepare(sql);
    for (int i = 0; i < args.size(); ++i)
        st.bind(i + 1, args[i]);
    QStringList out;
    while (st.step())
        out.append(st.text(0));
    return out;
}

struct Library
{
    TempLibrary lib;
    FakeClock clock;
    NotesRepo notes {lib.db()};
    FoldersRepo folders {lib.db()};
    TagsRepo tags {lib.db()};
    HistoryService history {lib.db(), clock};
    SearchIndexService index {lib.db()};
    LibraryStorage storage {lib.db(), notes, folders, tags, history, index, clock};
    LibraryListing listing {LibraryListing::Sources {.db = lib.db(),
        .notes = notes,
        .folders = folders,
        .searchIndex = index,
        .library = storage,
        .clouds = {},
        .cloudsOn = [] { return false; }}};

    // What the search stands for: the index's bare statement, the live notes among its ids in
    // their order, then the metadata statement as written, most recently opened first (ties by
    // id, last first), as many as the index may yield.
    QStringList plainSearch(const QString &query)
    {
        Sqlite::Database &db = lib.db().open();
        const QStringList hitIds = index.searchPlain(query);
        QStringList out;
        if (!hitIds.isEmpty()) {
            QString marks = QStringLiteral("?");
            for (int i = 1; i < hitIds.size(); ++i)
                marks += QStringLiteral(",?");
            const QStringList live = column(db,
                QStringLiteral("SELECT id FROM notes WHERE deleted_at IS NULL AND id IN (%1)")
                    .arg(marks),
                hitIds);
            const QSet<QString> liveSet(live.begin(), live.end());
            for (const QString &id : hitIds) {
                if (liveSet.contains(id))
                    out.append(id);
            }
        }
        const QString tag = query.startsWith(QLatin1Char('#')) ? query.mid(1) : query;
        const QString like = QStringLiteral("%%1%").arg(query);
        const QStringList more = column(db,
            QStringLiteral("SELECT id FROM notes NOT INDEXED WHERE deleted_at IS NULL AND "
                           "(title LIKE ? OR first_line LIKE ? OR id IN (SELECT nt.note_id FROM "
                           "note_tags nt JOIN tags t ON t.id = nt.tag_id WHERE t.name LIKE ?)) "
                           "ORDER BY opened_at DESC, id DESC LIMIT %1")
                .arg(SearchIndexService::kMaxResults),
            {like, like, QStringLiteral("%%1%").arg(tag.toLower())});
        const QSet<QString> seen(out.begin(), out.end());
        for (const QString &id : more) {
            if (!seen.contains(id))
                out.append(id);
        }
        return out;
    }
};

QStringList idsOf(const QList<Note> &notes)
{
    QStringList out;
    for (const Note &n : notes)
        out.append(n.id);
    return out;
}

TEST(LibraryListingSearch, EqualsTheBareStatementsOverAGeneratedLibrary)
{
    Library l;
    QRandomGenerator rng(2024);
    const QStringList words = QStringLiteral(
        "plan project Project budget бюджет Бюджет meeting notes idea garden travel qz zq "
        "x y 50% a_b review week")
                                  .split(QLatin1Char(' '));
    auto phrase = [&](int n) {
        QStringList out;
        for (int i = 0; i < n; ++i)
            out.append(words[int(rng.bounded(words.size()))]);
        return out.join(QLatin1Char(' '));
    };
    {
        Sqlite::Transaction tx(l.lib.db().open());
        for (int i = 0; i < 1500; ++i) {
            const QString id = QStringLiteral("note-%1").arg(i, 4, 10, QLatin1Char('0'));
            Note n {.id = id,
                .title = phrase(1 + int(rng.bounded(3))),
                .firstLine = phrase(int(rng.bounded(5))),
                .filePath = l.lib.path(id + QStringLiteral(".md")),
                .createdAt = 1,
                // Few distinct times: ties in both orders.
                .updatedAt = rng.bounded(400),
                .openedAt = rng.bounded(300)};
            if (i % 17 == 0)
                n.deletedAt = 5;
            l.notes.upsert(n);
            if (i % 5 == 0)
                l.tags.replaceForNote(id, {words[int(rng.bounded(words.size()))].toLower()});
            // Trashed notes keep a stale index row now and then: the search must skip them.
            if (!n.deletedAt || i % 2 == 0)
                l.index.upsert(n, n.firstLine + QLatin1Char('\n') + phrase(int(rng.bounded(40))));
        }
        tx.commit();
    }
    // The search runs the bare statement until the prefilter is ready; held to it both ways.
    const QStringList before = idsOf(l.listing.search("project"));
    wait(l.index.prepareFilter());
    EXPECT_EQ(idsOf(l.listing.search("project")), before);

    const QStringList queries {"plan", "project", "PROJECT", "Бюджет", "бюджет", "БЮДЖЕТ", "qz",
        "q", "x", "e", "#plan", "#Review", "#", "%", "_", "a_b", "50%", "zzzz", "жж", "an pr",
        "week review", " "};
    for (const QString &q : queries) {
        const QStringList plain = l.plainSearch(q);
        EXPECT_EQ(idsOf(l.listing.search(q)), plain) << q.toStdString();
    }
    // The common words reach the limit of both parts.
    EXPECT_GT(l.plainSearch("e").size(), SearchIndexService::kMaxResults);
    EXPECT_FALSE(l.plainSearch("#review").isEmpty());
}

} // namespace
} // namespace Folivra::Test
