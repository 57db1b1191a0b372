#pragma once

#include <QString>

namespace Folivra::Core::PdfFonts {

// The family the four DejaVu Sans faces of the document are registered under: regular, bold,
// oblique and bold oblique, loaded once from the program's own resources. Throws Error when a
// face is missing or does not load.
QString family();

} // namespace Folivra::Core::PdfFonts
