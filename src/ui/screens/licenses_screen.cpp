/*
 * Shows a fixed list of third-party components on the left and, beside it, the licence text of the
 * selected one, under a line with the app title and the given version. The static entry table
 * drives both the list rows and the text lookup, so row numbers in the list match indices into
 * entries(). The constructor builds the widgets, connects row changes to showEntry and then
 * selects the first row, which loads its text.
 */
#include "ui/screens/licenses_screen.h"

#include "l10n/app_l10n.h"
#include "ui/widgets/title_bar.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QVBoxLayout>

namespace Folivra::Ui {

const QList<LicensesScreen::Entry> &LicensesScreen::entries()
{
    // Built once on first call and shared by every screen; the row order here is the order shown
    // in the list and the index showEntry uses.
    static const QList<Entry> list {
        {QStringLiteral("Qt 6 (Core, Gui, Widgets, Network, Svg, Multimedia)"),
            QStringLiteral("LGPL-3.0"),
            {QStringLiteral(":/licenses/libqt6core6.txt"), QStringLiteral(":/licenses/LGPL-3.txt")}},
        {QStringLiteral("QCoro"), QStringLiteral("MIT"), {QStringLiteral(":/licenses/libqcoro6core0.txt")}},
        {QStringLiteral("SQLite"), QStringLiteral("Public domain"),
            {QStringLiteral(":/licenses/libsqlite3-0.txt")}},
        {QStringLiteral("cmark-gfm"), QStringLiteral("BSD-2-Clause"),
            {QStringLiteral(":/licenses/libcmark-gfm0.29.0.gfm.6.txt")}},
        {QStringLiteral("QtKeychain"), QStringLiteral("BSD-3-Clause"),
            {QStringLiteral(":/licenses/libqt6keychain1.txt")}},
        {QStringLiteral("libzip"), QStringLiteral("BSD-3-Clause"), {QStringLiteral(":/licenses/libzip4.txt")}},
        {QStringLiteral("DejaVu fonts"), QStringLiteral("Bitstream Vera / public domain"),
            {QStringLiteral(":/licenses/fonts-dejavu-core.txt")}},
    };
    return list;
}

LicensesScreen::LicensesScreen(const Core::AppL10n &l10n, const QString &versionText, QWidget *parent)
    : Screen(parent)
    , m_list(new QListWidget(this))
    , m_text(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("licensesScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(backAndTitleRow(this, l10n.profileLicenses()));
    auto *version = new QLabel(l10n.appTitle() + QStringLiteral(" ") + versionText, this);
    version->setContentsMargins(16, 4, 16, 8);
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(version);

    auto *split = new QSplitter(this);
    // Each row shows the name and, on a second line, the licence name.
    for (const Entry &entry : entries())
        m_list->addItem(entry.name + QLatin1Char('\n') + entry.licence);
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    split->addWidget(m_list);
    split->addWidget(m_text);
    // Only the text pane takes extra width when the splitter grows.
    split->setStretchFactor(1, 1);
    column->addWidget(split, 1);
    connect(m_list, &QListWidget::currentRowChanged, this, &LicensesScreen::showEntry);
    // Selecting row 0 after the connect fires currentRowChanged, so the first entry's text is
    // already shown when the screen opens.
    m_list->setCurrentRow(0);
}

void LicensesScreen::showEntry(int row)
{
    // A row of -1 (no selection) or past the table shows nothing and leaves the previous text in
    // place.
    if (row < 0 || row >= entries().size())
        return;
    QString all;
    for (const QString &path : entries()[row].texts) {
        QFile file(path);
        // A resource that fails to open is skipped without a message; the others still show, each
        // followed by a blank line.
        if (file.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(file.readAll()) + QStringLiteral("\n\n");
    }
    m_text->setPlainText(all);
}

} // namespace Folivra::Ui
