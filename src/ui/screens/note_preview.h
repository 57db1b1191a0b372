#pragma once

#include <QString>

class QWidget;

namespace Folivra::Ui {

// The rendered view of a note's text, its attachments resolved against the note's folder (an
// absolute directory). The editor makes a new one whenever it shows the preview of a changed
// text, so it never renders while the user types.
QWidget *makeNotePreview(const QString &text, const QString &folder, QWidget *parent);

} // namespace Folivra::Ui
