#pragma once

#include "theme/color_scheme.h"

#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QRgb>

#include <optional>

class QWidget;

namespace Folivra::Ui {

// The application's colours: the light or the dark scheme of the user's seed colour, chosen by
// the system's light/dark preference, laid onto the application palette and a small style sheet
// (filled, text and destructive buttons, dialogs). One instance, owned by the application root.
class Theme : public QObject
{
    Q_OBJECT

public:
    // Reads the system's preference before our own palette hides the platform's.
    explicit Theme(QObject *parent = nullptr);

    // The scheme in use, for widgets that paint themselves. Before the first apply(): the light
    // scheme of the default seed.
    static const Core::ColorScheme &current();

    static QPalette paletteFor(const Core::ColorScheme &scheme);
    static QString styleSheetFor(const Core::ColorScheme &scheme);

    // Applies the scheme of this seed for the system's brightness. Nothing happens when neither
    // changed, so callers may call it on every state notification. When a window is set and
    // shown, the old colours fade out over 200 ms.
    void apply(QRgb seed);
    void setWindow(QWidget *window) { m_window = window; }

    Core::Brightness systemBrightness() const;
    // Tests and screenshots pin the brightness; nullopt follows the system again.
    void setBrightnessOverride(std::optional<Core::Brightness> brightness);

    static constexpr int kTransitionMs = 200;

signals:
    void applied();

private:
    void fadeOutSnapshot();

    QPalette m_platformPalette;
    QPointer<QWidget> m_window;
    std::optional<QRgb> m_seed;
    std::optional<Core::Brightness> m_brightness;
    std::optional<Core::Brightness> m_override;
};

} // namespace Folivra::Ui
