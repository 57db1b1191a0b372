#pragma once

#include "ui/screens/screen_factories.h"

#include <QWidget>

#include <optional>

namespace Folivra::Core {
class AppL10n;
class AppState;
} // namespace Folivra::Core

namespace Folivra::Ui {

class Navigator;

// Chooses the first screen once the start-up has finished: the start-up error when there was
// one (it wins over everything), else the home shell when the agreement is accepted, else the
// agreement. It follows the state and rebuilds only when one of those two values changes.
// Screens pushed from the shell go on its stack, over the whole window.
class RootView : public QWidget
{
    Q_OBJECT

public:
    enum class Page { bootError, agreement, home };

    RootView(Core::AppState &state, const Core::AppL10n &l10n, ScreenFactories factories,
             QWidget *parent = nullptr);
    // The screens leave (and save) while the factories and the state are still here.
    ~RootView() override;

    Page page() const { return *m_page; }
    Navigator *navigator() const { return m_navigator; }

signals:
    // The page changed (after the new one is on the stack).
    void pageShown(Page page);

private:
    void follow();

    Core::AppState &m_state;
    const Core::AppL10n &m_l10n;
    ScreenFactories m_factories;
    Navigator *m_navigator;
    std::optional<Page> m_page;
};

} // namespace Folivra::Ui
