#include "ui/folivra_app.h"

#include "state/app_state.h"
#include "ui/root_view.h"
#include "ui/screens/splash_screen.h"

#include <QApplication>
#include <QLocale>
#include <QVBoxLayout>

namespace Folivra::Ui {

FolivraApp::FolivraApp(Core::AppState &state, QCoro::Task<> bootstrap, QWidget *parent)
    : FolivraApp(state, std::move(bootstrap), QLocale::system().uiLanguages(),
                 defaultScreenFactories, parent)
{
}

FolivraApp::FolivraApp(Core::AppState &state, QCoro::Task<> bootstrap,
                       const QStringList &preferredLanguages, FactoriesMaker makeFactories,
                       QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_language(preferredLanguages)
    , m_makeFactories(std::move(makeFactories))
    , m_theme(this)
    , m_splash(new SplashScreen(this))
{
    setObjectName(QStringLiteral("folivraApp"));
    // The theme's palette is drawn faithfully by Fusion on every platform; native styles
    // ignore parts of it.
    QApplication::setStyle(QStringLiteral("Fusion"));
    setWindowTitle(QStringLiteral("Folivra"));
    setWindowIcon(QIcon(QStringLiteral(":/assets/icon_1024.png")));
    resize(1200, 760);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_splash);

    m_theme.setWindow(this);
    m_theme.apply(m_state.themeSeed());
    // Every notification is cheap here: the theme changes only with the seed.
    connect(&m_state, &Core::AppState::changed, this,
            [this] { m_theme.apply(m_state.themeSeed()); });

    waitForStartUp(std::move(bootstrap), this);
}

QCoro::Task<> FolivraApp::waitForStartUp(QCoro::Task<> bootstrap, QPointer<FolivraApp> app)
{
    // NOTE: the task lives in this coroutine's frame; QCoro::connect would only borrow it, and
    // the constructor's copy is gone long before a real start-up ends. The start-up never fails
    // outward: a failure is in the state's bootError by now.
    co_await std::move(bootstrap);
    if (app)
        app->showRoot();
}

void FolivraApp::showRoot()
{
    m_theme.apply(m_state.themeSeed());
    m_root = new RootView(m_state, l10n(), m_makeFactories(m_state, l10n()), this);
    layout()->replaceWidget(m_splash, m_root);
    m_splash->deleteLater();
    m_splash = nullptr;
    m_root->show();
    Q_EMIT rootShown();
}

} // namespace Folivra::Ui
