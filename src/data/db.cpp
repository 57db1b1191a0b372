#include "data/db.h"

#include "core/error.h"
#include "core/paths.h"
#include "data/sqlite.h"

#include <QDir>

namespace Folivra::Core {

namespace {
const char *const kCreateSchema = R"sql(
CREATE TABLE folders (
  id TEXT PRIMARY KEY,
  parent_id TEXT REFERENCES folders(id) ON DELETE SET NULL,
  name TEXT NOT NULL,
  path TEXT NOT NULL UNIQUE,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE notes (
  id TEXT PRIMARY KEY,
  folder_id TEXT REFERENCES folders(id) ON DELETE SET NULL,
  title TEXT NOT NULL,
  first_line TEXT NOT NULL,
  file_path TEXT NOT NULL UNIQUE,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  opened_at INTEGER NOT NULL,
  locked INTEGER NOT NULL DEFAULT 0,
  deleted_at INTEGER
);
CREATE INDEX idx_notes_folder ON notes(folder_id);
CREATE INDEX idx_notes_deleted ON notes(deleted_at);
CREATE TABLE tags (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL UNIQUE
);
CREATE TABLE note_tags (
  note_id TEXT NOT NULL REFERENCES notes(id) ON DELETE CASCADE,
  tag_id TEXT NOT NULL REFERENCES tags(id) ON DELETE CASCADE,
  PRIMARY KEY (note_id, tag_id)
);
CREATE TABLE attachments (
  id TEXT PRIMARY KEY,
  note_id TEXT NOT NULL REFERENCES notes(id) ON DELETE CASCADE,
  file_name TEXT NOT NULL,
  last_accessed_at INTEGER NOT NULL,
  deleted_at INTEGER
);
CREATE TABLE sync_state (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
)sql";

const char *const kCreateV2Tables = R"sql(
CREATE TABLE IF NOT EXISTS note_bodies (
  note_id TEXT PRIMARY KEY REFERENCES notes(id) ON DELETE CASCADE,
  body TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS attachment_blobs (
  path TEXT PRIMARY KEY,
  bytes BLOB NOT NULL
);
)sql";

// What the library keeps about note files beyond the notes table: the name a trashed note had
// when the trash had to shorten it, and the time and size of each note file as last read or
// written, which tells the rescan which files another program changed.
const char *const kCreateV3Tables = R"sql(
CREATE TABLE IF NOT EXISTS trash_names (
  note_id TEXT PRIMARY KEY REFERENCES notes(id) ON DELETE CASCADE,
  name TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS note_files (
  note_id TEXT PRIMARY KEY REFERENCES notes(id) ON DELETE CASCADE,
  modified_at INTEGER NOT NULL,
  size INTEGER NOT NULL
);
)sql";

// What the notes list's search reads: live notes newest-opened first with what its text test
// needs, so a common word stops after the first rows and a rare one never reads a whole row;
// and the notes of a tag without walking every note's tags.
const char *const kCreateV4Indexes = R"sql(
CREATE INDEX IF NOT EXISTS idx_notes_live_opened ON notes(opened_at, id, title, first_line)
  WHERE deleted_at IS NULL;
CREATE INDEX IF NOT EXISTS idx_note_tags_tag ON note_tags(tag_id, note_id);
)sql";
} // namespace

AppDb::AppDb(Directories dirs)
    : m_dirs(std::move(dirs))
{
}

AppDb::~AppDb() = default;

QString AppDb::defaultLibraryRoot(const Directories &dirs)
{
    return Paths::join(dirs.documents, QStringLiteral("folivra_library"));
}

Sqlite::Database &AppDb::open()
{
    if (m_db)
        return *m_db;

    const QString root = QDir::cleanPath(defaultLibraryRoot(m_dirs));
    const QString path = Paths::prepare(root, QStringLiteral("folivra.db"));

    auto db = Sqlite::Database::openShared(path);
    int version = 0;
    try {
        configure(*db);
        version = db->userVersion();
    } catch (const Error &e) {
        throw Error(QStringLiteral("Cannot read the database %1: %2")
                        .arg(QDir::toNativeSeparators(path), e.text()));
    }
    if (version > kSchemaVersion) {
        throw Error(QStringLiteral("The database %1 was made by a newer version of Folivra "
                                   "(schema %2, this version knows %3)")
                        .arg(QDir::toNativeSeparators(path))
                        .arg(version)
                        .arg(kSchemaVersion));
    }
    if (version == 0)
        create(*db);
    else if (version < kSchemaVersion)
        upgrade(*db, version);

    m_libraryRoot = root;
    m_dbPath = path;
    m_db = std::move(db);
    return *m_db;
}

void AppDb::configure(Sqlite::Database &db)
{
    db.execScript(QStringLiteral("PRAGMA foreign_keys = ON"));
}

void AppDb::create(Sqlite::Database &db)
{
    // Pages of 16 KiB rather than 4: the notes and their tags are keyed by random ids, so a
    // batch of new notes touches pages all over those indexes, and its commit writes each one.
    // Fewer, larger pages make that commit cost a quarter of the writes. Only a new, empty
    // file takes the setting.
    db.execScript(QStringLiteral("PRAGMA page_size = 16384"));
    // One transaction: a failing statement leaves the file without tables.
    Sqlite::Transaction tx(db);
    db.execScript(QString::fromUtf8(kCreateSchema));
    db.execScript(QString::fromUtf8(kCreateV2Tables));
    db.execScript(QString::fromUtf8(kCreateV3Tables));
    db.execScript(QString::fromUtf8(kCreateV4Indexes));
    db.setUserVersion(kSchemaVersion);
    tx.commit();
}

void AppDb::upgrade(Sqlite::Database &db, int from)
{
    Sqlite::Transaction tx(db);
    if (from < 2)
        db.execScript(QString::fromUtf8(kCreateV2Tables));
    if (from < 3)
        db.execScript(QString::fromUtf8(kCreateV3Tables));
    if (from < 4)
        db.execScript(QString::fromUtf8(kCreateV4Indexes));
    db.setUserVersion(kSchemaVersion);
    tx.commit();
}

} // namespace Folivra::Core
