#pragma once

#include <QString>

namespace Folivra::Test {

// Writes the attachments of the sample note into folder and yields the note's text: headings,
// lists, tasks, a table, a picture, a drawing, a document tile, a missing file and a flowchart.
QString writePreviewSample(const QString &folder);

} // namespace Folivra::Test
