/*
 * Exercises Ui::MermaidView and Ui::MermaidFlowchart with QtTest. A view built from source text
 * shows a progress band until it is first exposed. On exposure it examines the text and either
 * draws the diagram or falls back to the raw source. Later setSource calls switch between
 * progress, diagram and raw text depending on whether that first examination failed. Lines the
 * flowchart cannot draw are listed in a hint label under the chart, and flowchart sizing is
 * checked through canvasSize and the scroll bars of its strip.
 */
#include "ui/widgets/mermaid_flowchart.h"
#include "ui/widgets/mermaid_view.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

using namespace Folivra;
using Shown = Ui::MermaidView::Shown;

class MermaidViewTest : public QObject
{
    Q_OBJECT

private:
    // Every view here takes the same light scheme, so the style checks can look for its colour
    // names.
    const Core::ColorScheme m_scheme = Core::ColorScheme::light(0xFF4C7DF0);

private slots:
    void examinesOnFirstShow_data();
    void examinesOnFirstShow();
    void textThatStopsParsingShowsProgressNotRawText();
    void rawTextIsTheSourceInMonospace();
    void wideDiagramScrollsSidewaysTallOneTakesItsHeight();
    void linesTheDiagramCannotDrawAreListedUnderIt();
};

// Each row gives a source, whether examination should fail, and what is shown before and after the
// first exposure; both unparseable rows show progress until exposed and raw text afterwards.
void MermaidViewTest::examinesOnFirstShow_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<Shown>("beforeShow");
    QTest::addColumn<Shown>("afterShow");
    QTest::newRow("diagram") << QStringLiteral("graph TD\nA --> B") << false << Shown::Diagram
                             << Shown::Diagram;
    QTest::newRow("no header") << QStringLiteral("A --> B") << true << Shown::Progress
                               << Shown::RawText;
    QTest::newRow("header only") << QStringLiteral("graph LR") << true << Shown::Progress
                                 << Shown::RawText;
}

void MermaidViewTest::examinesOnFirstShow()
{
    QFETCH(QString, source);
    QFETCH(bool, failed);
    QFETCH(Shown, beforeShow);
    QFETCH(Shown, afterShow);

    // Constructing the view does not examine the text: isExamined stays false and shown() already
    // matches the row's before state until qWaitForWindowExposed returns.
    Ui::MermaidView view(source, m_scheme);
    QCOMPARE(view.isExamined(), false);
    QCOMPARE(view.shown(), beforeShow);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.isExamined(), true);
    QCOMPARE(view.hasFailed(), failed);
    QCOMPARE(view.shown(), afterShow);
}

void MermaidViewTest::textThatStopsParsingShowsProgressNotRawText()
{
    Ui::MermaidView view(QStringLiteral("graph TD\nA --> B"), m_scheme);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // After a successful first examination, a text that stops parsing keeps the progress band
    // rather than raw text, hasFailed stays false, and the content holds the 48-pixel height
    // checked next.
    view.setSource(QStringLiteral("graph T"));
    QCOMPARE(view.shown(), Shown::Progress);
    QCOMPARE(view.hasFailed(), false);
    QCOMPARE(view.content()->height(), 48);
    view.setSource(QStringLiteral("graph TD\nA --> C"));
    QCOMPARE(view.shown(), Shown::Diagram);

    // Once the examination failed, later texts that do not parse stay raw, and a text that
    // parses is drawn.
    Ui::MermaidView broken(QStringLiteral("nothing"), m_scheme);
    broken.show();
    QVERIFY(QTest::qWaitForWindowExposed(&broken));
    broken.setSource(QStringLiteral("graph TD\nX"));
    QCOMPARE(broken.shown(), Shown::RawText);
    // Adding a label to the node makes the text parse, and even a view that has failed switches to
    // the diagram.
    broken.setSource(QStringLiteral("graph TD\nX[x]"));
    QCOMPARE(broken.shown(), Shown::Diagram);
}

void MermaidViewTest::rawTextIsTheSourceInMonospace()
{
    // Without a header the text cannot parse, so it must appear verbatim; PlainText format keeps
    // the tags from being rendered as markup.
    const QString source = QStringLiteral("A --> B\n<b>not html</b>");
    Ui::MermaidView view(source, m_scheme);
    view.resize(400, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto *label = view.content()->findChild<QLabel *>();
    QVERIFY(label);
    QCOMPARE(label->text(), source);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->font().pixelSize(), 13);
    QVERIFY(QFontInfo(label->font()).fixedPitch());
    // The raw label spans the full view width, starts 8 pixels down and takes its background from
    // surfaceContainerHighest.
    QCOMPARE(label->width(), view.width());
    QCOMPARE(label->y(), 8);
    QVERIFY(label->styleSheet().contains(m_scheme.surfaceContainerHighest.name()));
}

void MermaidViewTest::wideDiagramScrollsSidewaysTallOneTakesItsHeight()
{
    QString wide = QStringLiteral("graph LR\n");
    QString tall = QStringLiteral("graph TD\n");
    // Twelve edges N0->N1 through N11->N12 give a chain of 13 nodes, once left to right and once
    // top to bottom.
    for (int i = 0; i < 12; ++i) {
        wide += QStringLiteral("N%1 --> N%2\n").arg(i).arg(i + 1);
        tall += QStringLiteral("N%1 --> N%2\n").arg(i).arg(i + 1);
    }

    // tryParse's result is dereferenced directly, so both sources must parse for the test to run.
    Ui::MermaidFlowchart across(*Core::MermaidFlowchart::tryParse(wide), m_scheme);
    across.resize(300, 10);
    across.show();
    QVERIFY(QTest::qWaitForWindowExposed(&across));
    const QSize canvas = across.canvasSize();
    // The left-to-right chain has a fixed canvas height of 72 whatever its length, while its width
    // goes past the 300-pixel widget, so only the horizontal bar gets a range.
    QCOMPARE(canvas.height(), 40 + 16 + 16);
    QVERIFY(canvas.width() > 300);
    QVERIFY(across.strip()->horizontalScrollBar()->maximum() > 0);
    QCOMPARE(across.strip()->verticalScrollBar()->maximum(), 0);
    // The requested height of 10 is not kept: the widget grows to at least the canvas height plus
    // 16.
    QVERIFY(across.height() >= canvas.height() + 16);

    Ui::MermaidFlowchart down(*Core::MermaidFlowchart::tryParse(tall), m_scheme);
    down.resize(300, 10);
    down.show();
    QVERIFY(QTest::qWaitForWindowExposed(&down));
    // 13 layers of 96, the margin and the inset: the whole diagram, no vertical scrolling.
    QCOMPARE(down.canvasSize().height(), 8 + 13 * 96 + 16);
    // The widget takes the canvas height plus 16, so the strip has nothing to scroll vertically,
    // and the narrow chain fits within 300 pixels.
    QCOMPARE(down.height(), down.canvasSize().height() + 16);
    QCOMPARE(down.strip()->horizontalScrollBar()->maximum(), 0);
    QCOMPARE(down.strip()->viewport()->palette().color(QPalette::Window), m_scheme.surface);
}

// A dotted arrow and a style line are not drawn; the view says so under the diagram, in the
// words of the text, and takes the height of both.
void MermaidViewTest::linesTheDiagramCannotDrawAreListedUnderIt()
{
    // Of the lines after the header, the plain arrow is drawn, the dotted arrow and the style line
    // are reported, and the %% line is neither drawn nor reported.
    Ui::MermaidView view(
        QStringLiteral("graph TD\nA --> B\nB -.-> C\nstyle A fill:#f9f\n%% note to self"), m_scheme);
    view.resize(400, 10);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.shown(), Shown::Diagram);
    QLabel *hint = view.hint();
    QVERIFY(hint && hint->isVisible());
    // Each undrawn line appears verbatim after a warning sign, one per line, in source order.
    QCOMPARE(hint->text(), QStringLiteral("\u26A0 B -.-> C\n\u26A0 style A fill:#f9f"));
    auto *chart = view.findChild<Ui::MermaidFlowchart *>();
    QVERIFY(chart);
    QVERIFY(hint->geometry().top() >= chart->geometry().bottom());
    QVERIFY(view.sizeHint().height() >= chart->height() + hint->sizeHint().height());

    // Once every line can be drawn, hint() returns null rather than a hidden label.
    view.setSource(QStringLiteral("graph TD\nA --> B"));
    QCOMPARE(view.hint(), nullptr);
}

QTEST_MAIN(MermaidViewTest)
#include "mermaid_view_test.moc"
