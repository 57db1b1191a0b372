/*
 * Builds the manual sign-in page: a hint, a button that opens the authorize address in the
 * browser, a two-line field for the pasted token and a continue button. Continue trims the field's
 * text and hands the token to the screen's finish. The browser reference and the address are kept
 * as members so that the open button's handler can still reach them after construction.
 */
#include "ui/screens/yandex_auth_screen.h"

#include "l10n/app_l10n.h"
#include "platform/browser.h"
#include "ui/theme.h"
#include "ui/widgets/sync_icons.h"
#include "ui/widgets/title_bar.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Folivra::Ui {

YandexAuthScreen::YandexAuthScreen(
    const Core::AppL10n &l10n, Core::Browser &browser, QUrl authorizeUrl, QWidget *parent)
    : Screen(parent)
    , m_browser(browser)
    , m_authorizeUrl(std::move(authorizeUrl))
{
    setObjectName(QStringLiteral("yandexAuthScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(backAndTitleRow(this, l10n.cloudYandex()));

    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 16, 16, 16);
    body->setSpacing(16);
    auto *hint = new QLabel(l10n.yandexManualHint(), this);
    hint->setWordWrap(true);
    body->addWidget(hint);
    const Core::ColorScheme &scheme = Theme::current();
    m_open = new QPushButton(syncIcon(SyncIcon::OpenInNew, scheme.onPrimary, scheme.onSurface, 18,
                                 devicePixelRatioF()),
        l10n.agreementOpen(), this);
    m_open->setIconSize(QSize(18, 18));
    // Both buttons are the theme's filled ones; the screen hands them out by accessor.
    m_open->setObjectName(QStringLiteral("filledButton"));
    connect(m_open, &QPushButton::clicked, this, [this] { m_browser.openUrl(m_authorizeUrl); });
    body->addWidget(m_open);
    auto *label = new QLabel(l10n.yandexTokenLabel(), this);
    body->addWidget(label);
    m_token = new QPlainTextEdit(this);
    m_token->setObjectName(QStringLiteral("token"));
    // Tab moves the focus on to the continue button instead of typing a tab into the token.
    m_token->setTabChangesFocus(true);
    const int line = QFontMetrics(m_token->font()).lineSpacing();
    // The field holds two lines of text, plus the frame on both sides, plus 12 pixels of room. For
    // example, a 17-pixel line spacing and a 1-pixel frame give 2*17 + 2*1 + 12 = 48 pixels.
    m_token->setFixedHeight(2 * line + 2 * m_token->frameWidth() + 12);
    label->setBuddy(m_token);
    body->addWidget(m_token);
    m_continue = new QPushButton(l10n.agreementContinue(), this);
    m_continue->setObjectName(QStringLiteral("filledButton"));
    connect(m_continue, &QPushButton::clicked, this, &YandexAuthScreen::submit);
    body->addWidget(m_continue);
    body->addStretch(1);
    column->addLayout(body, 1);
}

void YandexAuthScreen::submit()
{
    // Spaces and line breaks copied around the token are dropped. A field holding only blanks does
    // nothing, so finish is reached only with a non-empty token.
    const QString token = m_token->toPlainText().trimmed();
    if (token.isEmpty())
        return;
    finish(token);
}

} // namespace Folivra::Ui
