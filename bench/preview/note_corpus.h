#pragma once

#include <QByteArray>

namespace Folivra::Bench {

struct NoteCorpusShape
{
    int bytes = 1 << 20;
    int tables = 50;
    int flowcharts = 20;
    int tasks = 200;
    int pictures = 0; // references to pictureName(i), which the caller writes next to the note
};

// The file name the note gives its i-th picture.
QByteArray pictureName(int i);

// A long, deterministic note in the app's Markdown dialect: sections of headings, paragraphs
// with inline formatting and links, lists, quotes and code, with the tables, flowcharts and
// task items (and pictures) spread evenly through it. Always the same bytes for the same shape.
QByteArray richNote(const NoteCorpusShape &shape = {});

} // namespace Folivra::Bench
