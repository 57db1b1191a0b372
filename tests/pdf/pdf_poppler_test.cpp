// The PDF as poppler's tools read it: what a reader of the file gets, not what our code meant.
#include "pdf/note_pdf.h"
#include "sample_note.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace Folivra;

namespace {

// Runs a poppler tool on the file and yields what it printed.
QString run(const QString &program, QStringList args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString writePdf(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

int pages(const QString &pdf)
{
    const QRegularExpressionMatch m
        = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run("pdfinfo", {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

class PdfPoppler : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const Core::NotePdfSource note = Folivra::Test::sampleNote(dir);
        const QByteArray bytes = QCoro::waitFor(Core::buildNotePdf(
            dir.filePath("Trip.md"), note.text, note.attachments, note.diagrams));
        ASSERT_TRUE(bytes.startsWith("%PDF-"));
        pdf = writePdf(dir, "Trip.pdf", bytes);
        // The pages of the sample are looked at by eye: FOLIVRA_PDF_SAMPLE_OUT keeps a copy.
        const QString keep = qEnvironmentVariable("FOLIVRA_PDF_SAMPLE_OUT");
        if (!keep.isEmpty()) {
            QFile::remove(keep);
            QFile::copy(pdf, keep);
        }
    }

    QTemporaryDir dir;
    QString pdf;
};

} // namespace

TEST_F(PdfPoppler, EmbedsTheFourDejaVuSansFaces)
{
    const QStringList lines = run("pdffonts", {pdf}).split('\n', Qt::SkipEmptyParts).mid(2);
    QSet<QString> embedded;
    for (const QString &line : lines) {
        const QStringList cols = line.simplified().split(' ');
        ASSERT_GE(cols.size(), 7) << line.toStdString();
        // name type [type...] encoding emb sub uni object ID: emb is the fifth from the end.
        EXPECT_EQ(cols[cols.size() - 5], "yes") << "not embedded: " << line.toStdString();
        embedded.insert(cols[0].section('+', -1));
    }
    EXPECT_EQ(embedded, (QSet<QString> {"DejaVuSans", "DejaVuSans-Bold", "DejaVuSans-Oblique",
                            "DejaVuSans-BoldOblique"}));
}

TEST_F(PdfPoppler, PagesAreA4AndALongNoteTakesMoreOfThem)
{
    const QString info = run("pdfinfo", {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)"))))
        << info.toStdString();

    QString shortText = QStringLiteral("# Short\n\nOne line.\n");
    QString longText = QStringLiteral("# Long\n\n");
    for (int i = 0; i < 200; ++i)
        longText += QStringLiteral("Paragraph %1 of a long note, long enough to wrap once it reaches "
                                   "the right margin of the page and goes on.\n\n").arg(i);
    const QString one = writePdf(dir, "short.pdf",
        QCoro::waitFor(Core::buildNotePdf(dir.filePath("Short.md"), shortText, {}, {})));
    const QString many = writePdf(dir, "long.pdf",
        QCoro::waitFor(Core::buildNotePdf(dir.filePath("Long.md"), longText, {}, {})));
    EXPECT_EQ(pages(one), 1);
    EXPECT_GE(pages(many), 5);
    EXPECT_GE(pages(pdf), 2) << "the sample runs onto a second page";

    // Nothing is lost at the page breaks, in order.
    const QString text = run("pdftotext", {"-layout", many, "-"});
    qsizetype at = 0;
    for (int i = 0; i < 200; ++i) {
        const qsizetype next = text.indexOf(QStringLiteral("Paragraph %1 of").arg(i), at);
        ASSERT_GE(next, 0) << "paragraph " << i;
        at = next;
    }
}

TEST_F(PdfPoppler, TextComesOutInReadingOrderWithMarkersLinksAndCells)
{
    const QString text = run("pdftotext", {"-layout", pdf, "-"});
    const QStringList inOrder = {"Trip planning", "bold", "italic", "inline code",
        "the map (https://", "maps.example.org/trip)", "https://example.org itself",
        "Packing list with code", "3. Passport", "4. Tickets", "- Train", "- Seat 42",
        "- Ferry", "5. Charger", "Tasks", "[x] Book the hotel", "[ ] Buy sunscreen",
        "Travel light", "def pack(items):", "return sorted(items)", "Day", "Place", "Nights",
        "Mon", "Lyon", "2", "Wed", "Nice", "3", "The sunset from last year:", "Route",
        "Small heading", "Smallest heading", "The end.", "meeting.wav"};
    qsizetype at = 0;
    for (const QString &piece : inOrder) {
        const qsizetype next = text.indexOf(piece, at);
        ASSERT_GE(next, 0) << "missing or out of order: " << piece.toStdString() << "\n"
                           << text.toStdString();
        at = next + piece.size();
    }
    EXPECT_FALSE(text.contains("https://example.org (https://example.org)"));
    EXPECT_FALSE(text.contains("graph TD")) << "diagrams are pictures, not code";
    EXPECT_FALSE(text.contains("sunset photo.png")) << "the picture shown in the text is not listed";
    EXPECT_FALSE(text.contains("whiteboard.png")) << "a picture attachment is shown, not listed";
}

TEST_F(PdfPoppler, PicturesAreEmbeddedAtTheirOwnResolutionAndDiagramsAreDrawn)
{
    // pdfimages lists every picture: the photo and the whiteboard at the end. The diagrams are
    // lines and text, not pictures.
    const QStringList lines = run("pdfimages", {"-list", pdf}).split('\n', Qt::SkipEmptyParts).mid(2);
    int pictures = 0;
    for (const QString &line : lines) {
        const QStringList cols = line.simplified().split(' ');
        if (cols.value(2) != "image")
            continue;
        ++pictures;
        // Their pixels, not a stand-in: every picture of the sample is far over 100 pixels.
        EXPECT_GT(cols.value(3).toInt(), 100) << line.toStdString();
        EXPECT_GT(cols.value(4).toInt(), 100) << line.toStdString();
    }
    EXPECT_EQ(pictures, 2);

    // Their labels are text, between the heading above the diagrams and the one below.
    const QString text = run("pdftotext", {"-layout", pdf, "-"});
    qsizetype at = text.indexOf("Route");
    ASSERT_GE(at, 0);
    for (const char *label : {"Start", "Check", "yes", "Done", "Collect the notes",
             "Archive the old ones", "Small heading"}) {
        const qsizetype next = text.indexOf(label, at);
        ASSERT_GE(next, 0) << "missing or out of order: " << label;
        at = next;
    }
}

// The colours as drawn: text black, links blue. Black text takes the page's own text colour, so a
// wrong one there would turn every letter grey or blue.
TEST_F(PdfPoppler, TextIsBlackAndLinksBlueOnThePage)
{
    const QString png = dir.filePath("page");
    run("pdftoppm", {"-png", "-r", "100", "-f", "1", "-l", "1", "-singlefile", pdf, png});
    const QImage page(png + ".png");
    ASSERT_FALSE(page.isNull());
    int black = 0, blue = 0;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            black += c.red() < 40 && c.green() < 40 && c.blue() < 40;
            // #1976D2, give or take the edges' blending with white.
            blue += qAbs(c.red() - 0x19) < 30 && qAbs(c.green() - 0x76) < 30
                && qAbs(c.blue() - 0xD2) < 30;
        }
    }
    EXPECT_GT(black, 2000) << "the heading and paragraphs";
    EXPECT_GT(blue, 50) << "the link";
}
