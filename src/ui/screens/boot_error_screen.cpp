/*
 * Builds a screen with a title bar and a read-only text area holding the start-up error under a
 * fixed heading; shownText reads back what the area holds.
 */
#include "ui/screens/boot_error_screen.h"

#include "ui/widgets/title_bar.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace Folivra::Ui {

BootErrorScreen::BootErrorScreen(const QString &error, QWidget *parent)
    : Screen(parent)
    , m_text(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("bootErrorScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new TitleBar(QStringLiteral("Folivra"), this));

    // The system's fixed-width font at 12 points keeps the columns of a trace aligned.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(12);
    m_text->setFont(mono);
    m_text->setReadOnly(true);
    // Read-only still allows selecting by mouse and keyboard, so the text can be copied.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setPlainText(textFor(error));
    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 16, 16, 16);
    body->addWidget(m_text);
    column->addLayout(body, 1);
}

QString BootErrorScreen::textFor(const QString &error)
{
    // For an error "x" the result is the heading line, one blank line, then "x".
    return QStringLiteral("Ошибка запуска / Startup error:\n\n") + error;
}

QString BootErrorScreen::shownText() const
{
    return m_text->toPlainText();
}

} // namespace Folivra::Ui
