#pragma once

#include "ui/widgets/screen.h"

#include <QUrl>

class QPlainTextEdit;
class QPushButton;

namespace Folivra::Core {
class AppL10n;
class Browser;
} // namespace Folivra::Core

namespace Folivra::Ui {

// Yandex's sign-in without a way back into the program: the user opens Yandex's page in the
// browser, copies the token it shows and pastes it here. The screen finishes with the trimmed
// token (a QString), or with nothing when the user leaves it. It does not check the token; the
// caller does by connecting.
class YandexAuthScreen : public Screen
{
    Q_OBJECT

public:
    YandexAuthScreen(const Core::AppL10n &l10n, Core::Browser &browser, QUrl authorizeUrl,
        QWidget *parent = nullptr);

    QPushButton *openButton() const { return m_open; }
    QPlainTextEdit *tokenField() const { return m_token; }
    QPushButton *continueButton() const { return m_continue; }

private:
    void submit();

    Core::Browser &m_browser;
    QUrl m_authorizeUrl;
    QPushButton *m_open;
    QPlainTextEdit *m_token;
    QPushButton *m_continue;
};

} // namespace Folivra::Ui
