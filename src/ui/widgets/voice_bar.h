#pragma once

#include <QColor>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace Folivra::Core {
class AppL10n;
}

namespace Folivra::Ui {

// The band across the bottom of the note editor while a dictation runs: during the recording
// the elapsed time with a way to cancel it and one to stop and transcribe it; then the
// transcription's progress. The editor gives it a new view on every notification of the
// recorder and on every progress report.
class VoiceBar : public QWidget
{
    Q_OBJECT

public:
    struct View
    {
        bool recording = false;
        QString elapsed; // "1:05"
        bool transcribing = false;
        double progress = 0; // 0–1; 0 or less: running without a value
    };

    VoiceBar(const Core::AppL10n &l10n, QColor recordingColour, QWidget *parent = nullptr);

    void setView(const View &view);
    const View &view() const { return m_view; }
    void setRecordingColour(const QColor &colour);

    static constexpr int kProgressSteps = 1000;

signals:
    void cancelClicked();
    void stopClicked();

private:
    const Core::AppL10n &m_l10n;
    View m_view;
    QColor m_recordingColour;
    QLabel *m_icon = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_text = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_stop = nullptr;
};

} // namespace Folivra::Ui
