#pragma once

#include "pdf/pdf_document_builder.h"

#include <QString>

class QTemporaryDir;

namespace Folivra::Test {

// A note with one of everything the PDF shows: headings, nested lists from 3, tasks, a quote,
// code, a table, links, a picture in the text, two flowcharts of different widths and two
// attachments left for the end (a picture and a recording). Its files are written into dir.
Core::NotePdfSource sampleNote(const QTemporaryDir &dir);

// A flowchart source measured for print by the flowchart engine, as sharing hands it over.
Core::FlowRaster measuredOf(const QString &source);

// A PNG picture of the given size, as bytes; solid colour with a darker frame.
QByteArray picturePng(QSize size, QColor colour);

} // namespace Folivra::Test
