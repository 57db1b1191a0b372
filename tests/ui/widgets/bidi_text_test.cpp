// Dates keep their own order in a right-to-left line: the year on the left of the time, as in
// a left-to-right one, whatever the words around them.

#include "ui/widgets/bidi_text.h"

#include "l10n/app_l10n.h"
#include "l10n/app_l10n_delegate.h"
#include "ui/screens/profile_screen.h"

#include <QDateTime>
#include <QTextLayout>
#include <QtTest>

using namespace Folivra;

namespace {

// Where the text's first "2026" and its "10:14" are on a right-to-left line, from the left.
std::pair<qreal, qreal> placesOnARightToLeftLine(const QString &text)
{
    QTextLayout layout(text, QFont());
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(2000);
    layout.endLayout();
    const int year = int(text.indexOf(QStringLiteral("2026")));
    const int time = int(text.indexOf(QStringLiteral("10:14")));
    // Inside a run, past its first character: where two runs meet the cursor has two places.
    return {line.cursorToX(year + 1), line.cursorToX(time + 1)};
}

} // namespace

class BidiTextTest : public QObject
{
    Q_OBJECT

private slots:
    void datesReadInTheirOwnOrder_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("yearFirst");
        const QString date = QStringLiteral("2026-12-14 10:14");
        // Without the isolate the two runs of digits swap places: what needs fixing.
        QTest::newRow("bare date") << date << false;
        QTest::newRow("kept date") << Ui::keepLeftToRight(date) << true;
        const auto ar = Core::AppL10nDelegate::load(QStringLiteral("ar"));
        const qint64 ms = QDateTime(QDate(2026, 12, 14), QTime(10, 14)).toMSecsSinceEpoch();
        QTest::newRow("last sync in Arabic")
            << ar->lastSync(Ui::ProfileScreen::formatTime(ms, *ar)) << true;
        QTest::newRow("Arabic folder of a search result")
            << QStringLiteral("عمل · ") + Ui::keepLeftToRight(date) << true;
    }

    void datesReadInTheirOwnOrder()
    {
        QFETCH(QString, text);
        QFETCH(bool, yearFirst);
        const auto [year, time] = placesOnARightToLeftLine(text);
        QCOMPARE(year < time, yearFirst);
    }
};

QTEST_MAIN(BidiTextTest)
#include "bidi_text_test.moc"
