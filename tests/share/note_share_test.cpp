/*
 * Tests NoteShare and measureNoteDiagrams. A note with no kept attachments is shared as one
 * Markdown file, a note with attachments as a zip, and a PDF is saved where the save picker
 * answers. The fixture builds a temporary root holding library/Trips/Ideas.md and a NoteShare that
 * writes its temporaries into tmp/share, with a recording share facility and a scripted picker.
 * Archives are read back through libzip for times and modes, and through the unzip command for
 * listings and contents.
 */
#include "share/note_diagrams.h"
#include "share/note_share.h"

#include "support/recording_share_facility.h"
#include "support/scripted_save_file_picker.h"
#include "support/test_pictures.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <zip.h>

using namespace Folivra;
using Core::Attachment;
using Core::Note;

namespace {

struct ZipEntry
{
    QString name;
    // Modification time in seconds since the epoch, as libzip reports it.
    qint64 mtime = 0;
    // The Unix mode: the upper 16 bits of the entry's external attributes.
    quint32 mode = 0;
};

// The entries of an archive as libzip reads them back.
QList<ZipEntry> readZip(const QString &path)
{
    QList<ZipEntry> out;
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!archive) {
        ADD_FAILURE() << "cannot open " << path.toStdString();
        return out;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(archive, zip_uint64_t(i), 0, &st);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(archive, zip_uint64_t(i), 0, &system, &attributes);
        // Shifting right by 16 undoes the mode << 16 that zip_maker.h uses when writing. The
        // system byte is read but not compared.
        out.append({QString::fromUtf8(st.name), qint64(st.mtime), attributes >> 16});
    }
    zip_close(archive);
    return out;
}

// What `unzip -l` lists, names only, in archive order.
QStringList unzipListing(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-l"), path});
    // A timeout of 30 s or a nonzero exit fails the test and yields an empty list.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        ADD_FAILURE() << "unzip -l failed";
        return {};
    }
    // Length, date, time, then the name; the table sits between two dashed lines.
    QStringList names;
    bool inTable = false;
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
        if (line.trimmed().startsWith(QStringLiteral("---"))) {
            if (inTable)
                break;
            inTable = true;
            continue;
        }
        if (inTable)
            names << line.simplified().section(' ', 3);
    }
    return names;
}

QByteArray unzipFile(const QString &zip, const QString &name)
{
    QProcess p;
    // -p writes the member's bytes to standard output. The exit code is not checked, so a missing
    // member reads as empty.
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, name});
    p.waitForFinished(30000);
    return p.readAllStandardOutput();
}

class NoteShareTest : public testing::Test
{
protected:
    // share is declared after root, facility and picker, so they exist when it is built. Moving
    // its declaration above them would hand it unconstructed members.
    NoteShareTest()
        : share(facility, picker, root.filePath("tmp/share"))
    {
        QDir(root.path()).mkpath("library/Trips");
        note.id = "c2d3e4f5-0000-4000-8000-000000000001";
        // The note's path is given in native separators, as stored paths would be.
        note.filePath = QDir::toNativeSeparators(root.filePath("library/Trips/Ideas.md"));
        write("Ideas.md", "stored text");
    }

    QString inFolder(const QString &name) const { return root.filePath("library/Trips/" + name); }

    void write(const QString &name, const QByteArray &bytes) const
    {
        QFile f(inFolder(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    Attachment attachment(const QString &name, std::optional<qint64> deletedAt = std::nullopt)
    {
        Attachment a;
        // The id is derived from the file name. A set deletedAt marks the record as trashed.
        a.id = QStringLiteral("a-%1").arg(name);
        a.noteId = note.id;
        a.fileName = name;
        a.deletedAt = deletedAt;
        return a;
    }

    QString temp(const QString &name) const { return root.filePath("tmp/share/" + name); }

    QTemporaryDir root;
    Folivra::Test::RecordingShareFacility facility;
    Folivra::Test::ScriptedSaveFilePicker picker;
    Core::NoteShare share;
    Note note;
};

} // namespace

TEST_F(NoteShareTest, ANoteWithoutAttachmentsIsSharedAsMarkdown)
{
    // The edited text is shared as UTF-8, not the "stored text" on disk.
    const QString text = QStringLiteral("# Ideas\n\nCafé ☕ as edited, not as stored\n");
    Folivra::Test::wait(share.shareNoteAsMarkdown(note, text, {}));
    ASSERT_EQ(facility.shared.size(), 1);
    EXPECT_EQ(facility.shared[0].path, temp("Ideas.md"));
    EXPECT_EQ(facility.shared[0].mimeType, "text/markdown");
    EXPECT_EQ(facility.shared[0].bytes, text.toUtf8());
}

TEST_F(NoteShareTest, PicturesAreZippedAtTheTopLevelAfterTheNoteWithTheirTimesAndPermissions)
{
    write("beach.png", Folivra::Test::pngBytes({20, 10}));
    write("map sketch.png", Folivra::Test::pngBytes({10, 20}));
    const QDateTime beachTime = QDateTime::fromSecsSinceEpoch(1700000000);
    const QDateTime mapTime = QDateTime::fromSecsSinceEpoch(1600000000);
    {
        QFile beach(inFolder("beach.png"));
        ASSERT_TRUE(beach.open(QIODevice::ReadWrite));
        ASSERT_TRUE(beach.setFileTime(beachTime, QFileDevice::FileModificationTime));
        QFile map(inFolder("map sketch.png"));
        ASSERT_TRUE(map.open(QIODevice::ReadWrite));
        ASSERT_TRUE(map.setFileTime(mapTime, QFileDevice::FileModificationTime));
    }
    // rw for the owner and r for the group is 0640. The second file's owner rwx plus read for
    // group and others is 0744. With the regular-file bits these give the 0100640 and 0100744
    // checked below.
    ASSERT_TRUE(QFile::setPermissions(inFolder("beach.png"),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    ASSERT_TRUE(QFile::setPermissions(inFolder("map sketch.png"),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
            | QFileDevice::ReadGroup | QFileDevice::ReadOther));

    Folivra::Test::wait(share.shareNoteAsMarkdown(
        note, "![beach](beach.png)", {attachment("beach.png"), attachment("map sketch.png")}));

    ASSERT_EQ(facility.shared.size(), 1);
    EXPECT_EQ(facility.shared[0].path, temp("Ideas.zip"));
    EXPECT_EQ(facility.shared[0].mimeType, "application/zip");
    // The note comes first, then the attachments in the order given, all at the top level.
    EXPECT_EQ(unzipListing(temp("Ideas.zip")),
        (QStringList {"Ideas.md", "beach.png", "map sketch.png"}));
    EXPECT_EQ(unzipFile(temp("Ideas.zip"), "Ideas.md"), "![beach](beach.png)");
    EXPECT_EQ(unzipFile(temp("Ideas.zip"), "beach.png"), Folivra::Test::pngBytes({20, 10}));

    const QList<ZipEntry> entries = readZip(temp("Ideas.zip"));
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[1].mtime, beachTime.toSecsSinceEpoch());
    EXPECT_EQ(entries[2].mtime, mapTime.toSecsSinceEpoch());
    EXPECT_EQ(entries[1].mode, 0100640u);
    EXPECT_EQ(entries[2].mode, 0100744u);
}

TEST_F(NoteShareTest, MissingFilesAndDeletedRecordsAreLeftOut)
{
    write("kept.png", Folivra::Test::pngBytes({4, 4}));
    write("trashed.png", Folivra::Test::pngBytes({4, 4}));
    QFile outside(root.filePath("library/outside.png"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("secret");
    outside.close();
    // With no kept attachment, the note is shared as plain Markdown. "../Trips/kept.png" leads
    // back into the note's folder and is stored as kept.png, while "../outside.png" leaves the
    // folder and is dropped.
    const struct
    {
        const char *name;
        QList<Attachment> attachments;
        const char *shared;
        QStringList entries;
    } cases[] = {
        {"only a missing file", {attachment("gone.png")}, "Ideas.md", {}},
        {"only a deleted record", {attachment("trashed.png", 1700000000000)}, "Ideas.md", {}},
        {"a record naming a file outside the note's folder",
            {attachment("../Trips/kept.png"), attachment("../outside.png")}, "Ideas.zip",
            {"Ideas.md", "kept.png"}},
        {"one of each and one kept",
            {attachment("gone.png"), attachment("trashed.png", 1700000000000),
                attachment("kept.png")},
            "Ideas.zip", {"Ideas.md", "kept.png"}},
    };
    for (const auto &c : cases) {
        facility.shared.clear();
        Folivra::Test::wait(share.shareNoteAsMarkdown(note, "text", c.attachments));
        ASSERT_EQ(facility.shared.size(), 1) << c.name;
        EXPECT_EQ(facility.shared[0].path, temp(c.shared)) << c.name;
        // Only zip results have a listing to check.
        if (!c.entries.isEmpty()) {
            EXPECT_EQ(unzipListing(temp(c.shared)), c.entries) << c.name;
        }
    }
}

TEST_F(NoteShareTest, SharingAgainReplacesTheTemporaryFiles)
{
    write("kept.png", Folivra::Test::pngBytes({4, 4}));
    Folivra::Test::wait(share.shareNoteAsMarkdown(note, "first", {attachment("kept.png")}));
    // Sharing again must replace the zip, not add to it, so its note entry holds the second text.
    Folivra::Test::wait(share.shareNoteAsMarkdown(note, "second", {attachment("kept.png")}));
    EXPECT_EQ(unzipListing(temp("Ideas.zip")), (QStringList {"Ideas.md", "kept.png"}));
    EXPECT_EQ(unzipFile(temp("Ideas.zip"), "Ideas.md"), "second");

    Folivra::Test::wait(share.shareNoteAsMarkdown(note, "a much longer first text", {}));
    Folivra::Test::wait(share.shareNoteAsMarkdown(note, "short", {}));
    // A shorter text must replace a longer one completely, with no leftover bytes.
    EXPECT_EQ(facility.shared.last().bytes, "short");
}

TEST_F(NoteShareTest, PdfIsSavedWhereTheUserChoosesReplacingWhatIsThere)
{
    const QString target = root.filePath("out/Ideas export.pdf");
    QDir(root.path()).mkpath("out");
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // A 500000-byte file already sits at the target, so a save that did not truncate would keep
    // its tail.
    old.write(QByteArray(500000, 'x'));
    old.close();

    picker.answer = target;
    Folivra::Test::wait(share.shareNoteAsPdf(note, "# Ideas\n\nText", {}, {}));
    EXPECT_EQ(picker.askedName, "Ideas.pdf");
    EXPECT_EQ(picker.askedExtension, "pdf");
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    // A whole PDF starts with "%PDF-" and ends with "%%EOF".
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    EXPECT_TRUE(bytes.trimmed().endsWith("%%EOF"));
    EXPECT_TRUE(facility.shared.isEmpty()) << "a PDF is saved, not shared";
}

TEST_F(NoteShareTest, CancellingTheSaveDialogWritesNothing)
{
    const QStringList before = QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // An empty answer means the dialog was cancelled. Nothing may be created anywhere under the
    // root, not even tmp/share.
    picker.answer.clear();
    Folivra::Test::wait(share.shareNoteAsPdf(note, "# Ideas", {}, {}));
    EXPECT_EQ(picker.calls, 1);
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    EXPECT_EQ(QDir(root.filePath("library/Trips")).entryList(QDir::Files), QStringList {"Ideas.md"});
    EXPECT_TRUE(facility.shared.isEmpty());
}

TEST(NoteDiagrams, EveryFlowchartFenceIsMeasuredUnderItsTrimmedSource)
{
    // The first fence has " \t" after "mermaid", a leading indent and a trailing blank line, so
    // its key must be the trimmed source. The third fence is not a flowchart and the python fence
    // is not mermaid, so neither gets a key.
    const QString text = QStringLiteral("```mermaid \t\n  graph TD\nA[One] --> B[Two]\n\n```\n\n"
                                        "```mermaid\ngraph LR\nC[Three]\n```\n\n"
                                        "```mermaid\nnot a diagram\n```\n\n"
                                        "```python\ngraph TD\nD[x]\n```\n");
    const QHash<QString, Core::FlowRaster> diagrams
        = Folivra::Test::wait(Core::measureNoteDiagrams(text));
    EXPECT_EQ(QSet<QString>(diagrams.keyBegin(), diagrams.keyEnd()),
        (QSet<QString> {"graph TD\nA[One] --> B[Two]", "graph LR\nC[Three]"}));
    for (const Core::FlowRaster &r : diagrams) {
        EXPECT_GT(r.w, 0);
        EXPECT_GT(r.h, 0);
        // Only sizes are measured, so no picture bytes are kept.
        EXPECT_TRUE(r.png.isEmpty()) << "the PDF draws them from their source";
    }
}

// The sizes are those of the rasters: the PDF places each flowchart where its picture went.
TEST(NoteDiagrams, EachDiagramGetsItsRasterSizeOnceWhateverItsRepeats)
{
    QString text;
    QStringList sources;
    // Twelve sources alternate TD and LR. i + 1 x's make each node name, and so each source,
    // different.
    for (int i = 0; i < 12; ++i) {
        sources << QStringLiteral("graph %1\nA%2[Node %2] --> B%2[Next %2]")
                       .arg(i % 2 ? "LR" : "TD")
                       .arg(QString(i + 1, QChar('x')));
        text += QStringLiteral("```mermaid\n%1\n```\n\n").arg(sources.last());
    }
    text += QStringLiteral("```mermaid\n%1\n```\n").arg(sources.first()); // a repeat
    const QHash<QString, Core::FlowRaster> diagrams
        = Folivra::Test::wait(Core::measureNoteDiagrams(text));
    // The repeated first diagram adds no key, so there are still twelve.
    ASSERT_EQ(diagrams.size(), sources.size());
    for (const QString &source : sources) {
        // Each source rasterized alone must give the same width and height as in the batch.
        const std::optional<Core::FlowRaster> alone
            = Folivra::Test::wait(Core::MermaidFlowchart::rasterizeToPng(source));
        ASSERT_TRUE(alone);
        const Core::FlowRaster raster = diagrams.value(source);
        EXPECT_EQ(raster.w, alone->w) << source.toStdString();
        EXPECT_EQ(raster.h, alone->h) << source.toStdString();
        EXPECT_TRUE(raster.png.isEmpty()) << source.toStdString();
    }
}
