/*
 * Holds the application's one colour scheme and lays it onto the whole application. apply turns
 * the seed and a brightness into a scheme: the brightness comes from the override, else the
 * system's hint, else the platform palette's window lightness. It stores the scheme where
 * current() reads it, sets the application palette and style sheet, and emits applied. When the
 * seed or brightness changes after the first apply, a snapshot of the old window fades out over
 * the new colours. The palette and sheet builders are static; they derive the disabled, hover and
 * pressed colours by blending with over().
 */
#include "ui/theme.h"

#include "state/app_state.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QStyleHints>
#include <QWidget>

namespace Folivra::Ui {

namespace {

Core::ColorScheme &currentScheme()
{
    // A function-local static: it is built on first use, so current() works before any apply().
    // apply assigns to it in place, so every reference already handed out sees the new scheme.
    static Core::ColorScheme scheme = Core::ColorScheme::light(Core::AppState::kDefaultThemeSeed);
    return scheme;
}

// `colour` laid over `base` at the given opacity, as one opaque colour: disabled and hover
// states stay readable whatever draws below them.
QColor over(const QColor &colour, const QColor &base, qreal opacity)
{
    // A linear blend per channel, rounded. For example, red 255 over 0 at 0.38 gives qRound(96.9)
    // = 97.
    auto channel = [opacity](int top, int bottom) {
        return qRound(top * opacity + bottom * (1.0 - opacity));
    };
    // Alpha is not blended; the result is always opaque.
    return QColor(channel(colour.red(), base.red()), channel(colour.green(), base.green()),
                  channel(colour.blue(), base.blue()));
}

QString css(const QColor &colour)
{
    // Gives "#rrggbb" without alpha, the form the style sheets below take.
    return colour.name(QColor::HexRgb);
}

} // namespace

Theme::Theme(QObject *parent)
    : QObject(parent)
    , m_platformPalette(QGuiApplication::palette())
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    // A change of the system's light/dark preference reapplies the stored seed. Before the first
    // apply there is no seed, so nothing is redone.
    connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this, [this] {
        if (m_seed)
            apply(*m_seed);
    });
#endif
}

const Core::ColorScheme &Theme::current()
{
    return currentScheme();
}

Core::Brightness Theme::systemBrightness() const
{
    // A set override wins over every system source.
    if (m_override)
        return *m_override;
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    switch (QGuiApplication::styleHints()->colorScheme()) {
    case Qt::ColorScheme::Dark:
        return Core::Brightness::Dark;
    case Qt::ColorScheme::Light:
        return Core::Brightness::Light;
    case Qt::ColorScheme::Unknown:
        break;
    }
#endif
    // NOTE: Qt 6.4 has no colour-scheme hint. The platform theme (GTK, KDE, Windows) still hands
    // the application a dark palette when the desktop is dark, so its window colour tells.
    return m_platformPalette.color(QPalette::Window).lightness() < 128 ? Core::Brightness::Dark
                                                                        : Core::Brightness::Light;
}

void Theme::setBrightnessOverride(std::optional<Core::Brightness> brightness)
{
    m_override = brightness;
    if (m_seed)
        apply(*m_seed);
}

void Theme::apply(QRgb seed)
{
    const Core::Brightness brightness = systemBrightness();
    // The same seed and brightness mean no repaint, no fade and no signal.
    if (m_seed == seed && m_brightness == brightness)
        return;
    // The first apply has no old look to fade out. The snapshot must be taken before the palette
    // changes, so that the grab still shows the old colours.
    const bool first = !m_seed;
    m_seed = seed;
    m_brightness = brightness;

    if (!first)
        fadeOutSnapshot();
    currentScheme() = Core::ColorScheme::fromSeed(seed, brightness);
    QApplication::setPalette(paletteFor(currentScheme()));
    qApp->setStyleSheet(styleSheetFor(currentScheme()));
    Q_EMIT applied();
}

void Theme::fadeOutSnapshot()
{
    // Without a shown window there is nothing to photograph, and the colours switch at once.
    if (!m_window || !m_window->isVisible())
        return;
    // The toolkit cannot interpolate palettes, so the old look is photographed and faded out
    // over the new one.
    auto *snapshot = new QLabel(m_window);
    snapshot->setPixmap(m_window->grab());
    snapshot->setGeometry(m_window->rect());
    // Clicks pass through the snapshot to the new widgets below while it fades.
    snapshot->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *effect = new QGraphicsOpacityEffect(snapshot);
    snapshot->setGraphicsEffect(effect);
    snapshot->show();
    snapshot->raise();
    auto *fade = new QPropertyAnimation(effect, "opacity", snapshot);
    fade->setDuration(kTransitionMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    // The snapshot is the parent of both the effect and the animation, so deleting it when the
    // fade ends frees all three.
    connect(fade, &QPropertyAnimation::finished, snapshot, &QObject::deleteLater);
    fade->start();
}

QPalette Theme::paletteFor(const Core::ColorScheme &s)
{
    QPalette p;
    auto set = [&p](QPalette::ColorRole role, const QColor &colour) {
        // Every colour group gets the same colour; the Disabled entries are overridden after this.
        p.setColor(QPalette::All, role, colour);
    };
    set(QPalette::Window, s.surface);
    set(QPalette::WindowText, s.onSurface);
    set(QPalette::Base, s.surfaceContainerLowest);
    set(QPalette::AlternateBase, s.surfaceContainerLow);
    set(QPalette::Text, s.onSurface);
    set(QPalette::PlaceholderText, s.onSurfaceVariant);
    set(QPalette::Button, s.surfaceContainerHigh);
    set(QPalette::ButtonText, s.onSurface);
    set(QPalette::BrightText, s.onError);
    set(QPalette::Highlight, s.primary);
    set(QPalette::HighlightedText, s.onPrimary);
    set(QPalette::Link, s.primary);
    set(QPalette::LinkVisited, s.tertiary);
    set(QPalette::ToolTipBase, s.inverseSurface);
    set(QPalette::ToolTipText, s.onInverseSurface);
    set(QPalette::Light, s.surfaceContainerLowest);
    set(QPalette::Midlight, s.surfaceContainerLow);
    set(QPalette::Mid, s.outlineVariant);
    set(QPalette::Dark, s.outline);
    set(QPalette::Shadow, s.shadow);

    // Disabled content is the on-surface colour at 38 %, as the colour system prescribes.
    const QColor disabled = over(s.onSurface, s.surface, 0.38);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    // Disabled buttons and selections get a 12 % on-surface tint over the surface.
    p.setColor(QPalette::Disabled, QPalette::Button, over(s.onSurface, s.surface, 0.12));
    p.setColor(QPalette::Disabled, QPalette::Highlight, over(s.onSurface, s.surface, 0.12));
    return p;
}

QString Theme::styleSheetFor(const Core::ColorScheme &s)
{
    // Only named widgets and flat buttons are styled: a sheet that matched every widget would
    // slow every polish down and fight the style's own look.
    const QString filled = QStringLiteral(
        "QPushButton#%1 { background-color: %2; color: %3; border: none; border-radius: 18px;"
        " padding: 8px 24px; min-height: 20px; }"
        "QPushButton#%1:hover { background-color: %4; }"
        "QPushButton#%1:pressed { background-color: %5; }"
        "QPushButton#%1:disabled { background-color: %6; color: %7; }");
    const QColor disabledFill = over(s.onSurface, s.surface, 0.12);
    const QColor disabledText = over(s.onSurface, s.surface, 0.38);
    // One template serves both the filled and the destructive buttons. %1 is the object name, so
    // only push buttons named filledButton or destructiveButton match. Hover lays the content
    // colour over the fill at 8 %, and pressed at 12 %.
    QString sheet =
        filled.arg(QStringLiteral("filledButton"), css(s.primary), css(s.onPrimary),
                   css(over(s.onPrimary, s.primary, 0.08)), css(over(s.onPrimary, s.primary, 0.12)),
                   css(disabledFill), css(disabledText))
        + filled.arg(QStringLiteral("destructiveButton"), css(s.error), css(s.onError),
                     css(over(s.onError, s.error, 0.08)), css(over(s.onError, s.error, 0.12)),
                     css(disabledFill), css(disabledText));
    sheet += QStringLiteral("QPushButton[flat=\"true\"] { color: %1; background: transparent;"
                            " border: none; border-radius: 18px; padding: 8px 12px;"
                            " min-height: 20px; }"
                            "QPushButton[flat=\"true\"]:hover { background-color: %2; }"
                            "QPushButton[flat=\"true\"]:pressed { background-color: %3; }"
                            "QPushButton[flat=\"true\"]:disabled { color: %4; }")
                 .arg(css(s.primary), css(over(s.primary, s.surfaceContainerHigh, 0.08)),
                      css(over(s.primary, s.surfaceContainerHigh, 0.12)), css(disabledText));
    sheet += QStringLiteral("QDialog { background-color: %1; }").arg(css(s.surfaceContainerHigh));
    // Scroll bars: a quiet track and a handle in the outline colour, which stands out from the
    // track in both brightnesses (darker on light, lighter on dark). No arrow buttons.
    sheet += QStringLiteral(
        "QScrollBar:vertical { background: %1; width: 12px; margin: 0; border: none; }"
        "QScrollBar:horizontal { background: %1; height: 12px; margin: 0; border: none; }"
        "QScrollBar::handle:vertical { background: %2; min-height: 32px; border-radius: 4px;"
        " margin: 2px; }"
        "QScrollBar::handle:horizontal { background: %2; min-width: 32px; border-radius: 4px;"
        " margin: 2px; }"
        "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %3; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none;"
        " background: none; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
                 .arg(css(s.surfaceContainer), css(s.outline), css(s.onSurfaceVariant));
    return sheet;
}

} // namespace Folivra::Ui
