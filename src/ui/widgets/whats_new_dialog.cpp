/*
 * Shows a version's notes in a popup dialog and decides, once per version, whether to show it.
 * maybeShowWhatsNew reads the last seen version from AppState, asks Core::shouldShowWhatsNew,
 * awaits the notes from Core::loadWhatsNew, stores the current version, and only then opens the
 * dialog over the shell's window and awaits its end. The dialog stacks a heading, an optional date
 * and one dotted row per item in a fixed-width scroll area with a capped height, and centres
 * itself over its parent window each time it is shown.
 */
#include "ui/widgets/whats_new_dialog.h"

#include "l10n/app_l10n.h"
#include "state/app_state.h"
#include "ui/theme.h"
#include "ui/widgets/dialog_finished.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace Folivra::Ui {

namespace {

// The small filled dot in front of each item.
class Dot : public QWidget
{
public:
    Dot(const QColor &colour, QWidget *parent)
        : QWidget(parent)
        , m_colour(colour)
    {
        // Fixed at 6 × 6; paintEvent fills an ellipse over the whole rect, so it is a round dot.
        setFixedSize(6, 6);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_colour);
        p.drawEllipse(rect());
    }

private:
    QColor m_colour;
};

} // namespace

WhatsNewDialog::WhatsNewDialog(const Core::WhatsNew &notes, const Core::AppL10n &l10n,
                               QWidget *parent)
    : QDialog(parent)
    , m_gotIt(new QPushButton(l10n.whatsNewGotIt(), this))
{
    setObjectName(QStringLiteral("whatsNewDialog"));
    // A popup closes on a click anywhere outside it.
    setWindowFlags(Qt::Popup);
    const QString title = l10n.whatsNewTitle() + QStringLiteral(" · ") + notes.version;
    setWindowTitle(title);
    // The direction follows the translation, not the parent, so a right-to-left language mirrors
    // the rows.
    setLayoutDirection(l10n.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    // Shared by the date text and the dots.
    const QColor secondary = Theme::current().onSurfaceVariant;
    // A popup gets no frame from the window manager.
    setStyleSheet(QStringLiteral("QDialog#whatsNewDialog { border: 1px solid %1; }")
                      .arg(Theme::current().outlineVariant.name()));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(16);
    auto *heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("whatsNewHeading"));
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    heading->setFont(font);
    column->addWidget(heading);

    // Created without a parent; setWidget below makes the scroll area own it.
    auto *content = new QWidget;
    // The fixed width gives the wrapping labels a definite width, which the height computed below
    // depends on.
    content->setFixedWidth(kContentWidth);
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    // An empty date adds neither the label nor the extra spacing.
    if (!notes.date.isEmpty()) {
        auto *date = new QLabel(notes.date, content);
        date->setObjectName(QStringLiteral("whatsNewDate"));
        QFont small = date->font();
        small.setPixelSize(12);
        date->setFont(small);
        QPalette palette = date->palette();
        palette.setColor(QPalette::WindowText, secondary);
        date->setPalette(palette);
        rows->addWidget(date);
        rows->addSpacing(8);
    }
    for (const QString &item : notes.items) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        auto *dotBox = new QVBoxLayout;
        // The 6-pixel top margin and the stretch under the dot keep it at the top, level with the
        // first line of a wrapped item.
        dotBox->setContentsMargins(0, 6, 0, 0);
        dotBox->addWidget(new Dot(secondary, content));
        dotBox->addStretch();
        row->addLayout(dotBox);
        auto *text = new QLabel(item, content);
        text->setObjectName(QStringLiteral("whatsNewItem"));
        text->setWordWrap(true);
        // AlignLeading follows the layout direction, so a right-to-left item starts on the right.
        text->setAlignment(Qt::AlignTop | Qt::AlignLeading);
        row->addWidget(text, 1);
        rows->addLayout(row);
    }
    rows->addStretch();
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The dialog's own colour shows through.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget"
                                         " { background: transparent; }"));
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll bar's width is added so the content keeps its 460 pixels when the bar appears.
    scroll->setFixedWidth(kContentWidth + scroll->verticalScrollBar()->sizeHint().width());
    // Word-wrapped labels make the height depend on the width: content needing 300 pixels gives a
    // 300-pixel area with no scrolling, while 700 pixels is capped at 420 and scrolls.
    const int wanted = content->hasHeightForWidth() ? content->heightForWidth(kContentWidth)
                                                    : content->sizeHint().height();
    scroll->setFixedHeight(std::min(wanted, kMaxContentHeight));
    column->addWidget(scroll);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_gotIt->setObjectName(QStringLiteral("filledButton"));
    buttons->addWidget(m_gotIt);
    column->addLayout(buttons);
    // Got it accepts and closes the dialog; freeing it is left to the WA_DeleteOnClose the caller
    // sets.
    connect(m_gotIt, &QPushButton::clicked, this, &QDialog::accept);
}

void WhatsNewDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A popup is not placed by the window manager: centre it over the window it belongs to.
    if (QWidget *owner = parentWidget()) {
        const QRect area = owner->window()->geometry();
        // With the owner window at (100, 100) sized 800 × 600 its centre is (499, 399); a 520 ×
        // 500 dialog has rect centre (259, 249), so it moves to (240, 150).
        move(area.center() - rect().center());
    }
}

// state and l10n are references used across co_await, so they must outlive the task; the strings
// are taken by value and live in the coroutine.
QCoro::Task<> maybeShowWhatsNew(QPointer<QWidget> shell, Core::AppState &state,
                                const Core::AppL10n &l10n, QString currentVersion,
                                QString changelog)
{
    const QString lastSeen = state.lastSeenVersion();
    if (!Core::shouldShowWhatsNew(currentVersion, lastSeen)) {
        // The very first start: nothing to tell, but the next update must know where it came from.
        if (lastSeen != currentVersion)
            state.setLastSeenVersion(currentVersion);
        co_return;
    }
    // The QPointer turns null when the shell is destroyed; it is checked before the load and again
    // after it, since the load can outlast the shell.
    if (!shell)
        co_return;
    // The locale name is passed to loadWhatsNew together with the version and the changelog text.
    const QString language = l10n.localeName();
    const std::optional<Core::WhatsNew> notes =
        co_await Core::loadWhatsNew(currentVersion, language, changelog);
    // Stored also without notes, so a version without an entry is not looked up again.
    state.setLastSeenVersion(currentVersion);
    // A version without notes, or a shell gone during the load, ends here with the version already
    // stored, so neither case is looked up again.
    if (!notes || !shell)
        co_return;
    // Parented to the shell's window, which showEvent centres it over.
    auto *dialog = new WhatsNewDialog(*notes, l10n, shell->window());
    // Deletes itself once closed, so nothing else must free it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() does not block; the task then waits on dialogFinished for this dialog.
    dialog->open();
    co_await dialogFinished(dialog);
}

} // namespace Folivra::Ui
