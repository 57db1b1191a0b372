/*
 * Shows one of three pages in a navigator and switches between them as the application state
 * changes. follow runs at construction and on every settingsChanged. It picks the page from the
 * boot error and the agreement flag, and replaces the navigator's root only when the page differs,
 * then emits pageShown.
 */
#include "ui/root_view.h"

#include "state/app_state.h"
#include "ui/screens/agreement_screen.h"
#include "ui/screens/boot_error_screen.h"
#include "ui/screens/home_shell.h"
#include "ui/widgets/navigator.h"

#include <QVBoxLayout>

namespace Folivra::Ui {

RootView::RootView(Core::AppState &state, const Core::AppL10n &l10n, ScreenFactories factories,
                   QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_l10n(l10n)
    , m_factories(std::move(factories))
    , m_navigator(new Navigator(this))
{
    setObjectName(QStringLiteral("rootView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_navigator);
    // The connection is made before the first call so no later change is missed. The first call
    // always builds a screen, because m_page starts empty.
    connect(&m_state, &Core::AppState::settingsChanged, this, &RootView::follow);
    follow();
}

RootView::~RootView()
{
    delete m_navigator;
    m_navigator = nullptr;
}

void RootView::follow()
{
    const Page page = m_state.bootError()        ? Page::bootError
                      : m_state.agreementAccepted() ? Page::home
                                                    : Page::agreement;
    // Settings changes that keep the same page return here, so the current screen and anything
    // pushed over it stay. Accepting the agreement, for example, moves the page from agreement to
    // home and builds the home shell.
    if (m_page == page)
        return;
    m_page = page;
    Screen *screen = nullptr;
    switch (page) {
    case Page::bootError:
        // The dereference is valid because this case is chosen only when bootError() tested true.
        screen = new BootErrorScreen(*m_state.bootError());
        break;
    case Page::agreement:
        screen = new AgreementScreen(m_state, m_l10n);
        break;
    case Page::home:
        screen = new HomeShell(m_state, m_l10n, m_factories);
        break;
    }
    m_navigator->setRoot(screen);
    Q_EMIT pageShown(page);
}

} // namespace Folivra::Ui
