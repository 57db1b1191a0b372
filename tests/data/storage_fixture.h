#pragma once

#include "data/attachments_repo.h"
#include "data/folders_repo.h"
#include "data/history_service.h"
#include "data/library_storage.h"
#include "data/notes_repo.h"
#include "data/sqlite.h"
#include "data/search_index_service.h"
#include "data/tags_repo.h"
#include "support/fake_clock.h"
#include "support/qt_print.h"
#include "support/temp_library.h"
#include "support/wait.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>


namespace Folivra::Test {

// A temporary library with every service the storage talks to, over a clock that stands still.
class StorageFixture : public ::testing::Test
{
protected:
    static constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;

    QString root() { return lib.root(); }
    QString abs(const QString &relative) { return QDir::toNativeSeparators(lib.path(relative)); }
    bool exists(const QString &relative) { return QFileInfo::exists(lib.path(relative)); }
    QByteArray read(const QString &relative) { return TempLibrary::readFile(lib.path(relative)); }
    QString rel(const QString &absolute) { return QDir(root()).relativeFilePath(absolute); }

    // The file-name stamp of the fake clock's now.
    QString stampNow() const
    {
        return QDateTime::fromMSecsSinceEpoch(clock.nowMs(), Qt::LocalTime)
            .toString(QStringLiteral("yyyyMMdd_HHmm"));
    }

    // The whole journal in the order it was written. (Events of one operation share the fake
    // clock's millisecond, so their times cannot order them.)
    QList<Core::HistoryEvent> events()
    {
        auto db = Core::Sqlite::Database::openShared(history.dbPath());
        auto st = db->prepare(QStringLiteral(
            "SELECT ts, action, note_id, title, folder_path, snippet FROM events ORDER BY rowid"));
        QList<Core::HistoryEvent> all;
        while (st.step())
            all.append({st.int64(0), st.text(1), st.optText(2), st.text(3), st.text(4),
                        st.text(5)});
        return all;
    }
    QStringList actions()
    {
        QStringList out;
        for (const auto &e : events())
            out << e.action;
        return out;
    }

    void rescan() { wait(storage.rescan()); }

    TempLibrary lib;
    FakeClock clock;
    Core::NotesRepo notes{lib.db()};
    Core::FoldersRepo folders{lib.db()};
    Core::TagsRepo tags{lib.db()};
    Core::AttachmentsRepo attachments{lib.db()};
    Core::HistoryService history{lib.db(), clock};
    Core::SearchIndexService search{lib.db()};
    Core::LibraryStorage storage{lib.db(), notes, folders, tags, history, search, clock};
};

} // namespace Folivra::Test
