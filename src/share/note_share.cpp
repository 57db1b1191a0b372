/*
 * Writes a note out for sharing. The Markdown share writes the edited text into the temporary
 * folder and hands it to the share facility, first zipping it with the live attachments whose
 * files exist. The PDF share builds the document, asks where to save it and writes it there.
 * Writes go through QSaveFile, so a failed write leaves any earlier file intact.
 */
#include "share/note_share.h"

#include "core/error.h"
#include "pdf/note_pdf.h"
#include "platform/save_file_picker.h"
#include "platform/share_facility.h"
#include "share/note_zip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace Folivra::Core {

namespace {

const QString kMarkdownType = QStringLiteral("text/markdown");
const QString kZipType = QStringLiteral("application/zip");

// Replaces whatever is at path. Written aside and renamed, so a failure leaves no half file.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Error(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

// Attachments with deletedAt set are skipped, and the order of the rest is kept.
QStringList liveNames(const QList<Attachment> &attachments)
{
    QStringList names;
    for (const Attachment &a : attachments) {
        if (!a.deletedAt)
            names << a.fileName;
    }
    return names;
}

} // namespace

NoteShare::NoteShare(ShareFacility &facility, SaveFilePicker &savePicker, QString temporaryDir)
    : m_facility(facility)
    , m_savePicker(savePicker)
    , m_temporaryDir(std::move(temporaryDir))
{ }

QCoro::Task<> NoteShare::shareNoteAsMarkdown(Note note, QString text, QList<Attachment> attachments)
{
    QDir temp(m_temporaryDir);
    if (!temp.mkpath(QStringLiteral(".")))
        throw Error(QStringLiteral("Cannot create %1").arg(m_temporaryDir));
    // completeBaseName drops only the last suffix, so "plan.v2.md" gives "plan.v2" and the shared
    // file is "plan.v2.md" or "plan.v2.zip".
    const QFileInfo noteFile(note.filePath);
    const QString base = noteFile.completeBaseName();
    const QDir folder = noteFile.absoluteDir();

    QList<NoteZip::Entry> files;
    for (const QString &name : liveNames(attachments)) {
        // Attachments lie in the note's own folder: a record's name is taken as a bare file
        // name, so none can reach a file elsewhere. It is also its name inside the archive.
        const QString bare = QFileInfo(name).fileName();
        const QString path = folder.filePath(bare);
        if (!bare.isEmpty() && QFileInfo(path).isFile())
            files.append({path, bare});
    }

    const QString markdownPath = temp.filePath(base + QStringLiteral(".md"));
    writeFile(markdownPath, text.toUtf8());
    // When no attachment file is found, the Markdown is shared alone under its own type and no
    // archive is made.
    if (files.isEmpty()) {
        co_await m_facility.shareFile(markdownPath, kMarkdownType);
        co_return;
    }
    const QString zipPath = temp.filePath(base + QStringLiteral(".zip"));
    // The Markdown goes first in the archive, followed by the attachments under their bare names.
    files.prepend({markdownPath, base + QStringLiteral(".md")});
    NoteZip::write(zipPath, files);
    co_await m_facility.shareFile(zipPath, kZipType);
}

QCoro::Task<> NoteShare::shareNoteAsPdf(Note note, QString text, QList<Attachment> attachments,
    QHash<QString, FlowRaster> diagrams)
{
    const QString base = QFileInfo(note.filePath).completeBaseName();
    // The PDF is built before the save dialog opens, so a cancelled dialog still costs a full
    // build.
    const QByteArray pdf = co_await buildNotePdf(
        note.filePath, std::move(text), liveNames(attachments), std::move(diagrams));
    const QString target
        = co_await m_savePicker.pickSaveFile(base + QStringLiteral(".pdf"), QStringLiteral("pdf"));
    if (target.isEmpty())
        co_return;
    writeFile(target, pdf);
}

} // namespace Folivra::Core
