/*
 * Tests Ui::NoteMarkdown, a read-only Markdown preview, against fixture files written into a
 * temporary folder. Each embed in a note (pictures, drawings, file tiles, task boxes, tables,
 * flowcharts) appears in items() with its kind, the rectangle the text keeps for it and, for
 * tables and flowcharts, a child widget expected to sit on that rectangle. The show helper builds,
 * sizes and exposes a view, and clicks go to its viewport and are recorded by a
 * RecordingFileOpener that init empties before each test. The long-note tests compare the view
 * with a QTextDocument built in one go by Core::buildNoteDocument, covering the staged build, the
 * sliced layout and the dropping of an outdated build.
 */
#include "ui/preview_sample.h"
#include "support/recording_file_opener.h"
#include "support/test_pictures.h"
#include "markdown/note_document.h"
#include "ui/widgets/mermaid_view.h"
#include "ui/widgets/note_markdown.h"
#include "ui/widgets/preview_table_view.h"
#include "ui/widgets/preview_tiles.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHttpServer>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

using namespace Folivra;
using Kind = Core::PreviewEmbed::Kind;
using Icon = Ui::PreviewTiles::Icon;

class NoteMarkdownTest : public QObject
{
    Q_OBJECT

private:
    // A shown, laid-out preview of text in the temporary folder.
    std::unique_ptr<Ui::NoteMarkdown> show(const QString &text, QSize size = {700, 900})
    {
        auto view = std::make_unique<Ui::NoteMarkdown>(text, m_dir.path(), m_scheme, m_opener);
        view->resize(size);
        view->show();
        // Returns null when the window is never exposed, so every caller checks the pointer with
        // QVERIFY before using it.
        if (!QTest::qWaitForWindowExposed(view.get()))
            return nullptr;
        // Running pending events once lets items() and widget positions reflect the shown layout
        // before the caller inspects them.
        QCoreApplication::processEvents();
        return view;
    }
    void write(const QString &name, const QByteArray &bytes)
    {
        QFile f(QDir(m_dir.path()).filePath(name));
        // QVERIFY in a void helper returns only from the helper, so a failed open is recorded but
        // the calling test keeps going.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    static QByteArray svg(int w, int h)
    {
        return QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='%1' height='%2'>"
                              "<rect width='%1' height='%2' fill='teal'/></svg>")
            .arg(w)
            .arg(h)
            .toUtf8();
    }
    static void click(QWidget *viewport, QPoint at)
    {
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    }
    // Width of the text column, the viewport less 32; items start at x 16, and full-width tiles
    // are expected to span exactly this width.
    int textWidth(Ui::NoteMarkdown &view) const { return view.viewport()->width() - 32; }

    // Holds every fixture and is the base folder against which each view resolves relative
    // targets.
    QTemporaryDir m_dir;
    // Collects the paths the view asks to open; tests compare opened with the list they expect.
    Test::RecordingFileOpener m_opener;
    const Core::ColorScheme m_scheme = Core::ColorScheme::light(0xFF4C7DF0);

    // About 80 000 characters: several parts of prose, quotes, code and the sample note.
    QString longNote()
    {
        const QString sample = Test::writePreviewSample(m_dir.path());
        QString text;
        // 40 parts, each with a heading, 12 wrapping paragraphs, a quote, a fenced code block and
        // a copy of the sample note, whose files writePreviewSample puts in m_dir.
        for (int i = 0; i < 40; ++i) {
            text += QStringLiteral("## Part %1\n\n").arg(i);
            for (int p = 0; p < 12; ++p)
                text += QStringLiteral("Paragraph %1 of part %2, long enough to wrap over more than "
                                       "one line of the preview at its width, with *some* **words** "
                                       "in `code` and [a link](https://example.com).\n\n")
                            .arg(p)
                            .arg(i);
            text += "> A quote\n> over two lines\n\n```\ncode\nblock\n```\n\n" + sample + "\n\n";
        }
        return text;
    }

private slots:
    void initTestCase()
    {
        // Fixtures shared by all tests: bad.png and bad.svg hold bytes that do not decode, while
        // report.pdf and clip.mp4 only need to exist for their tile kinds.
        write("my photo.png", Test::pngBytes({200, 100}));
        write(
            "IMG_1.HEIC", Test::pngBytes({120, 80})); // no HEIC decoder needed to prove the routing
        write("report.pdf", "%PDF-1.4");
        write("clip.mp4", "....");
        write("bad.png", "this is no picture");
        write("drawing.svg", svg(320, 120));
        write("bad.svg", "<svg");
    }

    // Each test's file-open checks see only its own clicks.
    void init() { m_opener.opened.clear(); }

    void attachments_data()
    {
        // Pictures and drawings that decode keep their own size. Existing non-pictures become
        // 56-pixel open tiles. Missing or undecodable targets become 76-pixel broken tiles with a
        // dash subtitle, and both tile kinds span the text width.
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<Icon>("icon");
        QTest::addColumn<QSize>("size"); // width -1: the whole text width

        const QString dash = QStringLiteral("—");
        QTest::newRow("space in target") << "![p](my photo.png)" << Kind::Picture << "my photo.png"
                                         << "" << Icon::None << QSize(200, 100);
        QTest::newRow("heic in capitals") << "![h](IMG_1.HEIC)" << Kind::Picture << "IMG_1.HEIC"
                                          << "" << Icon::None << QSize(120, 80);
        QTest::newRow("existing pdf") << "![r](report.pdf)" << Kind::OpenTile << "report.pdf"
                                      << "" << Icon::Document << QSize(-1, 56);
        QTest::newRow("video") << "![c](clip.mp4)" << Kind::OpenTile << "clip.mp4"
                               << "" << Icon::Play << QSize(-1, 56);
        QTest::newRow("missing file") << "![g](gone.pdf)" << Kind::BrokenTile << "gone.pdf" << dash
                                      << Icon::BrokenPicture << QSize(-1, 76);
        QTest::newRow("missing picture") << "![g](gone.jpg)" << Kind::BrokenTile << "gone.jpg"
                                         << dash << Icon::BrokenPicture << QSize(-1, 76);
        QTest::newRow("undecodable picture") << "![b](bad.png)" << Kind::BrokenTile << "bad.png"
                                             << dash << Icon::BrokenPicture << QSize(-1, 76);
        QTest::newRow("drawing") << "![d](drawing.svg)" << Kind::Svg << "drawing.svg"
                                 << "" << Icon::None << QSize(320, 120);
        QTest::newRow("unreadable drawing") << "![d](bad.svg)" << Kind::BrokenTile << "bad.svg"
                                            << dash << Icon::BrokenPicture << QSize(-1, 76);
    }

    void attachments()
    {
        QFETCH(QString, markdown);
        QFETCH(Kind, kind);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(Icon, icon);
        QFETCH(QSize, size);

        // Paragraphs before and after make the embed sit in the middle of the text, and exactly
        // one item must come from it.
        auto view = show("Before\n\n" + markdown + "\n\nAfter");
        QVERIFY(view);
        const auto items = view->items();
        QCOMPARE(items.size(), 1);
        const auto &shown = items[0].shown;
        QCOMPARE(shown.kind, kind);
        // Title, subtitle and icon describe tiles, so they are checked only for kinds other than
        // pictures and drawings.
        if (kind != Kind::Picture && kind != Kind::Svg) {
            QCOMPARE(shown.title, title);
            QCOMPARE(shown.subtitle, subtitle);
            QCOMPARE(shown.icon, icon);
        }
        QCOMPARE(items[0].rect.size(),
            QSize(size.width() < 0 ? textWidth(*view) : size.width(), size.height()));
        QCOMPARE(items[0].rect.left(), 16);
        QCOMPARE(view->text(), "Before\n\n" + markdown + "\n\nAfter"); // never rewritten
    }

    void bigPicturesAreShrunkToTheWidthAnd420()
    {
        write("wide.png", Test::pngBytes({1600, 400}));
        write("tall.png", Test::pngBytes({500, 1000}));
        auto view = show("![w](wide.png)\n\n![t](tall.png)", {600, 900});
        QVERIFY(view);
        const auto items = view->items();
        // The 1600x400 picture shrinks to the text width and keeps its 4:1 ratio; the 500x1000 one
        // is capped at a height of 420, which gives a width of 210.
        QCOMPARE(items[0].rect.size(), QSize(textWidth(*view), textWidth(*view) / 4));
        QCOMPARE(items[1].rect.size(), QSize(210, 420));
    }

    void openTileOpensTheFileOutside()
    {
        auto view = show("Intro\n\n![r](report.pdf)\n\n![g](gone.pdf)");
        QVERIFY(view);
        const auto items = view->items();
        const QString pdf = QDir(m_dir.path()).filePath("report.pdf");

        // Clicking the broken tile or the text, or pressing on one tile and releasing over
        // another, must open nothing.
        click(view->viewport(), items[1].rect.center()); // the broken tile
        click(view->viewport(), QPoint(20, 20)); // the text
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, items[0].rect.center());
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, items[1].rect.center());
        QCOMPARE(m_opener.opened, QStringList());

        // Only a full click inside the open tile hands its absolute path to the opener.
        click(view->viewport(), items[0].rect.center());
        QCOMPARE(m_opener.opened, QStringList {pdf});
    }

    void linksAndTaskBoxesDoNothing()
    {
        auto view = show("- [ ] task\n- [x] done\n\nA [link](https://example.com) here.");
        QVERIFY(view);
        // The preview takes no text interaction, so the clicks, double-click and drag below must
        // change neither the text, the task boxes nor the selection.
        QCOMPARE(view->textInteractionFlags(), Qt::NoTextInteraction);
        const QString before = view->document()->toPlainText();
        const auto items = view->items();
        // Block 2 is the paragraph after the two task lines, and offset 4 falls inside the word
        // "link".
        const QTextBlock para = view->document()->findBlockByNumber(2);
        QVERIFY(para.text().startsWith("A link"));
        QTextCursor onLink(para);
        onLink.setPosition(para.position() + 4);
        const QPoint link = view->cursorRect(onLink).center();

        click(view->viewport(), items[0].rect.center());
        click(view->viewport(), items[1].rect.center());
        click(view->viewport(), link);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, link);
        // A press near the top left dragged onto the link would select text in an interactive
        // view.
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(17, 17));
        QTest::mouseMove(view->viewport(), link);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, link);
        QCoreApplication::processEvents();

        QCOMPARE(view->document()->toPlainText(), before);
        QCOMPARE(view->items()[0].shown.icon, Icon::TaskOpen);
        QCOMPARE(view->items()[1].shown.icon, Icon::TaskDone);
        QVERIFY(!view->textCursor().hasSelection());
        QCOMPARE(m_opener.opened, QStringList());
    }

    void onlyTheLowerCaseMermaidFenceIsAFlowchart()
    {
        auto view
            = show("```mermaid\ngraph TD\nA --> B\n```\n\n```Mermaid\ngraph TD\nC --> D\n```");
        QVERIFY(view);
        const auto items = view->items();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].shown.kind, Kind::Mermaid);
        auto *diagram = qobject_cast<Ui::MermaidView *>(items[0].widget);
        QVERIFY(diagram && diagram->isVisible());
        QCOMPARE(diagram->shown(), Ui::MermaidView::Shown::Diagram);
        // QTRY because the widget may reach its rectangle only after more events have run.
        QTRY_COMPARE(diagram->geometry(), view->items()[0].rect);
        const QString text = view->document()->toPlainText();
        QVERIFY(!text.contains("A --> B"));
        QVERIFY(text.contains("graph TD\nC --> D"));
    }

    void aFlowchartThatDoesNotParseKeepsItsRoomAsRawText()
    {
        // The block has no graph header, so examination fails and the view falls back to raw text.
        auto view = show("```mermaid\nA --> B\nB --> C\n```\n\nAfter the block.");
        QVERIFY(view);
        auto *diagram = qobject_cast<Ui::MermaidView *>(view->items()[0].widget);
        QVERIFY(diagram);
        QTRY_COMPARE(diagram->shown(), Ui::MermaidView::Shown::RawText);
        // The raw text is taller than the progress band it replaced: the text makes room.
        QTRY_COMPARE(diagram->height(), diagram->sizeHint().height());
        QTRY_COMPARE(diagram->geometry(), view->items()[0].rect);
        QTextCursor after(view->document()->lastBlock());
        // The next paragraph must begin below the grown widget, showing that the room kept in the
        // text grew with it.
        QVERIFY(view->cursorRect(after).top() >= diagram->geometry().bottom());
    }

    void tablesShowPlainCellsAndScrollSideways()
    {
        auto view = show("Before\n\n| **Head** | b |\n|---|---|\n| **bold** *it* | `c` |\n\nAfter");
        QVERIFY(view);
        const auto items = view->items();
        QCOMPARE(items.size(), 1);
        auto *table = qobject_cast<Ui::PreviewTableView *>(items[0].widget);
        QVERIFY(table);
        // Inline markup is removed from cells: "**bold** *it*" becomes "bold it" and the backticks
        // around c disappear.
        QCOMPARE(table->table().rows[0].cells, (QStringList {"Head", "b"}));
        QCOMPARE(table->table().rows[1].cells, (QStringList {"bold it", "c"}));
        QCOMPARE(table->geometry(), items[0].rect);
        QCOMPARE(table->width(), textWidth(*view));
        QCOMPARE(table->height(), table->contentSize().height());
        // Two narrow columns fit, so there is no horizontal bar and the height equals the content
        // height.
        QVERIFY(!table->horizontalScrollBar()->isVisible());

        // Set off by 8 pixels from the paragraphs around it.
        QTextCursor end(view->document()->firstBlock());
        end.movePosition(QTextCursor::EndOfBlock);
        const int gap = table->y() - (view->cursorRect(end).bottom() + 1);
        QVERIFY2(gap >= 8, qPrintable(QString::number(gap)));

        QString wide = "|";
        QString rule = "|";
        // Thirty columns are far wider than the text: the table stays at text width, shows a
        // horizontal bar, and grows by the bar's height so that no row is covered.
        for (int i = 0; i < 30; ++i) {
            wide += QStringLiteral(" column %1 |").arg(i);
            rule += "---|";
        }
        view->setSource(wide + "\n" + rule + "\n", m_dir.path());
        QCoreApplication::processEvents();
        // setSource rebuilds the items, so the table widget is fetched again.
        table = qobject_cast<Ui::PreviewTableView *>(view->items()[0].widget);
        QVERIFY(table->contentSize().width() > textWidth(*view));
        QCOMPARE(table->width(), textWidth(*view));
        QTRY_VERIFY(table->horizontalScrollBar()->isVisible());
        QCOMPARE(table->height(),
            table->contentSize().height() + table->horizontalScrollBar()->height());
    }

    void widgetsFollowScrollingAndRelayout()
    {
        QString text;
        for (int i = 0; i < 80; ++i)
            text += QStringLiteral("Paragraph %1 of a long note.\n\n").arg(i);
        text += "| a | b |\n|---|---|\n| 1 | 2 |\n";
        auto view = show(text, {500, 400});
        QVERIFY(view);
        // Scrolling to the end brings the table after the 80 paragraphs into view, and its widget
        // must move with the scroll onto its rectangle inside the viewport.
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        auto items = view->items();
        QVERIFY(items[0].widget->isVisible());
        QCOMPARE(items[0].widget->geometry(), items[0].rect);
        QVERIFY(view->viewport()->rect().contains(items[0].rect));

        // Narrowing the view rewraps the text, and the widget must follow to its new rectangle and
        // the new text width.
        view->resize(300, 400);
        QCoreApplication::processEvents();
        items = view->items();
        QTRY_COMPARE(items[0].widget->geometry(), view->items()[0].rect);
        QCOMPARE(items[0].widget->width(), textWidth(*view));
    }

    void drawingsAreReadOncePerPath()
    {
        write("sketch.svg", svg(100, 50));
        auto view = show("![s](sketch.svg)");
        QVERIFY(view);
        QCOMPARE(view->items()[0].rect.size(), QSize(100, 50));
        // Rewriting the same path with a new size and reloading keeps 100x50, so the size first
        // read for a path is reused; a new path is read again and gives 200x80.
        write("sketch.svg", svg(200, 80));
        view->setSource("Changed text\n\n![s](sketch.svg)", m_dir.path());
        QCoreApplication::processEvents();
        QCOMPARE(view->items()[0].rect.size(), QSize(100, 50));
        write("sketch 2.svg", svg(200, 80));
        view->setSource("![s](sketch 2.svg)", m_dir.path());
        QCoreApplication::processEvents();
        QCOMPARE(view->items()[0].rect.size(), QSize(200, 80));
    }

    void networkPicturesLoadOrBreak()
    {
        QHttpServer server;
        const QByteArray picture = Test::pngBytes({90, 60});
        // A local HTTP server serves one PNG and one 404, so both network outcomes happen without
        // reaching outside the machine.
        server.route("/p.png", [picture] { return QHttpServerResponse("image/png", picture); });
        server.route("/missing.png",
            [] { return QHttpServerResponse(QHttpServerResponder::StatusCode::NotFound); });
        const int port = server.listen(QHostAddress::LocalHost);
        QVERIFY(port > 0);
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);

        auto view = show("![a](" + base + "/p.png)\n\n![b](" + base + "/missing.png)");
        QVERIFY(view);
        // Network pictures arrive later: the one that loads takes its own 90x60 size, and the
        // missing one becomes a broken tile titled with its full URL.
        QTRY_COMPARE(view->items()[0].rect.size(), QSize(90, 60));
        QCOMPARE(view->items()[0].shown.kind, Kind::NetworkPicture);
        QTRY_COMPARE(view->items()[1].shown.kind, Kind::BrokenTile);
        QCOMPARE(view->items()[1].shown.title, base + "/missing.png");
    }

    // Pictures are decoded away from the UI thread: drawn once they arrive, or turned into the
    // broken tile when the data does not hold what the header promised.
    void picturesAreDecodedAsideAndThenDrawn()
    {
        QImage red(300, 200, QImage::Format_RGB32);
        red.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        red.save(&buffer, "PNG");
        write("red.png", bytes);
        write("cut.png", bytes.left(60)); // the header and its size, no picture data
        auto view = show("![r](red.png)\n\n![c](cut.png)");
        QVERIFY(view);
        const QRect rect = view->items()[0].rect;
        // The reserved size is known at once from the header, while the red centre pixel appears
        // only after the decoded picture is drawn.
        QCOMPARE(rect.size(), QSize(300, 200));
        QTRY_COMPARE(view->grab().toImage().pixelColor(rect.center()), QColor(Qt::red));
        // The cut file still has a readable size, so it turns into the broken tile only once
        // decoding fails.
        QTRY_COMPARE(view->items()[1].shown.kind, Kind::BrokenTile);
        QCOMPARE(view->items()[1].shown.title, QStringLiteral("cut.png"));
    }

    // A very long note shows its beginning first; the whole takes its place with the reader
    // still where they were.
    void theWholeNoteTakesTheBeginningsPlaceWhereTheReaderIs()
    {
        const QString text = longNote();
        // The reference built in one go gives the full character count the view must reach.
        QTextDocument reference;
        Core::buildNoteDocument(reference, text, m_dir.path(), Core::NoteDocumentStyle());
        Ui::NoteMarkdown view(text, m_dir.path(), m_scheme, m_opener);
        view.resize(700, 900);
        view.show();
        // No event loop yet, so only the beginning is there.
        QVERIFY(view.document()->characterCount() < reference.characterCount() / 2);
        // Asking for the document size lays out what is there so far, giving the scroll bar a
        // range whose middle can be reached.
        view.document()->documentLayout()->documentSize();
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
        const int top = view.verticalScrollBar()->value();
        // Halfway must already lie past the first 900-pixel screen.
        QVERIFY(top > 900);
        // The position under a point near the top records which text the reader sees, so it can be
        // compared after the whole note arrives.
        const int shown = view.cursorForPosition(QPoint(20, 20)).position();

        QTRY_COMPARE(view.document()->characterCount(), reference.characterCount());
        QCOMPARE(view.verticalScrollBar()->value(), top);
        QCOMPARE(view.cursorForPosition(QPoint(20, 20)).position(), shown);
        // Laying out the whole note ends later still; up to 60 seconds are allowed.
        QTRY_VERIFY_WITH_TIMEOUT(view.isLaidOut(), 60'000);
    }

    // A whole note still being built when the view moves on to another is dropped: the view
    // ends with the note it was last given, not with the one that finished last.
    void aNoteBuiltAsideForAnEarlierSourceIsDropped()
    {
        // The first is the longer, so that its build is the one to end last.
        const QString first = longNote().repeated(4);
        const QString second = QStringLiteral("# The other note\n\n") + longNote()
            + QStringLiteral("\n\nThe end of the other note.\n");
        QTextDocument reference;
        Core::buildNoteDocument(reference, second, m_dir.path(), Core::NoteDocumentStyle());
        // The view is built but not shown, so its first build is running when setSource arrives.
        Ui::NoteMarkdown view(first, m_dir.path(), m_scheme, m_opener);
        view.resize(700, 900);
        QThread::msleep(5); // its whole note is being built now, and cannot arrive yet
        view.setSource(second, m_dir.path());
        view.show();
        QTRY_VERIFY_WITH_TIMEOUT(view.isLaidOut(), 60'000);
        QThreadPool::globalInstance()->waitForDone(); // any late build has ended
        QTest::qWait(50); // and its hand-over, if any, has run
        // Matching the second reference and its closing sentence shows that the first, longer
        // build was dropped even though it ended later.
        QCOMPARE(view.document()->characterCount(), reference.characterCount());
        QVERIFY(view.document()->lastBlock().text().contains(u"The end of the other note."));
    }

    // A long note is shown at once and laid out in slices; the result is the layout made all at
    // once: every block, every widget and every pixel in the same place.
    void aLongNoteIsLaidOutInSlicesAsIfMadeAtOnce()
    {
        const QString text = longNote();
        const QSize size(700, 900);

        auto sliced = std::make_unique<Ui::NoteMarkdown>(text, m_dir.path(), m_scheme, m_opener);
        sliced->resize(size);
        sliced->show();
        QVERIFY(QTest::qWaitForWindowExposed(sliced.get()));
        QVERIFY(!sliced->isLaidOut()); // the first screen came first
        // The event loop runs between the slices.
        bool turnBeforeTheEnd = false;
        // A zero timer runs on the next turn of the event loop, and if the layout were done in one
        // go isLaidOut would already be true by then.
        QTimer::singleShot(0, [&] { turnBeforeTheEnd = !sliced->isLaidOut(); });
        QTRY_VERIFY_WITH_TIMEOUT(sliced->isLaidOut(), 60'000);
        QVERIFY(turnBeforeTheEnd);

        // This view is shown only after its whole note is present and laid out by documentSize,
        // giving the reference of a layout made all at once.
        auto whole = std::make_unique<Ui::NoteMarkdown>(text, m_dir.path(), m_scheme, m_opener);
        whole->resize(size);
        // Its beginning comes first; once the whole note is there, everything before the first
        // paint.
        QTextDocument reference;
        Core::buildNoteDocument(reference, text, m_dir.path(), Core::NoteDocumentStyle());
        QTRY_COMPARE(whole->document()->characterCount(), reference.characterCount());
        whole->document()->documentLayout()->documentSize();
        whole->show();
        QVERIFY(QTest::qWaitForWindowExposed(whole.get()));

        // Both settled: flowcharts examined, widgets placed.
        const auto settled = [](Ui::NoteMarkdown &view) {
            for (const auto &item : view.items()) {
                if (item.widget && item.widget->geometry() != item.rect)
                    return false;
            }
            return true;
        };
        QTRY_VERIFY(settled(*sliced) && settled(*whole));

        // Collects each block's bounding rectangle so that the two layouts can be compared block
        // by block.
        const auto blocks = [](Ui::NoteMarkdown &view) {
            QList<QRectF> out;
            QAbstractTextDocumentLayout *layout = view.document()->documentLayout();
            for (QTextBlock b = view.document()->begin(); b.isValid(); b = b.next())
                out << layout->blockBoundingRect(b);
            return out;
        };
        QCOMPARE(blocks(*sliced), blocks(*whole));
        const auto slicedItems = sliced->items();
        const auto wholeItems = whole->items();
        QCOMPARE(slicedItems.size(), wholeItems.size());
        for (int i = 0; i < slicedItems.size(); ++i) {
            QCOMPARE(slicedItems[i].rect, wholeItems[i].rect);
            QCOMPARE(slicedItems[i].shown.kind, wholeItems[i].shown.kind);
        }
        // The layout reports a changed size on a zero timer.
        QTRY_COMPARE(sliced->verticalScrollBar()->maximum(), whole->verticalScrollBar()->maximum());
        // At the top, at 37% and at the bottom, both views are scrolled alike and must render
        // identical images.
        for (const qreal at : {0.0, 0.37, 1.0}) {
            for (Ui::NoteMarkdown *view : {sliced.get(), whole.get()})
                view->verticalScrollBar()->setValue(qRound(view->verticalScrollBar()->maximum() * at));
            QTRY_VERIFY(settled(*sliced) && settled(*whole));
            // Scroll bars of the tables come and go on queued calls.
            QTRY_COMPARE(sliced->grab().toImage(), whole->grab().toImage());
        }
    }

    void sampleNote()
    {
        const QString text = Test::writePreviewSample(m_dir.path());
        auto view = show(text, {760, 1900});
        QVERIFY(view);
        const auto items = view->items();
        QList<Kind> kinds;
        for (const auto &item : items)
            kinds << item.shown.kind;
        // The sample note gives three task boxes, a table, a picture, a drawing, an open tile, a
        // broken tile and a flowchart, in that order.
        QCOMPARE(kinds,
            (QList<Kind> {Kind::TaskBox, Kind::TaskBox, Kind::TaskBox, Kind::Table, Kind::Picture,
                Kind::Svg, Kind::OpenTile, Kind::BrokenTile, Kind::Mermaid}));
        // Tables and flowcharts sit exactly on the room the text keeps for them.
        for (int i = 0; i < items.size(); ++i) {
            if (!items[i].widget)
                continue;
            QTRY_COMPARE(items[i].widget->geometry(), view->items()[i].rect);
            QVERIFY(items[i].widget->isVisible());
        }
        // When FOLIVRA_SCREENSHOT names a file, the rendered sample is saved there; otherwise
        // nothing is written.
        const QByteArray out = qgetenv("FOLIVRA_SCREENSHOT");
        if (!out.isEmpty())
            QVERIFY(view->grab().save(QString::fromLocal8Bit(out)));
    }
};

QTEST_MAIN(NoteMarkdownTest)
#include "note_markdown_test.moc"
