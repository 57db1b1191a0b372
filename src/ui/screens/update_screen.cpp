/*
 * Checks for a newer version and, if there is one, shows an offer page with release notes and a
 * download-and-install flow. The constructor stacks three pages (checking, up to date, offer) and
 * starts check(). runCheck asks UpdateService for UpdateInfo, stores it, then fetches the
 * changelog for that version in the interface language. render picks a page from m_checking and
 * m_result. renderOffer fills the title, the notes and the action panel from UpdateManager's
 * phase, and runs again on every changed signal from the manager. install hands the stored result
 * to the manager, and the destructor disposes the manager and the service.
 */
#include "ui/screens/update_screen.h"

#include "l10n/app_l10n.h"
#include "platform/browser.h"
#include "state/app_state.h"
#include "state/detached.h"
#include "ui/theme.h"
#include "ui/widgets/circular_progress.h"
#include "ui/widgets/title_bar.h"
#include "ui/widgets/update_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace Folivra::Ui {

namespace {

// Indices into m_actions. The panels are inserted at these indices, so this order must match the
// insertion in buildOffer.
enum ActionPage { kIdle, kDownloading, kWorking, kFailed };

// Tints the pixmap with the theme's primary colour at the parent's device pixel ratio.
QLabel *iconLabel(UpdateIcon icon, int size, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(updateIconPixmap(icon, Theme::current().primary, size,
                                      parent->devicePixelRatioF()));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel *centredText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

void setSmall(QWidget *widget)
{
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    widget->setFont(font);
}

// QLabel draws its text with the WindowText role, so that is the role recoloured here.
void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

// A column centred in the page, at most this wide.
QVBoxLayout *centredColumn(QWidget *page, int maxWidth = 560)
{
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(24, 24, 24, 24);
    // The stretches above and below centre the column vertically.
    outer->addStretch(1);
    auto *row = new QHBoxLayout;
    auto *inner = new QWidget(page);
    inner->setMaximumWidth(maxWidth);
    inner->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // The side stretches take only what the column leaves above its maximum width.
    row->addStretch(1);
    // With stretch factors 1000 to 1 to 1, the column gets almost all spare width until it reaches
    // maxWidth.
    row->addWidget(inner, 1000);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
    return column;
}

// The item rows of a changelog entry, each behind a small dot.
QWidget *itemList(const QStringList &items, QWidget *parent)
{
    const QColor secondary = Theme::current().onSurfaceVariant;
    // Created without a parent; setWidget below reparents it to the scroll area.
    auto *content = new QWidget;
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    for (const QString &item : items) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *dot = new QLabel(QStringLiteral("•"), content);
        setSmall(dot);
        setTextColour(dot, secondary);
        // Top-aligned, so the dot stays level with the first line of a wrapped item.
        dot->setAlignment(Qt::AlignTop);
        row->addWidget(dot);
        auto *text = new QLabel(item, content);
        text->setObjectName(QStringLiteral("updateNoteItem"));
        text->setWordWrap(true);
        // AlignLeading follows the layout direction, so right-to-left text starts at the right.
        text->setAlignment(Qt::AlignTop | Qt::AlignLeading);
        setSmall(text);
        row->addWidget(text, 1);
        rows->addLayout(row);
    }
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("updateNotes"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    scroll->setMaximumWidth(UpdateScreen::kNotesMaxWidth);
    // Makes the scroll area and the content inside its viewport transparent.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget"
                                         " { background: transparent; }"));
    // As tall as the items at the widest, up to the limit; longer notes scroll.
    const int wanted = content->hasHeightForWidth()
                           ? content->heightForWidth(UpdateScreen::kNotesMaxWidth - 16)
                           : content->sizeHint().height();
    // The height is measured at the maximum width, plus 4 pixels. For example, items needing 120
    // pixels get 124, and anything taller is clamped to kNotesMaxHeight and scrolls.
    scroll->setFixedHeight(std::min(wanted + 4, UpdateScreen::kNotesMaxHeight));
    return scroll;
}

} // namespace

UpdateScreen::Deps UpdateScreen::depsFor(const Core::AppState &state)
{
    // Only the site and the browser come from the application state; the other Deps fields keep
    // their defaults.
    return Deps {.site = state.environment().config.productSite,
                 .browser = state.environment().browser};
}

UpdateScreen::UpdateScreen(const Core::AppL10n &l10n, Deps deps, QWidget *parent)
    : Screen(parent)
    , m_l10n(l10n)
    , m_deps(std::move(deps))
    , m_service(std::make_unique<Core::UpdateService>(m_deps.site, m_deps.package))
    , m_pages(new QStackedLayout)
{
    setObjectName(QStringLiteral("updateScreen"));
    // A null opener or launcher in Deps falls back to the screen's own system implementations. The
    // temp dir and the site URL pass through.
    m_manager = std::make_unique<Core::UpdateManager>(Core::UpdateManager::Seams {
        m_deps.opener ? m_deps.opener : &m_systemOpener,
        m_deps.launcher ? m_deps.launcher : &m_systemLauncher, m_deps.tempDir, QUrl(m_deps.site)});

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(backAndTitleRow(this, l10n.profileCheckUpdates()));
    m_checkingPage = buildChecking();
    m_upToDatePage = buildUpToDate();
    m_offerPage = buildOffer();
    m_pages->addWidget(m_checkingPage);
    m_pages->addWidget(m_upToDatePage);
    m_pages->addWidget(m_offerPage);
    column->addLayout(m_pages, 1);

    // The manager signals every phase or progress change; each one re-renders.
    connect(m_manager.get(), &Core::UpdateManager::changed, this, &UpdateScreen::render);
    // The first check starts as soon as the screen is built.
    check();
}

UpdateScreen::~UpdateScreen()
{
    // The check and a download in flight hold their own clients; they end unobserved.
    m_manager->dispose();
    m_service->dispose();
}

QWidget *UpdateScreen::buildChecking()
{
    // Parented to the screen; the stacked layout holds it once added.
    auto *page = new QWidget(this);
    auto *column = centredColumn(page);
    column->addWidget(new CircularProgress(36, 4, page), 0, Qt::AlignCenter);
    column->addWidget(centredText(m_l10n.updateChecking(), page));
    return page;
}

QWidget *UpdateScreen::buildUpToDate()
{
    auto *page = new QWidget(this);
    auto *column = centredColumn(page);
    column->addWidget(iconLabel(UpdateIcon::CheckCircle, 72, page));
    auto *text = centredText(m_l10n.updateUpToDate(), page);
    text->setObjectName(QStringLiteral("updateUpToDate"));
    column->addWidget(text);
    return page;
}

QWidget *UpdateScreen::buildOffer()
{
    auto *page = new QWidget(this);
    auto *column = centredColumn(page, kNotesMaxWidth + 40);
    column->addWidget(iconLabel(UpdateIcon::SystemUpdate, 72, page));
    m_offerTitle = centredText(QString(), page);
    m_offerTitle->setObjectName(QStringLiteral("updateAvailable"));
    QFont title = m_offerTitle->font();
    title.setPointSizeF(title.pointSizeF() * 1.4);
    m_offerTitle->setFont(title);
    column->addWidget(m_offerTitle);
    m_notesSlot = new QVBoxLayout;
    column->addLayout(m_notesSlot);

    // One panel per group of manager phases, switched by renderOffer.
    m_actions = new QStackedWidget(page);
    m_install = new QPushButton(m_l10n.updateInstall(), m_actions);
    m_install->setObjectName(QStringLiteral("filledButton"));
    m_install->setIcon(updateIcon(UpdateIcon::Download, Theme::current().onPrimary, 18,
                                  devicePixelRatioF()));
    auto *idle = new QWidget(m_actions);
    auto *idleRow = new QHBoxLayout(idle);
    idleRow->addWidget(m_install, 0, Qt::AlignCenter);

    auto *downloading = new QWidget(m_actions);
    auto *downloadColumn = new QVBoxLayout(downloading);
    m_downloadBar = new QProgressBar(downloading);
    m_downloadBar->setFixedWidth(kBarWidth);
    m_downloadBar->setTextVisible(false);
    m_downloadBar->setMaximumHeight(6);
    downloadColumn->addWidget(m_downloadBar, 0, Qt::AlignCenter);
    m_downloadText = centredText(QString(), downloading);
    m_downloadText->setObjectName(QStringLiteral("updateProgress"));
    downloadColumn->addWidget(m_downloadText);

    auto *working = new QWidget(m_actions);
    auto *workingColumn = new QVBoxLayout(working);
    auto *busy = new QProgressBar(working);
    // A 0 to 0 range turns the bar into a busy indicator with no known progress.
    busy->setRange(0, 0);
    busy->setFixedWidth(kBarWidth);
    busy->setTextVisible(false);
    busy->setMaximumHeight(6);
    workingColumn->addWidget(busy, 0, Qt::AlignCenter);
    workingColumn->addWidget(centredText(m_l10n.updateVerifying(), working));

    auto *failed = new QWidget(m_actions);
    auto *failedColumn = new QVBoxLayout(failed);
    m_errorText = centredText(QString(), failed);
    m_errorText->setObjectName(QStringLiteral("updateError"));
    setTextColour(m_errorText, Theme::current().error);
    failedColumn->addWidget(m_errorText);
    // Retry has the same text and icon as install and calls the same slot.
    m_retry = new QPushButton(m_l10n.updateInstall(), failed);
    m_retry->setObjectName(QStringLiteral("filledButton"));
    m_retry->setIcon(m_install->icon());
    failedColumn->addWidget(m_retry, 0, Qt::AlignCenter);

    m_actions->insertWidget(kIdle, idle);
    m_actions->insertWidget(kDownloading, downloading);
    m_actions->insertWidget(kWorking, working);
    m_actions->insertWidget(kFailed, failed);
    column->addWidget(m_actions);

    m_siteButton = new QPushButton(m_l10n.openSite(), page);
    m_siteButton->setFlat(true);
    m_siteButton->setIcon(updateIcon(UpdateIcon::Globe, Theme::current().primary, 18,
                                     devicePixelRatioF()));
    column->addWidget(m_siteButton, 0, Qt::AlignCenter);

    connect(m_install, &QPushButton::clicked, this, &UpdateScreen::install);
    connect(m_retry, &QPushButton::clicked, this, &UpdateScreen::install);
    // Opens the product site only when a browser was supplied.
    connect(m_siteButton, &QPushButton::clicked, this, [this] {
        if (m_deps.browser)
            m_deps.browser->openUrl(QUrl(m_deps.site));
    });
    return page;
}

void UpdateScreen::check()
{
    // runCheck gets a QPointer, so it can tell after each await whether the screen still exists.
    Core::detached(runCheck(this));
}

QCoro::Task<> UpdateScreen::runCheck(QPointer<UpdateScreen> screen)
{
    screen->m_checking = true;
    // Clears the previous changelog, so an old version's notes are not shown for the new result.
    screen->m_whatsNew.reset();
    // Each check gets a run number. A result arriving after a newer check started sees a different
    // m_checkRun and is dropped: for example, run 1 finishing after run 2 began returns here.
    const int run = ++screen->m_checkRun;
    screen->render();
    const Core::UpdateInfo info = co_await screen->m_service->check();
    if (!screen || screen->m_checkRun != run)
        co_return;
    screen->m_result = info;
    screen->m_checking = false;
    screen->render();
    // Without an update or a version number there is no changelog to fetch.
    if (!info.available || info.version.isEmpty())
        co_return;
    // Copied before the await, so the fetch does not read the screen while suspended.
    const QString site = screen->m_deps.site;
    const QString language = screen->m_l10n.localeName();
    std::optional<Core::WhatsNew> notes = co_await Core::fetchWhatsNew(site, info.version, language);
    // If the changelog fetch gives nothing, m_whatsNew stays empty and the manifest's notes are
    // shown instead.
    if (!screen || screen->m_checkRun != run || !notes)
        co_return;
    screen->m_whatsNew = std::move(notes);
    screen->render();
}

void UpdateScreen::install()
{
    // Install needs a finished check.
    if (!m_result)
        return;
    const Core::UpdatePhase phase = m_manager->phase();
    // Only from Idle or Error, so clicks during a download are ignored and a failure can be
    // retried.
    if (phase != Core::UpdatePhase::Idle && phase != Core::UpdatePhase::Error)
        return;
    Core::detached(m_manager->downloadAndApply(*m_result));
}

void UpdateScreen::render()
{
    // Order matters: checking wins, then a missing result or one with no update shows the
    // up-to-date page.
    if (m_checking) {
        m_pages->setCurrentWidget(m_checkingPage);
        return;
    }
    if (!m_result || !m_result->available) {
        m_pages->setCurrentWidget(m_upToDatePage);
        return;
    }
    renderOffer();
    m_pages->setCurrentWidget(m_offerPage);
}

void UpdateScreen::renderOffer()
{
    m_offerTitle->setText(m_l10n.updateAvailable(m_result->version));

    // The notes: the site's changelog in the interface language, else the manifest's text.
    // Rebuilt only when they change: the manager notifies on every downloaded chunk.
    const QString key = m_whatsNew ? QStringLiteral("items:") + m_whatsNew->items.join(u'\n')
                        : m_result->notes.isEmpty() ? QString()
                                                    : QStringLiteral("text:") + m_result->notes;
    if (key != m_notesKey) {
        // Deleting the widget also takes it out of m_notesSlot.
        delete m_notesView;
        m_notesView = nullptr;
        m_notesKey = key;
        if (m_whatsNew) {
            m_notesView = itemList(m_whatsNew->items, m_offerPage);
        } else if (!key.isEmpty()) {
            auto *label = centredText(m_result->notes, m_offerPage);
            label->setObjectName(QStringLiteral("updateNotesText"));
            setSmall(label);
            m_notesView = label;
        }
        if (m_notesView)
            m_notesSlot->addWidget(m_notesView);
    }

    const Core::UpdateManager &manager = *m_manager;
    switch (manager.phase()) {
    case Core::UpdatePhase::Idle:
        m_actions->setCurrentIndex(kIdle);
        break;
    case Core::UpdatePhase::Downloading: {
        const double progress = manager.progress();
        // A negative progress means an unknown total and gives a busy bar. For example, 0.4567
        // sets the bar to 457 of 1000 and the text to 46%.
        if (progress >= 0) {
            m_downloadBar->setRange(0, 1000);
            m_downloadBar->setValue(int(std::lround(progress * 1000)));
            m_downloadText->setText(QStringLiteral("%1 %2%").arg(
                m_l10n.updateProgress(), QString::number(std::lround(progress * 100))));
        } else {
            m_downloadBar->setRange(0, 0);
            m_downloadText->setText(m_l10n.updateProgress());
        }
        m_actions->setCurrentIndex(kDownloading);
        break;
    }
    // These three phases share the busy panel.
    case Core::UpdatePhase::Verifying:
    case Core::UpdatePhase::Launching:
    case Core::UpdatePhase::Ready:
        m_actions->setCurrentIndex(kWorking);
        break;
    case Core::UpdatePhase::Error:
        // When the manager holds no error text, the message ends after the colon.
        m_errorText->setText(QStringLiteral("%1: %2").arg(m_l10n.updateFailed(),
                                                          manager.error().value_or(QString())));
        m_actions->setCurrentIndex(kFailed);
        break;
    }
}

} // namespace Folivra::Ui
