/*
 * Builds the profile page: a title bar over a scrolling column of rows for manual sync and rescan,
 * a card per cloud to connect or disconnect it, the sync interval, the theme, the open-in-edit
 * switch, storage figures with cache clearing and a media threshold slider, then links to other
 * screens and the version. Controls write straight into AppState, and render, run at construction
 * and on every settingsChanged, reads the values back into the controls. Long operations run as
 * coroutines that hold a QPointer to the screen and test it after awaiting, since the screen may
 * be gone by then; failures appear through showMessage. The cloud handlers emit cloudHandled once
 * they are done while the screen still exists, and a finished storage count emits
 * storageRecalculated.
 */
#include "ui/screens/profile_screen.h"

#include "core/error.h"
#include "core/log.h"
#include "l10n/app_l10n.h"
#include "platform/package_info.h"
#include "state/app_state.h"
#include "state/library_actions.h"
#include "state/storage_figures.h"
#include "ui/screens/build_revision.h"
#include "ui/theme.h"
#include "ui/widgets/bidi_text.h"
#include "ui/widgets/confirm_action.h"
#include "ui/widgets/navigator.h"
#include "ui/widgets/profile_icons.h"
#include "ui/widgets/profile_row.h"
#include "ui/widgets/snack_bar.h"
#include "ui/widgets/theme_swatches.h"
#include "ui/widgets/title_bar.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace Folivra::Ui {

namespace {

// The row pictograms in the theme's icon colour, greyed like the text when a row is disabled.
QIcon icon(ProfileIcon glyph)
{
    // The disabled colour is the on-surface colour at 0.38 opacity; enabled rows use
    // on-surface-variant, at 24 and the application's pixel ratio.
    const Core::ColorScheme &scheme = Theme::current();
    const QColor disabled = QColor::fromRgbF(scheme.onSurface.redF(), scheme.onSurface.greenF(),
        scheme.onSurface.blueF(), 0.38);
    return profileIcon(glyph, scheme.onSurfaceVariant, disabled, 24, qApp->devicePixelRatio());
}

// Binary megabytes with one decimal: 1572864 bytes gives "1.5".
QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / 1024.0 / 1024.0, 'f', 1);
}

} // namespace

// Minutes, with 0 meaning off; render adds an entry of its own for any other stored value.
const QList<int> &ProfileScreen::intervalChoices()
{
    static const QList<int> choices {0, 5, 15, 30, 60};
    return choices;
}

// Spreads kThresholdSteps positions evenly from kThresholdMinDays to kThresholdMaxDays: position 0
// gives the minimum, the last position the maximum, and positions between are rounded to whole
// days and clamped into the range.
qint64 ProfileScreen::daysAt(int position)
{
    const double span = double(kThresholdMaxDays - kThresholdMinDays) / (kThresholdSteps - 1);
    const qint64 days = std::llround(kThresholdMinDays + position * span);
    return qBound(qint64(kThresholdMinDays), days, qint64(kThresholdMaxDays));
}

// The inverse of daysAt, rounded to the nearest position; days outside the range land on the first
// or last position.
int ProfileScreen::positionFor(qint64 days)
{
    const double span = double(kThresholdMaxDays - kThresholdMinDays) / (kThresholdSteps - 1);
    return qBound(0, int(std::lround((days - kThresholdMinDays) / span)), kThresholdSteps - 1);
}

// No timestamp gives the never-synced text; otherwise the local time as yyyy-MM-dd HH:mm, passed
// through keepLeftToRight.
QString ProfileScreen::formatTime(std::optional<qint64> ms, const Core::AppL10n &l10n)
{
    if (!ms)
        return l10n.neverSynced();
    return keepLeftToRight(QDateTime::fromMSecsSinceEpoch(*ms).toLocalTime().toString(
        QStringLiteral("yyyy-MM-dd HH:mm")));
}

// The version line is built once here from the running package and the build revision.
ProfileScreen::ProfileScreen(Core::LibraryActions &actions, Core::AppState &state,
    const Core::AppL10n &l10n, Links links, QWidget *parent)
    : Screen(parent)
    , m_actions(actions)
    , m_state(state)
    , m_l10n(l10n)
    , m_links(std::move(links))
{
    setObjectName(QStringLiteral("profileScreen"));
    const Core::PackageInfo package = Core::PackageInfo::running();
    m_version = versionLine(package.version, package.buildNumber, buildRevision());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new TitleBar(l10n.tabProfile(), this));
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // buildList must run before render, which uses every widget it creates.
    scroll->setWidget(buildList());
    column->addWidget(scroll, 1);

    connect(&m_state, &Core::AppState::settingsChanged, this, &ProfileScreen::render);
    render();
    // The count runs in the background; until it ends the storage row shows an ellipsis.
    recalcStorage();
}

ProfileScreen::~ProfileScreen() = default;

void ProfileScreen::addDivider(QVBoxLayout *list)
{
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setForegroundRole(QPalette::Mid);
    list->addWidget(line);
}

void ProfileScreen::addHeader(QVBoxLayout *list, const QString &title)
{
    auto *header = new QLabel(title, this);
    QFont font = header->font();
    // Section headers are 1.1 times the base size at medium weight.
    font.setPointSizeF(font.pointSizeF() * 1.1);
    font.setWeight(QFont::Medium);
    header->setFont(font);
    header->setContentsMargins(16, 12, 16, 4);
    list->addWidget(header);
}

// The status label and the button are handed back through the reference parameters so render can
// set their texts and the caller can connect the button; the card sits in a holder that adds the
// side margins.
QWidget *ProfileScreen::cloudCard(const QString &name, QLabel *&status, QPushButton *&button)
{
    auto *card = new QFrame(this);
    card->setFrameShape(QFrame::StyledPanel);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(12);
    auto *glyph = new QLabel(card);
    glyph->setPixmap(icon(ProfileIcon::Cloud).pixmap(24, 24));
    row->addWidget(glyph);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new QLabel(name, card));
    status = new QLabel(card);
    status->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(status);
    row->addLayout(texts, 1);
    button = new QPushButton(card);
    button->setFlat(true);
    row->addWidget(button);
    auto *holder = new QWidget(this);
    auto *margins = new QVBoxLayout(holder);
    margins->setContentsMargins(16, 4, 16, 4);
    margins->addWidget(card);
    return holder;
}

QWidget *ProfileScreen::buildList()
{
    auto *page = new QWidget(this);
    auto *list = new QVBoxLayout(page);
    list->setContentsMargins(0, 4, 0, 16);
    list->setSpacing(0);
    // Each row is appended to the list as it is made, so the order of these calls is the order on
    // screen.
    auto row = [this, list](ProfileIcon glyph, const QString &title) {
        auto *r = new ProfileRow(icon(glyph), title, this);
        list->addWidget(r);
        return r;
    };

    m_syncRow = row(ProfileIcon::Sync, m_l10n.syncNow());
    connect(m_syncRow, &ProfileRow::clicked, this, &ProfileScreen::syncNow);
    m_rescanRow = row(ProfileIcon::Refresh, m_l10n.rescan());
    connect(m_rescanRow, &ProfileRow::clicked, this, &ProfileScreen::rescan);
    addDivider(list);

    addHeader(list, m_l10n.profileClouds());
    list->addWidget(cloudCard(m_l10n.cloudGoogle(), m_googleStatus, m_googleButton));
    m_googleButton->setObjectName(QStringLiteral("googleButton"));
    connect(m_googleButton, &QPushButton::clicked, this, &ProfileScreen::handleGoogle);
    list->addWidget(cloudCard(m_l10n.cloudYandex(), m_yandexStatus, m_yandexButton));
    m_yandexButton->setObjectName(QStringLiteral("yandexButton"));
    connect(m_yandexButton, &QPushButton::clicked, this, &ProfileScreen::handleYandex);
    addDivider(list);

    auto *auto_ = row(ProfileIcon::Sync, m_l10n.syncInterval());
    m_interval = new QComboBox;
    for (int minutes : intervalChoices()) {
        m_interval->addItem(minutes == 0 ? m_l10n.syncOff()
                                         : m_l10n.everyNMinutes(QString::number(minutes)),
            minutes);
    }
    auto_->addTrailing(m_interval);
    // activated fires only for a choice made by the user, not for render's setCurrentIndex, so
    // rendering never writes the interval back.
    connect(m_interval, &QComboBox::activated, this, [this](int index) {
        m_state.setSyncIntervalMinutes(m_interval->itemData(index).toInt());
    });

    auto *theme = row(ProfileIcon::Palette, m_l10n.themeTitle());
    // Not clickable itself; the swatches below do the choosing.
    theme->setCursor(Qt::ArrowCursor);
    m_swatches = new ThemeSwatches(this);
    auto *swatchRow = new QHBoxLayout;
    swatchRow->setContentsMargins(56, 0, 16, 8);
    swatchRow->addWidget(m_swatches);
    swatchRow->addStretch(1);
    list->addLayout(swatchRow);
    connect(m_swatches, &ThemeSwatches::chosen, this,
        [this](QRgb seed) { m_state.setThemeSeed(seed); });

    auto *edit = row(ProfileIcon::EditNote, m_l10n.openInEdit());
    m_openInEdit = new QCheckBox;
    m_openInEdit->setObjectName(QStringLiteral("openInEdit"));
    edit->addTrailing(m_openInEdit);
    // clicked, unlike toggled, ignores render's setChecked, so only the user's click writes the
    // setting; a click elsewhere on the row flips the stored value and the box follows on the next
    // render.
    connect(m_openInEdit, &QCheckBox::clicked, this,
        [this](bool on) { m_state.setOpenInEdit(on); });
    connect(edit, &ProfileRow::clicked, this,
        [this] { m_state.setOpenInEdit(!m_state.openInEdit()); });
    addDivider(list);

    addHeader(list, m_l10n.storageTitle());
    m_storageRow = row(ProfileIcon::Storage, QStringLiteral("\u2026"));
    m_recalc = new QToolButton;
    m_recalc->setObjectName(QStringLiteral("recalc"));
    m_recalc->setIcon(icon(ProfileIcon::Refresh));
    m_recalc->setToolTip(m_l10n.storageRecalc());
    m_recalc->setAutoRaise(true);
    m_storageRow->addTrailing(m_recalc);
    connect(m_recalc, &QToolButton::clicked, this, &ProfileScreen::recalcStorage);
    m_clearCacheRow = row(ProfileIcon::Cleaning, m_l10n.storageClearCache());
    connect(m_clearCacheRow, &ProfileRow::clicked, this, &ProfileScreen::clearCache);

    auto *threshold = new QWidget(this);
    auto *thresholdColumn = new QVBoxLayout(threshold);
    thresholdColumn->setContentsMargins(56, 6, 16, 6);
    thresholdColumn->addWidget(new QLabel(m_l10n.mediaThresholdLabel(), threshold));
    auto *sliderRow = new QHBoxLayout;
    m_threshold = new QSlider(Qt::Horizontal, threshold);
    m_threshold->setObjectName(QStringLiteral("threshold"));
    // Positions run from 0 to kThresholdSteps - 1 and daysAt turns them into days; a page step
    // moves five positions.
    m_threshold->setRange(0, kThresholdSteps - 1);
    m_threshold->setPageStep(5);
    sliderRow->addWidget(m_threshold, 1);
    m_thresholdText = new QLabel(threshold);
    // Wide enough for a three-digit number plus 8, so the slider does not shift as the text
    // changes.
    m_thresholdText->setMinimumWidth(QFontMetrics(font()).horizontalAdvance(QStringLiteral("365")) + 8);
    m_thresholdText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sliderRow->addWidget(m_thresholdText);
    thresholdColumn->addLayout(sliderRow);
    list->addWidget(threshold);
    // valueChanged also fires for programmatic changes, hence render's blocker; the setting is
    // written only when the days actually differ.
    connect(m_threshold, &QSlider::valueChanged, this, [this](int position) {
        const qint64 days = daysAt(position);
        m_thresholdText->setText(QString::number(days));
        m_threshold->setToolTip(QString::number(days));
        if (days != m_state.mediaThresholdDays())
            m_state.setMediaThresholdDays(days);
    });
    addDivider(list);

    // The link rows appear only for the screens the host provided.
    if (m_links.sync) {
        m_syncScreenRow = row(ProfileIcon::Sync, m_l10n.tabSync());
        m_syncScreenRow->addChevron();
        connect(m_syncScreenRow, &ProfileRow::clicked, this, [this] { open(m_links.sync); });
    }
    if (m_links.trash) {
        m_trashRow = row(ProfileIcon::Delete, m_l10n.tabTrash());
        m_trashRow->addChevron();
        connect(m_trashRow, &ProfileRow::clicked, this, [this] { open(m_links.trash); });
    }
    addDivider(list);

    m_versionRow = row(ProfileIcon::Info, m_l10n.profileVersion(m_version));
    m_versionRow->setCursor(Qt::ArrowCursor);
    if (m_links.update) {
        m_updateRow = row(ProfileIcon::SystemUpdate, m_l10n.profileCheckUpdates());
        m_updateRow->addChevron();
        connect(m_updateRow, &ProfileRow::clicked, this, [this] { open(m_links.update); });
    }
    if (m_links.licenses) {
        m_licensesRow = row(ProfileIcon::Book, m_l10n.profileLicenses());
        m_licensesRow->addChevron();
        connect(m_licensesRow, &ProfileRow::clicked, this, [this] { open(m_links.licenses); });
    }
    list->addStretch(1);
    return page;
}

void ProfileScreen::render()
{
    m_syncRow->setSubtitle(m_l10n.lastSync(formatTime(m_state.lastSyncAt(), m_l10n)));
    const bool google = m_state.googleConnected();
    const bool yandex = m_state.yandexConnected();
    m_googleStatus->setText(google ? QStringLiteral("OK") : QStringLiteral("\u2014"));
    m_googleButton->setText(google ? m_l10n.disconnect() : m_l10n.connect());
    m_yandexStatus->setText(yandex ? QStringLiteral("OK") : QStringLiteral("\u2014"));
    m_yandexButton->setText(yandex ? m_l10n.disconnect() : m_l10n.connect());

    // A stored value that is not among the choices gets one extra entry; later renders find that
    // entry through findData, so it is not added twice.
    const int at = m_interval->findData(int(m_state.syncIntervalMinutes()));
    if (at >= 0) {
        m_interval->setCurrentIndex(at);
    } else {
        // A value stored by hand keeps its own entry rather than showing a wrong one.
        const int minutes = int(m_state.syncIntervalMinutes());
        m_interval->addItem(m_l10n.everyNMinutes(QString::number(minutes)), minutes);
        m_interval->setCurrentIndex(m_interval->count() - 1);
    }
    m_swatches->setCurrent(m_state.themeSeed());
    m_openInEdit->setChecked(m_state.openInEdit());

    // m_files stays empty until the first count finishes, which keeps the ellipsis; missing bytes
    // count as 0.
    m_storageRow->setTitle(m_files ? m_l10n.storageSummary(QString::number(*m_files),
                                         megabytes(m_bytes.value_or(0)))
                                   : QStringLiteral("\u2026"));
    // Clearing the cache is offered only with Yandex Disk connected; clearCache checks the same
    // again.
    m_clearCacheRow->setEnabled(yandex);
    {
        // Without the blocker the slider's handler would write the rounded position's days back;
        // this way a stored value between steps keeps its exact number, which the label shows.
        const QSignalBlocker quiet(m_threshold);
        m_threshold->setValue(positionFor(m_state.mediaThresholdDays()));
    }
    m_thresholdText->setText(QString::number(m_state.mediaThresholdDays()));
    m_threshold->setToolTip(m_thresholdText->text());
}

Navigator *ProfileScreen::navigator() const
{
    // The nearest Navigator among the ancestors, or nullptr when the screen is not inside one.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *found = qobject_cast<Navigator *>(w))
            return found;
    }
    return nullptr;
}

// Does nothing without a navigator, without a factory, or when the factory returns no screen.
void ProfileScreen::open(const std::function<Screen *()> &factory)
{
    Navigator *nav = navigator();
    if (!nav || !factory)
        return;
    if (Screen *screen = factory())
        nav->show(screen);
}

void ProfileScreen::syncNow()
{
    // The task is started and not awaited; the QPointer lets it see whether the screen was deleted
    // in the meantime.
    runSync(QPointer<ProfileScreen>(this));
}

QCoro::Task<> ProfileScreen::runSync(QPointer<ProfileScreen> self)
{
    // The actions reference is taken before the first await, so the sync itself does not go
    // through self afterwards; only the message needs the screen.
    Core::LibraryActions &actions = self->m_actions;
    try {
        co_await actions.manualSync();
    } catch (const std::exception &e) {
        if (self)
            showMessage(self, Core::errorText(e));
    }
}

void ProfileScreen::rescan()
{
    runRescan(QPointer<ProfileScreen>(this));
}

QCoro::Task<> ProfileScreen::runRescan(QPointer<ProfileScreen> self)
{
    Core::LibraryActions &actions = self->m_actions;
    try {
        co_await actions.rescan();
    } catch (const std::exception &e) {
        if (self)
            showMessage(self, Core::errorText(e));
        co_return;
    }
    // After a successful rescan the rescan label itself is shown as the confirmation.
    if (self)
        showMessage(self, self->m_l10n.rescan());
}

void ProfileScreen::recalcStorage()
{
    runRecalc(QPointer<ProfileScreen>(this));
}

QCoro::Task<> ProfileScreen::runRecalc(QPointer<ProfileScreen> self)
{
    // The figures are awaited first; if the screen was deleted they are dropped, otherwise stored,
    // rendered and announced.
    const Core::StorageFigures figures = co_await Core::libraryFigures(self->m_state);
    if (!self)
        co_return;
    self->m_files = figures.files;
    self->m_bytes = figures.bytes;
    self->render();
    emit self->storageRecalculated();
}

void ProfileScreen::handleGoogle()
{
    runGoogle(QPointer<ProfileScreen>(this));
}

QCoro::Task<> ProfileScreen::runGoogle(QPointer<ProfileScreen> self)
{
    Core::AppState &state = self->m_state;
    // A connected cloud is simply disconnected; otherwise connecting is attempted, a failure ends
    // with its message, and a success goes on to the merge question.
    if (state.googleConnected()) {
        co_await state.disconnectGoogleDrive();
        if (self)
            emit self->cloudHandled();
        co_return;
    }
    try {
        co_await state.connectGoogleDrive();
    } catch (const std::exception &e) {
        if (self) {
            showMessage(self, Core::errorText(e));
            emit self->cloudHandled();
        }
        co_return;
    }
    co_await askAndMerge(self);
}

void ProfileScreen::handleYandex()
{
    runYandex(QPointer<ProfileScreen>(this));
}

QCoro::Task<> ProfileScreen::runYandex(QPointer<ProfileScreen> self)
{
    Core::AppState &state = self->m_state;
    if (state.yandexConnected()) {
        co_await state.disconnectYandexDisk();
        if (self)
            emit self->cloudHandled();
        co_return;
    }
    // The sign-in screen is pushed on the navigator and its answer is the token; without a
    // navigator or a sign-in screen nothing is connected.
    QPointer<Navigator> nav = self->navigator();
    if (!nav || !self->m_links.yandexSignIn) {
        emit self->cloudHandled();
        co_return;
    }
    const QVariant answer = co_await nav->push(self->m_links.yandexSignIn());
    if (!self)
        co_return;
    const QString token = answer.toString();
    // An empty answer, as when sign-in is left without a token, ends without connecting.
    if (token.isEmpty()) {
        emit self->cloudHandled();
        co_return;
    }
    try {
        co_await state.connectYandexDisk(token);
    } catch (const std::exception &e) {
        if (self) {
            showMessage(self, Core::errorText(e));
            emit self->cloudHandled();
        }
        co_return;
    }
    co_await askAndMerge(self);
}

// Both clouds ask the same question after connecting, and a failing merge is logged and shown
// the same way for both.
QCoro::Task<> ProfileScreen::askAndMerge(QPointer<ProfileScreen> self)
{
    if (!self)
        co_return;
    Core::LibraryActions &actions = self->m_actions;
    // Asked as a non-destructive confirmation; the merge runs only on yes and with the screen
    // still present.
    const bool yes = co_await confirmAction(
        self, self->m_l10n, self->m_l10n.mergeLocalLibraryPrompt(), /*destructive=*/false);
    if (yes && self) {
        try {
            co_await actions.mergeLocalIntoCloud();
        } catch (const std::exception &e) {
            // The failure goes to the log with a [sync] prefix as well as to the screen.
            Core::Log::line(
                QStringLiteral("[sync] mergeLocalIntoCloud FAILED: %1").arg(Core::errorText(e)));
            if (self)
                showMessage(self, Core::errorText(e));
        }
    }
    // Emitted whether the user agreed or not, and after a failed merge too.
    if (self)
        emit self->cloudHandled();
}

void ProfileScreen::clearCache()
{
    if (!m_state.yandexConnected())
        return;
    runClearCache(QPointer<ProfileScreen>(this));
}

// The freed amount is shown in megabytes and the figures are counted again, since the cache was
// part of them.
QCoro::Task<> ProfileScreen::runClearCache(QPointer<ProfileScreen> self)
{
    const bool yes = co_await confirmAction(self, self->m_l10n, self->m_l10n.storageClearConfirm());
    if (!yes || !self)
        co_return;
    Core::LibraryActions &actions = self->m_actions;
    qint64 freed = 0;
    try {
        freed = co_await actions.clearMediaCache();
    } catch (const std::exception &e) {
        if (self)
            showMessage(self, Core::errorText(e));
        co_return;
    }
    if (!self)
        co_return;
    showMessage(self, self->m_l10n.storageFreed(megabytes(freed)));
    self->recalcStorage();
}

} // namespace Folivra::Ui
