/*
 * Shows a modal prompt that offers to download the local transcriber and then mirrors its install
 * state until the install ends. The constructor builds the texts, a status line with a progress
 * bar, a failure label with a read-only error box, and the Cancel and Install buttons. It then
 * connects the transcriber's changed signal to rebuild, which reads phase, progress and error anew
 * on each notification and resizes the dialog. Pressing Install starts a detached coroutine that
 * awaits the install and closes the dialog with Accepted or Rejected. ensureWhisperInstalled opens
 * the dialog only when the transcriber is missing and turns its result into a bool.
 */
#include "ui/widgets/whisper_install_dialog.h"

#include "l10n/app_l10n.h"
#include "services/whisper.h"
#include "ui/theme.h"
#include "ui/widgets/dialog_finished.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Folivra::Ui {

namespace {

// An arrow into a tray, on the 24-unit grid the other pictograms use.
QIcon downloadIcon(const QColor &colour)
{
    // The pixmap is 48 pixels and is later marked with a device pixel ratio of 2, so it shows as
    // 24 logical pixels and stays sharp on dense screens. scale(2, 2) lets every coordinate below
    // stay on the 24-unit grid.
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(2, 2);
    QPen pen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.drawLine(QPointF(12, 4), QPointF(12, 15));
    QPainterPath head;
    head.moveTo(7, 10.5);
    // The head's point at 15.5 sits half a unit below the shaft's end at 15, so the round-capped
    // shaft ends inside the chevron.
    head.lineTo(12, 15.5);
    head.lineTo(17, 10.5);
    p.drawPath(head);
    QPainterPath tray;
    tray.moveTo(4, 15);
    tray.lineTo(4, 19);
    tray.lineTo(20, 19);
    tray.lineTo(20, 15);
    p.drawPath(tray);
    p.end();
    pixmap.setDevicePixelRatio(2);
    return QIcon(pixmap);
}

} // namespace

WhisperInstallDialog::WhisperInstallDialog(QWidget *parent, Core::Whisper &whisper,
                                           const Core::AppL10n &l10n)
    : QDialog(parent)
    , m_whisper(whisper)
    , m_l10n(l10n)
{
    setObjectName(QStringLiteral("whisperInstallDialog"));
    setWindowTitle(l10n.whisperMissingTitle());
    // rebuild computes the error box's text width and the dialog height from kWidth, so the width
    // must stay fixed.
    setFixedWidth(kWidth);
    // The scheme is read once here; the palettes and icon colour set below do not follow a later
    // theme change.
    const Core::ColorScheme &scheme = Theme::current();

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    auto *title = new QLabel(l10n.whisperMissingTitle(), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    title->setFont(titleFont);
    title->setWordWrap(true);
    layout->addWidget(title);

    auto *body = new QLabel(l10n.whisperMissingBody(), this);
    body->setWordWrap(true);
    layout->addWidget(body);
    // The extra hint appears only when no prebuilt program is available. It is selectable so its
    // text can be copied.
    if (!whisper.prebuiltAvailable()) {
        auto *hint = new QLabel(l10n.whisperNeedsProgram(), this);
        hint->setObjectName(QStringLiteral("whisperNeedsProgram"));
        hint->setWordWrap(true);
        hint->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QPalette palette = hint->palette();
        palette.setColor(QPalette::WindowText, scheme.onSurfaceVariant);
        hint->setPalette(palette);
        layout->addWidget(hint);
    }

    // The status label and progress bar start hidden, because the rebuild() call at the end of the
    // constructor runs while m_pressed is still false.
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("whisperStatus"));
    layout->addWidget(m_status);
    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    layout->addWidget(m_progress);

    // The failure label and error box are created up front and shown only while the phase is
    // failed.
    m_failed = new QLabel(l10n.whisperInstallFailed(), this);
    m_failed->setObjectName(QStringLiteral("whisperInstallFailed"));
    m_failed->setWordWrap(true);
    QPalette failedPalette = m_failed->palette();
    failedPalette.setColor(QPalette::WindowText, scheme.error);
    m_failed->setPalette(failedPalette);
    layout->addWidget(m_failed);
    m_error = new QTextEdit(this);
    m_error->setObjectName(QStringLiteral("whisperError"));
    m_error->setReadOnly(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The error text uses a monospace font at 85 % of the dialog's size, never below 7 points. For
    // example, 10 pt gives 8.5 and 8 pt gives 6.8, raised to 7.
    mono.setPointSizeF(std::max(7.0, font().pointSizeF() * 0.85));
    m_error->setFont(mono);
    m_error->setAcceptRichText(false);
    m_error->setFrameShape(QFrame::NoFrame);
    m_error->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(l10n.cancel(), this);
    m_cancel->setFlat(true);
    m_install = new QPushButton(downloadIcon(scheme.onPrimary), l10n.whisperInstall(), this);
    m_install->setObjectName(QStringLiteral("filledButton"));
    // As the default button, Install is triggered by Enter.
    m_install->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_install);
    layout->addLayout(buttons);

    // Cancel calls done() directly rather than reject(). It cannot fire during an install, because
    // rebuild disables it while busy.
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(m_install, &QPushButton::clicked, this, &WhisperInstallDialog::startInstall);
    // Each change notification from the transcriber recomputes the whole view; no state of its own
    // is kept except m_pressed.
    connect(&whisper, &Core::Whisper::changed, this, &WhisperInstallDialog::rebuild);
    // The first call sets the initial visibility and the dialog height.
    rebuild();
}

bool WhisperInstallDialog::busy() const
{
    // Only these two phases count as running. The failed phase and any other phase leave the
    // buttons enabled and Escape working.
    return m_whisper.phase() == Core::WhisperPhase::installing
        || m_whisper.phase() == Core::WhisperPhase::downloadingModel;
}

void WhisperInstallDialog::reject()
{
    // While busy the request is swallowed, so the dialog can only close through runInstall when
    // the install ends.
    if (!busy())
        QDialog::reject();
}

void WhisperInstallDialog::rebuild()
{
    const Core::WhisperPhase phase = m_whisper.phase();
    // Status and progress appear only after Install was pressed, whatever phase the transcriber
    // reports.
    m_status->setVisible(m_pressed);
    m_progress->setVisible(m_pressed);
    if (m_pressed) {
        // Any phase other than downloadingModel shows the installing text.
        m_status->setText(phase == Core::WhisperPhase::downloadingModel
                              ? m_l10n.whisperDownloadingModel()
                              : m_l10n.whisperInstalling());
        const double progress = m_whisper.progress();
        // A negative progress means unknown: the range (0, 0) turns the bar into a moving busy
        // indicator. Otherwise the fraction is scaled to thousandths, so 0.423 becomes 423 of
        // 1000.
        if (progress < 0) {
            m_progress->setRange(0, 0); // runs without an end
        } else {
            m_progress->setRange(0, 1000);
            m_progress->setValue(int(progress * 1000));
        }
    }
    const bool failed = phase == Core::WhisperPhase::failed;
    m_failed->setVisible(failed);
    m_error->setVisible(failed);
    // The text is replaced only when it differs, so repeated notifications with the same error do
    // not reset the box or redo its height.
    if (failed && m_error->toPlainText() != m_whisper.error()) {
        m_error->setPlainText(m_whisper.error());
        // As tall as the text, scrolling beyond the limit.
        const int width = kWidth - layout()->contentsMargins().left() - layout()->contentsMargins().right();
        m_error->document()->setTextWidth(width - 2 * m_error->frameWidth());
        // The document height is rounded up and the frame added. The result is capped at
        // kErrorMaxHeight (140), and longer text scrolls inside the box.
        const int height = int(std::ceil(m_error->document()->size().height())) + 2 * m_error->frameWidth();
        m_error->setFixedHeight(std::min(height, kErrorMaxHeight));
    }
    // Both buttons are disabled while running and enabled again when the install fails, so the
    // user can retry or cancel.
    const bool running = busy();
    m_cancel->setEnabled(!running);
    m_install->setEnabled(!running);
    // Wrapped labels make adjustSize() guess too tall; ask the layout for this width instead.
    resize(kWidth, layout()->totalHeightForWidth(kWidth));
}

void WhisperInstallDialog::startInstall()
{
    // m_pressed is set before rebuild so the status and progress show at once. It never returns to
    // false, so they stay visible after a failure.
    m_pressed = true;
    rebuild();
    // The returned task is not awaited; the coroutine runs on its own and reaches the dialog only
    // through the QPointer.
    runInstall(QPointer<WhisperInstallDialog>(this), m_whisper);
}

QCoro::Task<> WhisperInstallDialog::runInstall(QPointer<WhisperInstallDialog> dialog,
                                               Core::Whisper &whisper)
{
    // The transcriber outlives the dialog; the dialog may be gone when the install ends.
    const bool ok = co_await whisper.install();
    // The QPointer is null once the dialog was deleted, for example by WA_DeleteOnClose. The
    // install result is then dropped.
    if (!dialog)
        co_return;
    // A successful install closes with Accepted, which ensureWhisperInstalled turns into true. A
    // failed one closes with Rejected.
    dialog->done(ok ? QDialog::Accepted : QDialog::Rejected);
}

QCoro::Task<bool> ensureWhisperInstalled(QWidget *context, Core::Whisper &whisper,
                                         const Core::AppL10n &l10n)
{
    // An installed transcriber returns true without any dialog.
    if (whisper.installed())
        co_return true;
    auto *dialog = new WhisperInstallDialog(context, whisper, l10n);
    // The dialog deletes itself when closed. It is window-modal, so only the parent window is
    // blocked. open() returns at once while the coroutine waits for the finished result.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    const int result = co_await dialogFinished(dialog);
    // Any other result, from Cancel or a failed install, gives false.
    co_return result == QDialog::Accepted;
}

} // namespace Folivra::Ui
