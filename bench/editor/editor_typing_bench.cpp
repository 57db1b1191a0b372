// One keystroke (with the shortcut lookup and a repaint of the field) in the note editor's
// source mode on a 1 MB note, next to the same keystroke in a bare QPlainTextEdit holding the same
// text: the editor must add nothing per keystroke (no preview render, no save, no scan).
//
//   folivra_editor_typing_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true

#include "data/library_storage.h"
#include "l10n/app_l10n.h"
#include "l10n/app_l10n_delegate.h"
#include "platform/credential_store.h"
#include "state/app_state.h"
#include "support/fake_clock.h"
#include "support/recording_browser.h"
#include "support/temp_library.h"
#include "support/wait.h"
#include "sync/sync_manager.h"
#include "ui/screens/note_editor_screen.h"
#include "ui/widgets/markdown_source_editor.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>

using namespace Folivra;

namespace {

// About 1 MB of the note dialect: prose, 50 tables, 20 flowcharts and 200 task items.
QString largeNote()
{
    // Builds the text one section at a time until it reaches 1 000 000 QChar units, so the last
    // section can run past that size.
    QString text = QStringLiteral("# A long note\n\n");
    int section = 0;
    while (text.size() < 1'000'000) {
        ++section;
        text += QStringLiteral("## Section %1\n\n").arg(section);
        for (int p = 0; p < 6; ++p) {
            // Each paragraph is one sentence repeated four times; the link and paragraph number
            // change with the section and paragraph, and the tag name cycles through 17 values
            // (section % 17).
            text += QStringLiteral(
                "Some **bold** words, some *italic* ones, `code`, a [link](https://"
                "example.com/%1) and #tag%2 in paragraph %3 of the section. ")
                        .arg(section)
                        .arg(section % 17)
                        .arg(p)
                        .repeated(4);
            text += QStringLiteral("\n\n");
        }
        // Sections 4, 8, … 200 each get an eight-row table, which gives the 50 tables.
        if (section % 4 == 0 && section / 4 <= 50) {
            text += QStringLiteral("| Item | Amount | Note |\n|---|---|---|\n");
            for (int r = 0; r < 8; ++r)
                text += QStringLiteral("| row %1 | **%2** | plain |\n").arg(r).arg(r * 12);
            text += QStringLiteral("\n");
        }
        // Sections 10, 20, … 200 each get one flowchart, which gives the 20 flowcharts.
        if (section % 10 == 0 && section / 10 <= 20)
            text += QStringLiteral("```mermaid\nflowchart TD\n  A[Start] --> B{Check}\n"
                                   "  B -->|yes| C[Done]\n  B -->|no| A\n```\n\n");
        // The first 50 sections get four task items each, 200 in all; items with an odd t are
        // checked.
        if (section <= 50) {
            for (int t = 0; t < 4; ++t)
                text += QStringLiteral("- [%1] task %2.%3\n")
                            .arg(t % 2 ? 'x' : ' ')
                            .arg(section)
                            .arg(t);
            text += QStringLiteral("\n");
        }
    }
    return text;
}

void typeInto(QPlainTextEdit *field, benchmark::State &state)
{
    QTextCursor cursor = field->textCursor();
    // Starts the typing in the middle of the document, so every keystroke inserts into the text
    // rather than appending at its end.
    cursor.setPosition(field->document()->characterCount() / 2);
    field->setTextCursor(cursor);
    field->ensureCursorVisible();
    for (auto _ : state) {
        // keyClick sends a press and a release through the widget's own key handling, which is
        // where any shortcut lookup runs. Each iteration inserts one more 'a', so the document
        // grows by one character per iteration.
        QTest::keyClick(field, Qt::Key_A);
        // repaint() paints at once, unlike update(), so the field's paint counts within the timed
        // iteration.
        field->viewport()->repaint();
    }
}

void show(QWidget *window)
{
    // Both benchmarks use the same window size, so the same number of lines is laid out and
    // painted.
    window->resize(900, 720);
    window->show();
    (void)QTest::qWaitForWindowExposed(window);
    // Focus and key events need an active window; qWaitForWindowActive waits for that before any
    // typing.
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window);
}

void BM_BarePlainTextField(benchmark::State &state)
{
    QPlainTextEdit field;
    // Takes the source editor's font, so the bare field lays out the same glyphs as the editor it
    // is compared with.
    field.setFont(Ui::MarkdownSourceEditor(nullptr).font());
    field.setPlainText(largeNote());
    show(&field);
    field.setFocus();
    typeInto(&field, state);
}

void BM_NoteEditorSourceMode(benchmark::State &state)
{
    Test::TempLibrary lib;
    Test::FakeClock clock;
    Core::MemoryCredentialStore credentials;
    Test::RecordingBrowser browser;
    Core::AppEnvironment env;
    env.dirs = lib.dirs();
    env.clock = &clock;
    env.credentials = &credentials;
    env.browser = &browser;
    env.settingsPath = lib.dirs().appConfig + QStringLiteral("/settings.ini");
    Core::AppState app(lib.db(), env);
    // The bootstrap must finish before a note is created.
    Test::wait(app.bootstrap());
    Test::wait(app.sync().locked([]() -> QCoro::Task<> { co_return; }));
    const auto l10n = Core::AppL10nDelegate::load(QStringLiteral("en"));
    const Core::Note note = app.library().createNote(std::nullopt, largeNote());
    {
        Ui::NoteEditorScreen screen(app.actions(), app.listing(), app, *l10n, note.id);
        show(&screen);
        // The screen sets note() later, so the event loop runs until the note is there.
        while (!screen.note())
            QCoreApplication::processEvents();
        // Switches the screen to source mode, so the keystrokes reach the source editor.
        screen.findChild<QToolButton *>(QStringLiteral("modeToggle"))->click();
        screen.sourceEditor()->setFocus();
        // The screen is destroyed at the end of this block, so its closing save happens after the
        // timing.
        typeInto(screen.sourceEditor(), state);
        // The screen saves when it goes; that is not part of a keystroke.
    }
    Test::wait(app.sync().locked([]() -> QCoro::Task<> { co_return; }));
}

BENCHMARK(BM_BarePlainTextField)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_NoteEditorSourceMode)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is built, because the platform is chosen then. It replaces any
    // platform already set.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // QApplication has already removed its own options from argc and argv, so benchmark only sees
    // the rest.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
