#include "ui/folivra_app.h"

#include "core/error.h"
#include "core/log.h"
#include "state/app_state.h"
#include "ui/root_view.h"
#include "ui/screens/splash_screen.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QLocale>
#include <QTimer>
#include <QVBoxLayout>

namespace Folivra::Ui {

FolivraApp::FolivraApp(Core::AppState &state, QCoro::Task<> bootstrap, QWidget *parent)
    : FolivraApp(state, std::move(bootstrap),
        AppLanguage::systemPreferred(QLocale::system().uiLanguages()), defaultScreenFactories,
        parent)
{ }

FolivraApp::FolivraApp(Core::AppState &state, QCoro::Task<> bootstrap,
    const QStringList &preferredLanguages, FactoriesMaker makeFactories, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_language(preferredLanguages)
    , m_makeFactories(std::move(makeFactories))
    , m_theme(this)
    , m_focusRing(this)
    , m_splash(new SplashScreen(this))
{
    setObjectName(QStringLiteral("folivraApp"));
    // The theme's palette is drawn faithfully by Fusion on every platform; native styles
    // ignore parts of it.
    QApplication::setStyle(QStringLiteral("Fusion"));
    setWindowTitle(QStringLiteral("Folivra"));
    setMinimumSize(kMinimumSize);
    resize(1200, 760);
    // Where the user left it; the toolkit keeps a window that no longer fits on any screen
    // (a monitor unplugged) within the screens there are.
    if (const QByteArray geometry = m_state.savedWindowGeometry(); !geometry.isEmpty())
        restoreGeometry(geometry);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_splash);

    m_theme.setWindow(this);
    m_theme.apply(m_state.themeSeed());
    // Every notification is cheap here: the theme changes only with the seed.
    connect(
        &m_state, &Core::AppState::settingsChanged, this, [this] { m_theme.apply(m_state.themeSeed()); });

    waitForStartUp(std::move(bootstrap), this);
    // The taskbar can wait for the icon; the first frame should not.
    QTimer::singleShot(0, this, [this] {
        QIcon icon;
        for (int size : {32, 64, 256})
            icon.addPixmap(SplashScreen::appIcon(size, 1.0));
        setWindowIcon(icon);
    });
}

FolivraApp::~FolivraApp()
{
    // QWidget deletes its children only after the members are gone; these children need them.
    delete m_root;
    m_root = nullptr;
    delete m_splash;
    m_splash = nullptr;
}

void FolivraApp::closeEvent(QCloseEvent *event)
{
    try {
        m_state.storeWindowGeometry(saveGeometry());
    } catch (const Core::Error &e) {
        // The window closes all the same; it opens at its default size next time.
        Core::Log::line(QStringLiteral("[window] geometry not saved: %1").arg(e.text()));
    }
    QWidget::closeEvent(event);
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
