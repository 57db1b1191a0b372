#pragma once

#include <QCoro/QCoroTask>

#include <QDialog>
#include <QPointer>

class QLabel;
class QTextEdit;
class QProgressBar;
class QPushButton;

namespace Folivra::Core {
class AppL10n;
class Whisper;
} // namespace Folivra::Core

namespace Folivra::Ui {

// Before the first dictation: true at once when the transcriber is installed; otherwise asks in a
// modal dialog whether to download it, and yields whether the install succeeded (false when the
// user cancels or the dialog goes away).
QCoro::Task<bool> ensureWhisperInstalled(QWidget *context, Core::Whisper &whisper,
                                         const Core::AppL10n &l10n);

// The dialog itself: explains that transcription runs locally, offers the download and follows
// the install state of the transcriber (phase, progress, failure text) on every notification.
class WhisperInstallDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kWidth = 460;
    static constexpr int kErrorMaxHeight = 140;

    WhisperInstallDialog(QWidget *parent, Core::Whisper &whisper, const Core::AppL10n &l10n);

    // Escape and the window's close button do nothing while an install runs.
    void reject() override;

private:
    void rebuild();
    bool busy() const;
    void startInstall();
    static QCoro::Task<> runInstall(QPointer<WhisperInstallDialog> dialog, Core::Whisper &whisper);

    Core::Whisper &m_whisper;
    const Core::AppL10n &m_l10n;
    bool m_pressed = false;
    QLabel *m_status = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_failed = nullptr;
    QTextEdit *m_error = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_install = nullptr;
};

} // namespace Folivra::Ui
