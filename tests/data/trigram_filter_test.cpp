#include "data/trigram_filter.h"

#include "data/sqlite.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace Folivra::Test {
namespace {

using Core::TrigramFilter;
using Core::Sqlite::Database;

class TrigramFilterFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        index = Database::openShared(dir.filePath("search.db"));
        index->execScript(QStringLiteral(
            "CREATE TABLE note_index (note_id TEXT PRIMARY KEY, title TEXT, title_lc TEXT, "
            "body_lc TEXT, updated_at INTEGER);"
            "INSERT INTO note_index VALUES ('a', '', 'first', 'alpha beta', 1);"
            "INSERT INTO note_index VALUES ('b', '', 'second', 'gamma delta', 2);"
            "INSERT INTO note_index VALUES ('c', '', 'third', 'alpha omega', 3)"));
        store = Database::openShared(dir.filePath("search_filter.db"));
    }

    // A filter as the next run of the program would have it.
    std::unique_ptr<TrigramFilter> reopened()
    {
        auto filter = std::make_unique<TrigramFilter>();
        filter->install(*index, store);
        return filter;
    }

    static void buildAll(TrigramFilter &filter)
    {
        filter.beginBuild();
        std::optional<qint64> after;
        while ((after = filter.buildBatch(after, 1))) { }
        while (!filter.saveBatch(1000)) { }
    }

    static std::vector<qint64> candidatesOf(TrigramFilter &filter, const char *pattern)
    {
        filter.refresh();
        EXPECT_TRUE(filter.setQuery(pattern)) << pattern;
        return filter.candidates(100).value_or(std::vector<qint64> {-1});
    }

    QTemporaryDir dir;
    std::shared_ptr<Database> index;
    std::shared_ptr<Database> store;
};

TEST_F(TrigramFilterFiles, SavedFactsAreReadBackAndABuildCutShortIsNeverTrusted)
{
    buildAll(*reopened());
    {
        auto filter = reopened();
        ASSERT_TRUE(filter->isReady());
        EXPECT_EQ(filter->pendingRows(), 0);
        EXPECT_EQ(candidatesOf(*filter, "%alpha%"), (std::vector<qint64> {1, 3}));
        EXPECT_EQ(candidatesOf(*filter, "%gam%"), (std::vector<qint64> {2}));
        // Left after reading the rows, then after writing part of the keys.
        filter->beginBuild();
        filter->buildBatch({}, 2);
    }
    EXPECT_FALSE(reopened()->isReady());
    {
        auto filter = reopened();
        filter->beginBuild();
        filter->buildBatch({}, 100);
        filter->saveBatch(1);
    }
    EXPECT_FALSE(reopened()->isReady());
    buildAll(*reopened());
    EXPECT_TRUE(reopened()->isReady());
}

// Changes made while no filter listened (another connection, or a run that ended before its
// filter described them) are recorded in the index's file and described by the next filter.
TEST_F(TrigramFilterFiles, RowsChangedWhileNoFilterListenedAreDescribedAgain)
{
    buildAll(*reopened());
    index->execScript(QStringLiteral("UPDATE note_index SET body_lc = 'zeta' WHERE note_id = 'a';"
                                     "DELETE FROM note_index WHERE note_id = 'c';"
                                     "INSERT INTO note_index VALUES ('d', '', '', 'alpha zeta', 4)"));
    auto filter = reopened();
    ASSERT_TRUE(filter->isReady());
    EXPECT_EQ(filter->pendingRows(), 2); // rows 1 and 3: the new row took the rowid the deleted one left
    EXPECT_EQ(candidatesOf(*filter, "%alpha%"), (std::vector<qint64> {3}));
    EXPECT_EQ(candidatesOf(*filter, "%zeta%"), (std::vector<qint64> {1, 3}));
    EXPECT_EQ(candidatesOf(*filter, "%ome%"), (std::vector<qint64> {}));
    EXPECT_EQ(candidatesOf(*filter, "%a%"), (std::vector<qint64> {1, 2, 3}));
}

// A new library has no notes yet: its filter is saved and trusted all the same, and a note
// written afterwards is found.
TEST_F(TrigramFilterFiles, AnEmptyIndexIsSavedAndReadyAndThenSeesNewRows)
{
    index->execScript(QStringLiteral("DELETE FROM note_index"));
    buildAll(*reopened());
    auto filter = reopened();
    ASSERT_TRUE(filter->isReady());
    EXPECT_EQ(filter->size(), 0);
    index->execScript(
        QStringLiteral("INSERT INTO note_index VALUES ('d', '', 'fourth', 'alpha', 4)"));
    // The only row there is, whatever rowid SQLite gave it.
    EXPECT_EQ(candidatesOf(*filter, "%alpha%").size(), 1u);
    EXPECT_EQ(candidatesOf(*filter, "%omega%"), (std::vector<qint64> {}));
}

// A row's facts are every byte and every pair of each column (ASCII folded) and the trigrams of
// each, and nothing that spans the two columns: what a LIKE over one column can need.
TEST(TrigramFilterFacts, HoldEveryByteAndPairOfEachColumnAndNothingAcross)
{
    struct Case
    {
        QByteArray title, body;
    };
    const Case cases[] = {{"", ""}, {"a", ""}, {"", "B"}, {"a", "a"}, {"Ab", "bA"},
        {"xyz", "yzx zzz"}, {"ab", "c"}, {"Привет", "мир, Мир"}};
    TrigramFilter::RowFacts facts;
    for (const Case &c : cases) {
        TrigramFilter::factsOf(c.title, c.body, facts);
        EXPECT_TRUE(facts.utf8);
        std::vector<quint32> want;
        std::vector<quint16> bits;
        for (const QByteArray &column : {c.title, c.body}) {
            const QByteArray folded = column.toLower(); // ASCII letters only, as LIKE folds
            for (const char byte : folded)
                want.push_back(quint8(byte));
            for (qsizetype i = 0; i + 1 < folded.size(); ++i)
                want.push_back(256 + (quint32(quint8(folded[i])) << 8 | quint8(folded[i + 1])));
            const auto own = TrigramFilter::requiredBits(column);
            bits.insert(bits.end(), own.begin(), own.end());
        }
        std::sort(want.begin(), want.end());
        want.erase(std::unique(want.begin(), want.end()), want.end());
        std::vector<quint32> got = facts.grams;
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want) << c.title.constData() << " / " << c.body.constData();
        std::sort(bits.begin(), bits.end());
        bits.erase(std::unique(bits.begin(), bits.end()), bits.end());
        std::vector<quint16> gotBits;
        for (quint16 bit = 0; bit < TrigramFilter::kBits; ++bit) {
            if ((facts.trigrams[bit >> 6] >> (bit & 63)) & 1)
                gotBits.push_back(bit);
        }
        EXPECT_EQ(gotBits, bits) << c.title.constData() << " / " << c.body.constData();
    }
    TrigramFilter::factsOf("fine", "broken \xff", facts);
    EXPECT_FALSE(facts.utf8);
}

} // namespace
} // namespace Folivra::Test
