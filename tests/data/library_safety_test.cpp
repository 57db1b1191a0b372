// The library under faults: derived data that fails, full disks, links, long and hidden names,
// stale rows and editors, files changed outside the app.

#include "core/error.h"
#include "core/log.h"
#include "data/db.h"
#include "data/sqlite.h"
#include "storage_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

using namespace Folivra::Core;
using Folivra::Test::FakeClock;
using Folivra::Test::StorageFixture;
using Folivra::Test::TempLibrary;

namespace {
class LibrarySafetyTest : public StorageFixture
{
protected:
    LibrarySafetyTest() { Log::setSink([this](const QString &line) { logged << line; }); }
    ~LibrarySafetyTest() override { Log::setSink({}); }

    Note registered(const QString &relative, const QByteArray &text)
    {
        lib.writeFile(relative, text);
        rescan();
        return *notes.byFilePath(abs(relative));
    }

    // Every file below the root but the database and the derived journals, relative.
    QStringList filesOnDisk()
    {
        QStringList out;
        QDirIterator it(root(), QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString r = rel(it.next());
            if (!r.startsWith("folivra.db") && !r.startsWith(".history/"))
                out << r;
        }
        out.sort();
        return out;
    }

    QStringList logged;
};
} // namespace

TEST_F(LibrarySafetyTest, NoteOperationsStandWhenTheDerivedJournalsFail)
{
    for (const char *broken : {"history.db", "search.db"}) {
        SCOPED_TRACE(broken);
        TempLibrary other;
        FakeClock otherClock;
        NotesRepo otherNotes{other.db()};
        FoldersRepo otherFolders{other.db()};
        TagsRepo otherTags{other.db()};
        HistoryService otherHistory{other.db(), otherClock};
        SearchIndexService otherSearch{other.db()};
        LibraryStorage store{other.db(),   otherNotes, otherFolders, otherTags,
                             otherHistory, otherSearch, otherClock};
        // A directory where the file should be: every open of it fails.
        ASSERT_TRUE(QDir().mkpath(other.path(QStringLiteral(".history/") + broken)));

        const Note created = store.createNote(std::nullopt, "first");
        EXPECT_EQ(otherNotes.listActive().size(), 1);
        const Note saved = store.saveBody(created, "second");
        EXPECT_EQ(TempLibrary::readFile(saved.filePath), "second");
        EXPECT_EQ(otherNotes.byId(created.id)->title, "second");
        const Note trashed = store.moveToTrash(saved);
        EXPECT_TRUE(otherNotes.byId(created.id)->deletedAt);
        EXPECT_TRUE(QFileInfo(trashed.filePath).isFile());
        EXPECT_FALSE(logged.isEmpty());
        logged.clear();
    }
}
