#pragma once

#include "data/models.h"
#include "flowchart/mermaid_flowchart.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QList>
#include <QString>

namespace Folivra::Core {

class SaveFilePicker;
class ShareFacility;

// Shares a note the way the editor's share menu offers it: as Markdown (zipped with its
// attachments when it has any on disk) through the system share facility, or as a PDF saved
// where the user chooses. Errors (files, zip, PDF) end the operation and reach the caller.
class NoteShare
{
public:
    // temporaryDir: where the shared files are written; created when missing. The shared
    // files stay there after the share, and the next share of the same note replaces them.
    NoteShare(ShareFacility &facility, SaveFilePicker &savePicker, QString temporaryDir);

    // text: the note's Markdown as currently edited. Attachments with a deletion time, and
    // those whose file is gone from the note's folder, are left out.
    QCoro::Task<> shareNoteAsMarkdown(Note note, QString text, QList<Attachment> attachments);

    // diagrams: the flowcharts by trimmed source, measured (measureNoteDiagrams) or rasterised.
    // Cancelling the save dialog writes nothing.
    QCoro::Task<> shareNoteAsPdf(Note note, QString text, QList<Attachment> attachments,
        QHash<QString, FlowRaster> diagrams);

private:
    ShareFacility &m_facility;
    SaveFilePicker &m_savePicker;
    QString m_temporaryDir;
};

} // namespace Folivra::Core
