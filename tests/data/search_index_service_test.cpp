#include "data/search_index_service.h"

#include "core/error.h"
#include "core/log.h"
#include "data/models.h"
#include "data/notes_repo.h"
#include "data/search_index_aside.h"
#include "data/sqlite.h"
#include "fakes/memory_cloud.h"
#include "support/db_bytes.h"
#include "support/temp_library.h"
#include "support/wait.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace Folivra::Test {
namespace {

using Core::Note;
using Core::NotesRepo;
using Core::SearchIndexService;

Note note(const QString &id, qint64 updatedAt, const QString &title = QStringLiteral("Title"))
{
    return Note {.id = id,
        .title = title,
        .filePath = QStringLiteral("/lib/%1.md").arg(id),
        .createdAt = 1,
        .updatedAt = updatedAt,
        .openedAt = updatedAt};
}

// Rows of a search.db held as bytes (a cloud copy), as "id updated_at body_lc".
QStringList rowsIn(const QByteArray &dbBytes)
{
    return rowsOfDbBytes(dbBytes,
        QStringLiteral("SELECT note_id, updated_at, body_lc FROM note_index ORDER BY note_id"), 3);
}

class SearchIndex : public ::testing::Test
{
protected:
    // Uploads an index holding the given notes, as another computer would.
    void putCloudCopy(MemoryCloud &cloud, const QList<std::pair<Note, QString>> &notes)
    {
        TempLibrary other;
        SearchIndexService remote(other.db());
        for (const auto &[n, body] : notes)
            remote.upsert(n, body);
        wait(remote.syncWithCloud({&cloud}));
    }

    TempLibrary lib;
    SearchIndexService index {lib.db()};
};

TEST_F(SearchIndex, LowerCasingIsFullUnicodeAndIgnoresTheLocale)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    EXPECT_EQ(
        SearchIndexService::lowerCased(QStringLiteral("ПРИВЕТ Ёж")), QStringLiteral("привет ёж"));
    EXPECT_EQ(SearchIndexService::lowerCased(QStringLiteral("TITLE")), QStringLiteral("title"));
    EXPECT_EQ(SearchIndexService::lowerCased(QStringLiteral("İ")), QStringLiteral("i\u0307"));
    EXPECT_EQ(SearchIndexService::lowerCased(QStringLiteral("GROẞ")), QStringLiteral("groß"));
    EXPECT_EQ(SearchIndexService::lowerCased(QStringLiteral("ΣΟΦΙΑ")), QStringLiteral("σοφια"));
    QLocale::setDefault(saved);
}

// The index's own lowering must give exactly what toLower gives: every code point on its own,
// and each next to ASCII and other text.
TEST_F(SearchIndex, LowerCasingMatchesToLowerForEveryCharacter)
{
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const QString s = QStringLiteral("aB") + QString::fromUcs4(&c, 1) + QStringLiteral("Zя");
        ASSERT_EQ(SearchIndexService::lowerCased(s), s.toLower()) << std::hex << quint32(c);
        ASSERT_EQ(SearchIndexService::lowerCasedUtf8(s), s.toLower().toUtf8())
            << std::hex << quint32(c);
    }
    // Lone surrogates stay as they are.
    for (const QString &s : {QString(QChar(0xD801)) + QLatin1Char('A'), QStringLiteral("A") + QChar(0xDC00)}) {
        EXPECT_EQ(SearchIndexService::lowerCased(s), s.toLower());
        EXPECT_EQ(SearchIndexService::lowerCasedUtf8(s), s.toLower().toUtf8());
    }
}

TEST_F(SearchIndex, FindsTextInTitleOrBodyWhateverTheCase)
{
    index.upsert(note("ru", 10, "Заметка"), QStringLiteral("Сказал: привет, мир"));
    index.upsert(note("de", 20, "Reise"), QStringLiteral("Die GROẞE Stadt"));
    index.upsert(note("tr", 30, "İstanbul trip"), QStringLiteral("plans"));
    index.upsert(note("en", 40, "Shopping"), QStringLiteral("Milk 50% off, eggs_2"));

    struct Case
    {
        QString query;
        QStringList ids;
    };
    const Case cases[] = {
        {"ПРИВЕТ", {"ru"}},
        {"заметка", {"ru"}},
        {"große", {"de"}},
        {"İSTANBUL", {"tr"}},
        {"MILK", {"en"}},
        {"", {"en", "tr", "de", "ru"}}, // newest first
        {"s", {"en", "tr", "de"}},
        {"50%off", {"en"}}, // "%" is a wildcard
        {"eggs_2", {"en"}},
        {"m_lk", {"en"}}, // so is "_"
        {" мир", {"ru"}}, // not trimmed
        {"  мир", {}},
        {"nothing here", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        EXPECT_EQ(index.search(c.query), c.ids);
        EXPECT_EQ(index.searchPlain(c.query), c.ids);
    }
    EXPECT_EQ(QDir::cleanPath(index.dbPath()), QDir::cleanPath(lib.root() + "/.history/search.db"));
}

TEST_F(SearchIndex, UpsertReplacesRemoveDeletesAtMost200NewestFirst)
{
    EXPECT_FALSE(index.isDirty());
    for (int i = 0; i < 250; ++i)
        index.upsert(
            note(QStringLiteral("n%1").arg(i, 3, 10, QLatin1Char('0')), 1000 + i), "common word");
    EXPECT_TRUE(index.isDirty());
    const QStringList hits = index.search("COMMON");
    ASSERT_EQ(hits.size(), 200);
    EXPECT_EQ(hits.first(), "n249");
    EXPECT_EQ(hits.last(), "n050");

    index.upsert(note("n249", 5000), "rewritten");
    index.remove("n248");
    EXPECT_EQ(index.search("common").first(), "n247");
    EXPECT_EQ(index.search("common").last(), "n048");
    EXPECT_EQ(index.search("rewritten"), QStringList {"n249"});
    // Equal times are ordered by id.
    index.upsert(note("b", 7000), "tie");
    index.upsert(note("a", 7000), "tie");
    EXPECT_EQ(index.search("tie"), (QStringList {"a", "b"}));
}

// Random texts from a small alphabet, so that substrings, case and wildcards collide often.
QString randomText(QRandomGenerator &rng, int maxLen)
{
    static const QString alphabet = QStringLiteral("abcAB привПР%_ ẞß\u00e9\U0001F600");
    const int len = int(rng.bounded(maxLen + 1));
    QString s;
    for (int i = 0; i < len; ++i) {
        const int k = int(rng.bounded(alphabet.size() - 1));
        // Keep surrogate pairs whole.
        if (alphabet[k].isHighSurrogate())
            s += alphabet.mid(k, 2);
        else if (!alphabet[k].isLowSurrogate())
            s += alphabet[k];
    }
    return s;
}

// Short texts from a wider alphabet, so that most rows lack most bytes and pairs.
QString sparseText(QRandomGenerator &rng, int maxLen)
{
    static const QStringList letters = QStringLiteral(
        "a b c d e f g h i j k l m n o p q r s t u v w x y z A B C X Y Z п р и в е П Р И В Е "
        "ẞ ß \u00e9 日 本 % _ \U0001F600")
                                           .split(QLatin1Char(' '));
    const int len = 1 + int(rng.bounded(maxLen));
    QString s;
    for (int i = 0; i < len; ++i)
        s += rng.bounded(6) == 0 ? QStringLiteral(" ") : letters[int(rng.bounded(letters.size()))];
    return s;
}

// Both ways of the prefiltered search (reading the few candidate rows, or scanning in result
// order past the rows that cannot match) yield what the bare statement yields: for queries of
// every length from one character, over rows written before and after the prefilter was saved,
// in the run that saved it and in later ones, which read it back with the rows changed since.
TEST_F(SearchIndex, PrefilteredSearchEqualsThePlainStatement)
{
    auto svc = std::make_unique<SearchIndexService>(lib.db());
    QRandomGenerator rng(12345);
    QStringList bodies;
    for (int i = 0; i < 600; ++i) {
        const QString body = i % 2 ? randomText(rng, 200) : sparseText(rng, 24);
        bodies.append(body);
        svc->upsert(note(QStringLiteral("n%1").arg(i), rng.bounded(50)), body);
    }
    // Rows the index itself would never write: upper-case ASCII (LIKE folds it) and bytes
    // that are not UTF-8 (LIKE reads the truncated F0 91 90 as U+0450, "ѐ").
    auto db = Core::Sqlite::Database::openShared(svc->dbPath());
    db->execScript(QStringLiteral(
        "INSERT INTO note_index VALUES ('raw1', '', 'ABC ПРИВ', 'XYZ aBc', 3);"
        "INSERT INTO note_index VALUES ('raw2', '', '', CAST(X'C3616263F0919062' AS TEXT), 3);"
        "INSERT INTO note_index VALUES ('raw3', 'Q', 'Q', 'WZ', 3)"));

    auto queries = [&] {
        QStringList out {"abc", "ABC", "xyz", "a_c", "ab%c", "при", "%", "_", "ẞß", "abc ab",
            "\u0450b", "q", "Q", "wz", "W", "z%w", "日", "本日", "\U0001F600", "%%", "a_", ""};
        for (int i = 0; i < 300; ++i) {
            const QString &b = bodies[int(rng.bounded(bodies.size()))];
            const int from = int(rng.bounded(qMax(1, int(b.size()))));
            if (i % 3 == 0)
                out.append(i % 2 ? randomText(rng, 6) : sparseText(rng, 2));
            else
                out.append(b.mid(from, 1 + int(rng.bounded(9))));
        }
        return out;
    };
    auto compareAll = [&](const char *phase) {
        int nonEmpty = 0;
        int shortOnes = 0;
        for (const qsizetype limit : {qsizetype(0), qsizetype(3), qsizetype(2000)}) {
            svc->setDirectReadLimit(limit);
            for (const QString &q : queries()) {
                const QStringList plain = svc->searchPlain(q);
                ASSERT_EQ(svc->search(q), plain)
                    << phase << ": " << q.toStdString() << " limit " << limit;
                nonEmpty += !plain.isEmpty();
                shortOnes += !plain.isEmpty() && q.size() <= 2;
            }
        }
        EXPECT_GT(nonEmpty, 300) << phase;
        EXPECT_GT(shortOnes, 50) << phase;
    };
    auto change = [&](int count) {
        for (int i = 0; i < count; ++i) {
            const QString id = QStringLiteral("n%1").arg(rng.bounded(700));
            const int at = int(rng.bounded(bodies.size()));
            if (i % 4 == 0)
                svc->remove(id);
            else
                svc->upsert(note(id, rng.bounded(50)),
                    bodies[at] = i % 2 ? randomText(rng, 200) : sparseText(rng, 24));
        }
    };
    wait(svc->prepareFilter());
    // Its facts wait on disk; memory holds little more than the list of rows.
    EXPECT_LT(svc->filterBytes(), 603 * 16 + 4096);
    compareAll("saved");

    // New, rewritten and removed rows.
    change(150);
    compareAll("changed since saved");

    // A later run reads the facts back, with the rows changed in the earlier one.
    svc.reset();
    svc = std::make_unique<SearchIndexService>(lib.db());
    compareAll("read back");
    change(40);
    compareAll("read back, changed again");
    wait(svc->prepareFilter());
    compareAll("read back, described");

    // Many changes, all described (a rebuild is held to its answers in the next test).
    change(1500);
    wait(svc->prepareFilter());
    compareAll("many changes, described");
}

// A registration's index rows, written through a connection of their own, are inserted and
// never replace a row: one there already was written later, by the program itself. They are
// searchable once written, while the writer still lives.
TEST_F(SearchIndex, RowsWrittenAsideKeepNewerRowsAndAreSearchableOnceWritten)
{
    using Row = SearchIndexService::AsideWriter::Row;
    index.upsert(note(QStringLiteral("edited"), 50), QStringLiteral("typed after it was read"));
    auto writer = index.writerAside();
    std::vector<Row> first;
    first.push_back({QStringLiteral("edited"), QStringLiteral("Title"), 10,
        QByteArrayLiteral("as the file was read")});
    first.push_back({QStringLiteral("new"), QStringLiteral("Title"), 10,
        QByteArrayLiteral("a brand new note")});
    wait(writer->write(std::move(first)));
    wait(writer->finish());
    EXPECT_EQ(index.search(QStringLiteral("brand new")), QStringList {QStringLiteral("new")});
    writer.reset();

    EXPECT_EQ(index.search(QStringLiteral("typed after")), QStringList {QStringLiteral("edited")});
    EXPECT_TRUE(index.search(QStringLiteral("as the file was read")).isEmpty());
    EXPECT_TRUE(index.isDirty());
}

// The two files the prefilter keeps agree through a build id; when they do not (the filter's
// file lost or left by another build) the search runs the bare statement
// until the next build, and answers the same.
TEST_F(SearchIndex, PrefilterFilesOutOfStepAreNeverTrusted)
{
    auto svc = std::make_unique<SearchIndexService>(lib.db());
    svc->upsert(note("a", 1), "alpha beta");
    svc->upsert(note("b", 2), "gamma");
    wait(svc->prepareFilter());
    const QString filterFile = QFileInfo(svc->dbPath()).dir().filePath("search_filter.db");
    ASSERT_TRUE(QFile::exists(filterFile));

    // Another build's facts: the index names the newer one.
    const QString kept = filterFile + ".kept";
    svc.reset();
    ASSERT_TRUE(QFile::copy(filterFile, kept));
    svc = std::make_unique<SearchIndexService>(lib.db());
    {
        // One transaction on the index's own connection: a commit per row would take seconds.
        Core::Sqlite::Transaction tx(*Core::Sqlite::Database::openShared(svc->dbPath()));
        svc->upsert(note("b", 3), "alpha");
        for (int i = 0; i < 5000; ++i) // enough changes for a new build
            svc->upsert(note(QStringLiteral("x%1").arg(i), 0), "filler");
        tx.commit();
    }
    wait(svc->prepareFilter());
    EXPECT_EQ(svc->search("alpha"), (QStringList {"b", "a"}));
    svc.reset();
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(filterFile + suffix);
    ASSERT_TRUE(QFile::copy(kept, filterFile));
    svc = std::make_unique<SearchIndexService>(lib.db());
    EXPECT_EQ(svc->search("alpha"), (QStringList {"b", "a"}));
    EXPECT_EQ(svc->search("gamma"), QStringList {});

    // The filter's file gone.
    svc.reset();
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(filterFile + suffix);
    svc = std::make_unique<SearchIndexService>(lib.db());
    EXPECT_EQ(svc->search("alpha"), (QStringList {"b", "a"}));
    wait(svc->prepareFilter());
    EXPECT_EQ(svc->search("alpha"), (QStringList {"b", "a"}));
}

TEST_F(SearchIndex, ReconcileReindexesStaleRemovesTrashedAndReadsNothingWhenUnchanged)
{
    NotesRepo notes(lib.db());
    QHash<QString, QString> bodies;
    for (int i = 0; i < 5; ++i) {
        const QString id = QStringLiteral("n%1").arg(i);
        notes.upsert(note(id, 100 + i));
        bodies[id] = QStringLiteral("body %1 ПЕРВЫЙ").arg(i);
    }
    QStringList read;
    auto reader = [&](const Note &n) {
        read.append(n.id);
        return bodies.value(n.id);
    };

    EXPECT_EQ(wait(index.reconcile(notes, reader)), 5);
    EXPECT_EQ(read.size(), 5);
    EXPECT_EQ(index.search("первый").size(), 5);

    read.clear();
    EXPECT_EQ(wait(index.reconcile(notes, reader)), 0);
    EXPECT_TRUE(read.isEmpty());

    // n1 saved after its last index write, n2 trashed, n3 indexed with a newer time than the
    // notes table holds, x a row of a note this computer does not know.
    notes.upsert(note("n1", 500));
    bodies["n1"] = "второй";
    notes.upsert(note("n2", 102).copyWith({.deletedAt = 600}));
    index.upsert(note("n3", 900), "newer here");
    index.upsert(note("x", 1), "stranger");
    EXPECT_EQ(wait(index.reconcile(notes, reader)), 3);
    EXPECT_EQ(read, QStringList {"n1"});
    EXPECT_EQ(index.search("второй"), QStringList {"n1"});
    EXPECT_EQ(index.search("body"), (QStringList {"n4", "n0"}));
    EXPECT_EQ(index.search("newer"), QStringList {"n3"});
    EXPECT_TRUE(index.search("stranger").isEmpty());
}

// The check lets the event loop run between its reads; a note created meanwhile keeps its row.
TEST_F(SearchIndex, ReconcileKeepsTheRowOfANoteCreatedWhileItWaits)
{
    NotesRepo notes(lib.db());
    notes.upsert(note("a", 10));
    auto reader = [](const Note &) { return QStringLiteral("alpha"); };
    QCoro::Task<int> check = index.reconcile(notes, reader); // runs up to its first wait
    notes.upsert(note("b", 20));
    index.upsert(note("b", 20), "beta");
    EXPECT_EQ(wait(std::move(check)), 1);
    EXPECT_EQ(index.search("beta"), QStringList {"b"});
    EXPECT_EQ(index.search("alpha"), QStringList {"a"});
}

TEST_F(SearchIndex, ReconcileSkipsAnUnreadableNoteSaysSoOnceAndIndexesTheRest)
{
    NotesRepo notes(lib.db());
    notes.upsert(note("a", 10)); // opened later, so listed first
    notes.upsert(note("b", 5));
    notes.upsert(note("c", 1));
    auto reader = [](const Note &n) -> QString {
        if (n.id == "b")
            throw Core::Error("b.md is not valid UTF-8 text");
        return "alpha";
    };
    QStringList logged;
    Core::Log::setSink([&](const QString &line) { logged.append(line); });
    EXPECT_EQ(wait(index.reconcile(notes, reader)), 2);
    Core::Log::setSink({});
    EXPECT_EQ(index.search("alpha"), (QStringList {"a", "c"}));
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].contains("b.md is not valid UTF-8 text")) << logged[0].toStdString();
}

TEST_F(SearchIndex, MergeKeepsTheNewerRowAndTheLocalOneOnEqualTimes)
{
    MemoryCloud cloud;
    putCloudCopy(cloud,
        {{note("same", 100), "remote same"}, {note("newer", 300), "remote newer"},
            {note("older", 100), "remote older"}, {note("cloud-only", 50), "remote only"}});
    index.upsert(note("same", 100), "local same");
    index.upsert(note("newer", 200), "local newer");
    index.upsert(note("older", 200), "local older");
    index.upsert(note("local-only", 10), "local only");
    ASSERT_EQ(index.search("only"), QStringList {"local-only"}); // builds the prefilter
    cloud.resetCalls();

    wait(index.syncWithCloud({&cloud}));

    const QStringList expected {"cloud-only 50 remote only", "local-only 10 local only",
        "newer 300 remote newer", "older 200 local older", "same 100 local same"};
    EXPECT_EQ(rowsIn(*cloud.fileBytes("search.db")), expected);
    EXPECT_EQ(cloud.callLog(), (QStringList {"readFile search.db", "writeFile search.db"}));
    EXPECT_FALSE(index.isDirty());
    EXPECT_FALSE(QFile::exists(index.dbPath() + ".remote"));
    // The merged rows are searchable at once.
    EXPECT_EQ(index.search("only"), (QStringList {"cloud-only", "local-only"}));
    EXPECT_EQ(index.search("remote"), (QStringList {"newer", "cloud-only"}));
    EXPECT_EQ(index.search("remote"), index.searchPlain("remote"));
}

TEST_F(SearchIndex, OnlyGoogleDriveIsUsedWhenBothAreConnected)
{
    MemoryCloud google(QStringLiteral("google-drive"));
    MemoryCloud yandex(QStringLiteral("yandex-disk"));
    putCloudCopy(yandex, {{note("y", 1), "from yandex"}});
    yandex.resetCalls();
    index.upsert(note("l", 2), "local");

    wait(index.pushIfDirty({&google, &yandex}));
    EXPECT_EQ(yandex.totalCalls(), 0);
    EXPECT_EQ(rowsIn(*google.fileBytes("search.db")), QStringList {"l 2 local"});
    EXPECT_TRUE(index.search("yandex").isEmpty());

    // Not dirty any more: nothing to push.
    google.resetCalls();
    wait(index.pushIfDirty({&google, &yandex}));
    EXPECT_EQ(google.totalCalls(), 0);
}

TEST_F(SearchIndex, BrokenCloudCopyIsReplacedByTheLocalIndex)
{
    MemoryCloud cloud;
    cloud.putFile("search.db", "SQLite format 3, or so it says");
    index.upsert(note("l", 2), "local");
    wait(index.syncWithCloud({&cloud}));
    EXPECT_EQ(rowsIn(*cloud.fileBytes("search.db")), QStringList {"l 2 local"});
    EXPECT_FALSE(index.isDirty());
    EXPECT_EQ(index.search("local"), QStringList {"l"});
}

} // namespace
} // namespace Folivra::Test
