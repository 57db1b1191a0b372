// Opens notes in the rich-text document and writes them back, as the editor does:
//   1. without an edit: is the text identical?
//   2. with one word changed in one paragraph: which lines differ besides the edited one?
// Usage: folivra_wysiwyg_roundtrip [generated-notes=250] [--show-failures]

#include "corpus/library_generator.h"
#include "diff/line_diff.h"
#include "markdown/wysiwyg_bridge.h"
#include "markdown/wysiwyg_document.h"

#include <QDir>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>
#include <optional>

using namespace Folivra;

namespace {
// Passed unchanged to every stateFromMarkdown and markdownFrom call below, so both directions of
// the conversion see the same folder.
const QString kFolder = QStringLiteral("/home/user/Documents/Folivra/Notes");

// One note of the corpus: name appears only in the failure lines printed with --show-failures, and
// text is the Markdown that the written-back result is compared against.
struct Note
{
    QString name;
    QString text;
};

// Changes the first word of three letters or more in the first plain paragraph and yields it;
// nothing when the note has no such word.
std::optional<QString> editOneWord(QTextDocument &doc)
{
    // Matches a whole word of three or more word characters; the Unicode option lets \w and \b
    // cover non-ASCII letters such as Cyrillic. The static object is compiled once for all calls.
    static const QRegularExpression word(QStringLiteral(R"(\b\w{3,}\b)"),
        QRegularExpression::UseUnicodePropertiesOption);
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        // Skips list items, headings, block quotes, table cells and blocks holding an embedded
        // object, so the edited paragraph is plain text.
        if (block.textList() || format.headingLevel() > 0
            || format.intProperty(QTextFormat::BlockQuoteLevel) > 0
            || QTextCursor(block).currentTable()
            || block.text().contains(QChar::ObjectReplacementCharacter))
            continue;
        // A plain word, outside links and code, so the edit is a word and nothing else.
        auto it = word.globalMatch(block.text());
        // If a match sits in a link or in monospace text, the next match in the same block is
        // tried; the search moves to the next block only when this one runs out.
        while (it.hasNext()) {
            const auto m = it.next();
            QTextCursor cursor(block);
            // A cursor's charFormat belongs to the character before its position, so start + 1
            // reads the format of the word's first character.
            cursor.setPosition(block.position() + int(m.capturedStart()) + 1);
            const QTextCharFormat format = cursor.charFormat();
            if (format.isAnchor() || format.fontFixedPitch())
                continue;
            // Selects the word from its start to its end and replaces it. For example, "The quick
            // fox" becomes "Edited quick fox", and "The" is returned.
            cursor.setPosition(block.position() + int(m.capturedStart()));
            cursor.setPosition(block.position() + int(m.capturedEnd()), QTextCursor::KeepAnchor);
            cursor.insertText(QStringLiteral("Edited"));
            // The original word is returned so that main can rebuild the line it expects after the
            // edit.
            return m.captured();
        }
    }
    // Such a note still counts toward the unedited comparison, but not toward the edit statistics.
    return std::nullopt;
}

QList<Note> corpus(int generated)
{
    QList<Note> notes;
    const Bench::LibraryGenerator generator({.notes = generated, .seed = 23});
    for (int i = 0; i < generated; ++i) {
        const Bench::GeneratedNote note = generator.note(i);
        notes.append({note.relativePath, QString::fromUtf8(note.body)});
    }
    const QDir hand(QStringLiteral(FOLIVRA_ROUNDTRIP_NOTES));
    for (const QString &name : hand.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name)) {
        QFile file(hand.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            notes.append({QStringLiteral("hand/") + name, QString::fromUtf8(file.readAll())});
    }
    return notes;
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The first argument is taken as the count only when it parses to a positive number.
    // "--show-failures" given alone parses to 0, so 250 notes are generated.
    const int generated = args.size() > 1 && args[1].toInt() > 0 ? args[1].toInt() : 250;
    const bool show = args.contains(QStringLiteral("--show-failures"));

    const QList<Note> notes = corpus(generated);
    int identical = 0;
    int edited = 0;
    int editOnlyItsLine = 0;
    int linesOutside = 0;
    int onlyTheWord = 0;
    for (const Note &note : notes) {
        const auto state = Core::stateFromMarkdown(note.text, kFolder);
        const QString back = Core::markdownFrom(*state, kFolder);
        if (back == note.text)
            ++identical;
        else if (show)
            std::printf("NOT IDENTICAL %s\n", qPrintable(note.name));

        // The note is parsed a second time so that the edit works on a fresh document and leaves
        // the unedited state alone.
        const auto editedState = Core::stateFromMarkdown(note.text, kFolder);
        const std::optional<QString> word = editOneWord(editedState->document());
        if (!word)
            continue;
        ++edited;
        const QString after = Core::markdownFrom(*editedState, kFolder);
        int removed = 0;
        int added = 0;
        QString oldLine, newLine;
        // oldLine and newLine keep the last removed and added lines; they are the edited line's
        // two versions only when exactly one line of each kind appears.
        for (const Core::DiffLine &line : Core::diffLines(note.text, after)) {
            removed += line.op == Core::DiffOp::Removed;
            added += line.op == Core::DiffOp::Added;
            if (line.op == Core::DiffOp::Removed)
                oldLine = line.text;
            if (line.op == Core::DiffOp::Added)
                newLine = line.text;
        }
        // Within the edited line: only the word, or did the writer reformat the rest of it?
        QString expected = oldLine;
        // Rebuilds the expected new line by replacing the first whole-word occurrence of the
        // original word in the old line. For example, "The quick fox" with "The" gives "Edited
        // quick fox".
        const QRegularExpression whole(QStringLiteral("\\b") + QRegularExpression::escape(*word)
                + QStringLiteral("\\b"),
            QRegularExpression::UseUnicodePropertiesOption);
        if (const auto m = whole.match(expected); m.hasMatch())
            expected.replace(m.capturedStart(), m.capturedLength(), QStringLiteral("Edited"));
        if (removed == 1 && added == 1 && newLine == expected)
            ++onlyTheWord;
        else if (show && removed == 1 && added == 1)
            std::printf("LINE REWRITTEN %s:\n  - %s\n  + %s\n", qPrintable(note.name),
                qPrintable(oldLine), qPrintable(newLine));
        // Diff lines beyond the one edited line: -1 +1 gives 0, -3 +2 gives 2, and -0 +0 gives 0,
        // although that case is not counted as only its line.
        const int outside = qMax(0, qMax(removed, added) - 1);
        linesOutside += outside;
        if (outside == 0 && removed == 1 && added == 1)
            ++editOnlyItsLine;
        else if (show)
            std::printf("EDIT SPREAD %s: -%d +%d\n", qPrintable(note.name), removed, added);
    }

    // The hand-written count is whatever remains after the generated notes.
    const int total = int(notes.size());
    std::printf("notes: %d (%d generated, %d hand-written)\n", total, qMin(generated, total),
        total - qMin(generated, total));
    // qMax(1, …) keeps the percentage finite for an empty corpus; the same applies below when no
    // note was edited.
    std::printf("identical without an edit: %d / %d (%.1f %%)\n", identical, total,
        100.0 * identical / qMax(1, total));
    std::printf("one word edited: %d notes; only the edited line changed in %d (%.1f %%); "
                "lines changed outside the edited one: %d in all\n",
        edited, editOnlyItsLine, 100.0 * editOnlyItsLine / qMax(1, edited), linesOutside);
    std::printf("edited line otherwise as written (only the word differs): %d / %d (%.1f %%)\n",
        onlyTheWord, edited, 100.0 * onlyTheWord / qMax(1, edited));
    // Always 0; the counts are reported, not judged.
    return 0;
}
