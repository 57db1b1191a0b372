#pragma once

#include "pdf/pdf_document_builder.h"

#include <QString>

class QTemporaryDir;

namespace Folivra::Test {

// A note with one of everything the PDF shows: headings, nested lists from 3, tasks, a quote,
// code, a table, links, a picture in the text, two flowcharts of different widths and two
// attachments left for the end (a picture and a recording). Its files are written into dir.
Core::NotePdfSource sampleNote(const QTemporaryDir &dir);

// The raster of a flowchart source, made by the flowchart engine.
Core::FlowRaster rasterOf(const QString &source);

// A PNG picture of the given size, as bytes; solid colour with a darker frame.
QByteArray picturePng(QSize size, QColor colour);

} // namespace Folivra::Test
