#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace Folivra::Bench {

// The size and make-up of a generated library.
struct LibraryShape
{
    int notes = 10'000;
    quint64 seed = 1;
    // About one folder per this many notes, nested at most three levels deep.
    int notesPerFolder = 50;
    // Modification time of note 0; note i is `i` minutes later, so the newest notes come last.
    qint64 firstModifiedMs = 1'700'000'000'000;
};

// Words the generator plants at known rates, for search benchmarks.
struct CorpusWords
{
    // In about one note in a thousand, nowhere else.
    static constexpr const char *rare = "quetzalcoatl";
    // In well over half of the notes.
    static constexpr const char *common = "project";
    // A Russian word in a few percent of the notes (search it capitalised to exercise the
    // lower-casing: "Бюджет").
    static constexpr const char *cyrillic = "бюджет";
};

// One generated note.
struct GeneratedNote
{
    QString relativePath; // "/"-separated, below the library root, ends in ".md"
    QString title;
    QByteArray body; // UTF-8 Markdown
    qint64 modifiedMs = 0;
};

// A deterministic library of Markdown notes in nested folders, like a real user's: notes of
// 200 B to 200 KB (median about 1.5 KB) in English, Russian or both, with headings, tags, task
// items, tables, fenced flowcharts ("```mermaid") and image links. The same shape always gives
// the same bytes, and any note can be made on its own (note(i) does not depend on the others),
// so benchmarks can rewrite a few notes of a library they generated earlier.
class LibraryGenerator
{
public:
    explicit LibraryGenerator(LibraryShape shape);

    const LibraryShape &shape() const { return m_shape; }
    // Relative folder paths, "/"-separated, every parent before its children.
    const QStringList &folders() const { return m_folders; }
    // 0 <= index < shape().notes.
    GeneratedNote note(int index) const;

    // Creates root and writes every folder and note below it, with the notes' modification
    // times. Yields the total bytes of the notes. Throws std::runtime_error on a write error.
    qint64 writeTo(const QString &root) const;

private:
    LibraryShape m_shape;
    QStringList m_folders;
};

} // namespace Folivra::Bench
