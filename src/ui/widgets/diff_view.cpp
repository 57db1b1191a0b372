/*
 * Builds a dialog showing the line differences between two texts: a selectable path title, a
 * fixed-size box with a legend, a read-only monospace editor, and an OK button that accepts. The
 * constructor lays out the widgets and then calls fill. fill takes the lines from Core::diffLines
 * and writes each one as its own text block, tinted by its operation and started by prefix().
 * shownText reads the editor's plain text back.
 */
#include "ui/widgets/diff_view.h"

#include "diff/line_diff.h"
#include "l10n/app_l10n.h"
#include "ui/theme.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace Folivra::Ui {

namespace {

// band() gives theme colours this alpha for the tinted line backgrounds.
constexpr qreal kBandOpacity = 0.55;

QColor band(QColor colour)
{
    colour.setAlphaF(kBandOpacity);
    return colour;
}

// Every prefix is two characters wide; Equal, and any value the switch does not list, falls
// through to two spaces. This keeps all lines aligned in the fixed-width font.
QString prefix(Core::DiffOp op)
{
    switch (op) {
    case Core::DiffOp::Added:
        return QStringLiteral("+ ");
    case Core::DiffOp::Removed:
        return QStringLiteral("- ");
    case Core::DiffOp::Equal:
        break;
    }
    return QStringLiteral("  ");
}

} // namespace

DiffView::DiffView(const QString &path, const QString &localText, const QString &remoteText,
                   const Core::AppL10n &l10n, QWidget *parent)
    : QDialog(parent)
    , m_lines(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("diffView"));
    setWindowTitle(path);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(16);

    auto *title = new QLabel(path, this);
    QFont titleFont = title->font();
    titleFont.setPointSize(16);
    title->setFont(titleFont);
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(title);

    auto *box = new QWidget(this);
    // The box keeps this size whatever the texts are; since wrapping is off, long lines scroll
    // sideways instead of growing the dialog.
    box->setFixedSize(kBoxWidth, kBoxHeight);
    auto *boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(0, 0, 0, 0);
    boxColumn->setSpacing(8);
    // The minus of the legend is the typographic one; the lines use the ASCII hyphen.
    auto *legend = new QLabel(QStringLiteral("\u2212  %1   /   +  %2")
                                  .arg(l10n.conflictUseLocal(), l10n.conflictUseRemote()),
                              box);
    legend->setObjectName(QStringLiteral("diffLegend"));
    QFont small = legend->font();
    small.setPointSize(12);
    legend->setFont(small);
    QPalette secondary = legend->palette();
    secondary.setColor(QPalette::WindowText, Theme::current().onSurfaceVariant);
    legend->setPalette(secondary);
    boxColumn->addWidget(legend);

    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(12);
    m_lines->setFont(mono);
    m_lines->setReadOnly(true);
    m_lines->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_lines->setFrameShape(QFrame::NoFrame);
    boxColumn->addWidget(m_lines, 1);
    column->addWidget(box);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = new QPushButton(l10n.ok(), this);
    ok->setFlat(true);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    fill(localText, remoteText);
}

void DiffView::fill(const QString &localText, const QString &remoteText)
{
    const Core::ColorScheme &s = Theme::current();
    QTextBlockFormat added;
    added.setBackground(band(s.tertiaryContainer));
    QTextBlockFormat removed;
    // Removed lines fall back to the plain error colour when the theme leaves errorContainer
    // invalid.
    removed.setBackground(band(s.errorContainer.isValid() ? s.errorContainer : s.error));
    const QTextBlockFormat equal;

    // One edit block: a long file would otherwise re-layout after every line.
    QTextCursor cursor(m_lines->document());
    cursor.beginEditBlock();
    bool first = true;
    for (const Core::DiffLine &line : Core::diffLines(localText, remoteText)) {
        const QTextBlockFormat &format = line.op == Core::DiffOp::Added     ? added
                                         : line.op == Core::DiffOp::Removed ? removed
                                                                            : equal;
        // An empty document already holds one block, so the first line only sets that block's
        // format. Inserting a block for it as well would leave an empty first line: three diff
        // lines would give four blocks instead of three.
        if (first)
            cursor.setBlockFormat(format);
        else
            cursor.insertBlock(format);
        first = false;
        cursor.insertText(prefix(line.op) + line.text);
    }
    cursor.endEditBlock();
    // Puts the editor's caret, and with it the view, at the first line.
    m_lines->moveCursor(QTextCursor::Start);
}

QString DiffView::shownText() const
{
    return m_lines->toPlainText();
}

} // namespace Folivra::Ui
