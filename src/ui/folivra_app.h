#pragma once

#include "ui/app_language.h"
#include "ui/screens/screen_factories.h"
#include "ui/theme.h"
#include "ui/widgets/focus_ring.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <functional>

namespace Folivra::Core {
class AppState;
}

namespace Folivra::Ui {

class RootView;
class SplashScreen;

// The application's window and the top of its views. It shows the splash until the state's
// start-up has finished, then the root view; it colours everything from the state's theme seed
// (again only when the seed changes) and sets up the interface language.
class FolivraApp : public QWidget
{
    Q_OBJECT

public:
    using FactoriesMaker =
        std::function<ScreenFactories(Core::AppState &, const Core::AppL10n &)>;

    // `bootstrap` is the state's start-up, already running; the window waits for it. The state
    // outlives the window. Tests pass their own screen factories and preferred languages.
    FolivraApp(Core::AppState &state, QCoro::Task<> bootstrap,
               const QStringList &preferredLanguages, FactoriesMaker makeFactories,
               QWidget *parent = nullptr);
    FolivraApp(Core::AppState &state, QCoro::Task<> bootstrap, QWidget *parent = nullptr);
    // Takes the views down while the catalogue and the theme they use still exist: an editor
    // saves on its way out and shows the note's new title.
    ~FolivraApp() override;

    // Smaller than this the notes list and the editor cannot be used.
    static constexpr QSize kMinimumSize {360, 480};

    const Core::AppL10n &l10n() const { return m_language.l10n(); }
    Theme &theme() { return m_theme; }
    // Null until the start-up has finished.
    RootView *root() const { return m_root; }
    // Null once the root view has replaced it.
    SplashScreen *splash() const { return m_splash; }

signals:
    // The start-up has finished and the root view is in place.
    void rootShown();

protected:
    // Keeps the window's size and place for the next start.
    void closeEvent(QCloseEvent *event) override;

private:
    static QCoro::Task<> waitForStartUp(QCoro::Task<> bootstrap, QPointer<FolivraApp> app);
    void showRoot();

    Core::AppState &m_state;
    AppLanguage m_language;
    FactoriesMaker m_makeFactories;
    Theme m_theme;
    FocusRing m_focusRing;
    SplashScreen *m_splash;
    RootView *m_root = nullptr;
};

} // namespace Folivra::Ui
