/*
 * Builds a row of icon buttons that scrolls sideways, from two tables. Wrap entries emit
 * wrapRequested with an opening and a closing marker, and prefix entries emit prefixRequested with
 * a line prefix. The link button goes through the same wrap path but is added after the prefixes,
 * so it ends the row. The toolbar only emits signals; whoever receives them edits the text.
 */
#include "ui/widgets/formatting_toolbar.h"

#include "l10n/app_l10n.h"
#include "ui/widgets/editor_icons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QToolButton>

namespace Folivra::Ui {

namespace {
constexpr int kIconSize = 20;

QToolButton *button(EditorIcon icon, const QString &tooltip, const QString &name, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(editorIcon(icon));
    b->setIconSize(QSize(kIconSize, kIconSize));
    b->setToolTip(tooltip);
    // The buttons show no text, so the tooltip doubles as the accessible name.
    b->setAccessibleName(tooltip);
    b->setAutoRaise(true);
    // NoFocus means a click does not take the keyboard focus, which stays where it was.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}
} // namespace

FormattingToolbar::FormattingToolbar(const Core::AppL10n &l10n, QWidget *parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("formattingToolbar"));
    setFixedHeight(kHeight);
    setFrameShape(QFrame::NoFrame);
    // Only the horizontal bar can appear, because the height is fixed at kHeight.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);

    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 0, 6, 0);
    layout->setSpacing(2);

    struct Wrap
    {
        EditorIcon icon;
        QString tooltip;
        const char *name;
        QString open;
        QString close;
    };
    // Markdown markers: Bold sends ("**", "**") and Code sends ("`", "`").
    const QList<Wrap> wraps {
        {EditorIcon::Bold, l10n.fmtBold(), "fmtBold", QStringLiteral("**"), QStringLiteral("**")},
        {EditorIcon::Italic, l10n.fmtItalic(), "fmtItalic", QStringLiteral("*"),
            QStringLiteral("*")},
        {EditorIcon::Strike, l10n.fmtStrike(), "fmtStrike", QStringLiteral("~~"),
            QStringLiteral("~~")},
        {EditorIcon::InlineCode, l10n.fmtCode(), "fmtCode", QStringLiteral("`"),
            QStringLiteral("`")},
    };
    // The slot captures open and close by value, because each Wrap is gone once the constructor
    // returns.
    const auto addWrap = [&](const Wrap &w) {
        auto *b = button(w.icon, w.tooltip, QLatin1String(w.name), row);
        connect(b, &QToolButton::clicked, this,
            [this, open = w.open, close = w.close] { Q_EMIT wrapRequested(open, close); });
        layout->addWidget(b);
    };
    for (const Wrap &w : wraps)
        addWrap(w);

    auto *divider = new QFrame(row);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    divider->setFixedHeight(20);
    layout->addWidget(divider);

    struct Prefix
    {
        EditorIcon icon;
        QString tooltip;
        const char *name;
        QString prefix;
    };
    const QList<Prefix> prefixes {
        {EditorIcon::Heading, l10n.fmtHeading(), "fmtHeading", QStringLiteral("# ")},
        {EditorIcon::List, l10n.fmtList(), "fmtList", QStringLiteral("- ")},
        {EditorIcon::Checklist, l10n.fmtCheck(), "fmtCheck", QStringLiteral("- [ ] ")},
        {EditorIcon::Quote, l10n.fmtQuote(), "fmtQuote", QStringLiteral("> ")},
    };
    for (const Prefix &p : prefixes) {
        auto *b = button(p.icon, p.tooltip, QLatin1String(p.name), row);
        connect(b, &QToolButton::clicked, this,
            [this, prefix = p.prefix] { Q_EMIT prefixRequested(prefix); });
        layout->addWidget(b);
    }

    // Link wraps with "[" and "](url)", so the selected text becomes the link text and "url"
    // stands as the target.
    addWrap({EditorIcon::Link, l10n.fmtLink(), "fmtLink", QStringLiteral("["),
        QStringLiteral("](url)")});
    // The stretch keeps the buttons packed at the left when the viewport is wider than they need.
    layout->addStretch();
    // The row goes in only once it is filled. With widgetResizable, it follows the viewport's
    // width and scrolls once the buttons need more than that width.
    setWidget(row);
}

} // namespace Folivra::Ui
