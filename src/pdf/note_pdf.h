#pragma once

#include "pdf/pdf_document_builder.h"

#include <QCoro/QCoroTask>

#include <QByteArray>

class QPdfWriter;

namespace Folivra::Core {

// The note as a PDF document: A4 pages with 36-point margins, as many as the text needs, in the
// four DejaVu Sans faces, which the document embeds. noteFilePath gives the folder pictures are
// found in; attachments are the file names of the note's attachments that are not deleted, in
// order: those the text does not show as pictures are listed after a rule at the end. Throws
// Error when the fonts cannot be loaded or the document cannot be written.
QCoro::Task<QByteArray> buildNotePdf(QString noteFilePath, QString text, QStringList attachments,
    QHash<QString, FlowRaster> diagrams);

// The same, at once.
QByteArray renderNotePdf(const NotePdfSource &source);

// Sets the writer to A4 in points and lays the note out in doc, measured on the writer, as
// renderNotePdf prints it.
NotePdfLayout layoutNotePdf(NotePdfDocument &doc, QPdfWriter &writer, const NotePdfSource &source);

} // namespace Folivra::Core
