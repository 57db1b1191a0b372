#pragma once

#include <QString>

namespace Folivra::Ui {

// The note's text with its title replaced, the rest kept to the character. A note's title is its
// first line (a heading's marks aside), so:
//  - a heading first line keeps its marks and gets the new words;
//  - a plain first line short enough to be the whole title is replaced;
//  - a long first paragraph (a note that is one block of text) stays as it is and the title is
//    put on a line of its own above it, so renaming never throws text away.
QString retitledText(const QString &text, const QString &title);

} // namespace Folivra::Ui
