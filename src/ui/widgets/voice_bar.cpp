/*
 * Builds the editor's dictation band from a microphone icon, a thin progress bar, a status text
 * and Cancel and Stop buttons, and shows only the parts the current View calls for. All display
 * state lives in m_view: setView rewrites every widget from it, and setRecordingColour reuses the
 * stored view to repaint the icon. Button clicks are only forwarded as signals; the bar never
 * changes its own view.
 */
#include "ui/widgets/voice_bar.h"

#include "l10n/app_l10n.h"
#include "ui/widgets/editor_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace Folivra::Ui {

namespace {
constexpr int kIconSize = 20;
}

VoiceBar::VoiceBar(const Core::AppL10n &l10n, QColor recordingColour, QWidget *parent)
    : QWidget(parent)
    , m_l10n(l10n)
    , m_recordingColour(recordingColour)
{
    setObjectName(QStringLiteral("voiceBar"));
    setAutoFillBackground(true);
    // With autofill the band paints its own background in the palette's AlternateBase colour.
    setBackgroundRole(QPalette::AlternateBase);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 12, 8);
    row->setSpacing(10);

    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("voiceIcon"));
    row->addWidget(m_icon);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("voiceProgress"));
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(72, 6);
    row->addWidget(m_progress);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("voiceText"));
    // The text takes the width the other parts leave.
    row->addWidget(m_text, 1);

    m_cancel = new QPushButton(l10n.cancel(), this);
    m_cancel->setObjectName(QStringLiteral("voiceCancel"));
    m_cancel->setFlat(true);
    connect(m_cancel, &QPushButton::clicked, this, &VoiceBar::cancelClicked);
    row->addWidget(m_cancel);
    m_stop = new QPushButton(editorIcon(EditorIcon::Stop), l10n.voiceStopAndTranscribe(), this);
    m_stop->setObjectName(QStringLiteral("voiceStop"));
    m_stop->setDefault(true);
    connect(m_stop, &QPushButton::clicked, this, &VoiceBar::stopClicked);
    row->addWidget(m_stop);

    // Applies the default view so visibility is right from the start: icon, buttons and progress
    // hidden, and the text the recording label with an empty time.
    setView(m_view);
}

void VoiceBar::setRecordingColour(const QColor &colour)
{
    m_recordingColour = colour;
    setView(m_view);
}

void VoiceBar::setView(const View &view)
{
    m_view = view;
    // A transcription that runs shows its progress, whatever the recorder does meanwhile.
    const bool recording = view.recording && !view.transcribing;
    m_icon->setVisible(recording);
    if (recording) {
        // Painted at the widget's device pixel ratio so the icon stays sharp on high-density
        // screens.
        m_icon->setPixmap(editorIconPixmap(
            EditorIcon::Microphone, m_recordingColour, kIconSize, devicePixelRatioF()));
    }
    m_cancel->setVisible(recording);
    m_stop->setVisible(recording);
    m_progress->setVisible(view.transcribing);
    if (view.transcribing) {
        // Progress 0.25 gives range 0–1000 and value 250; values above 1 are clamped to 1000. A
        // range of 0–0 makes the bar run without a value.
        if (view.progress > 0) {
            m_progress->setRange(0, kProgressSteps);
            m_progress->setValue(int(qBound(0.0, view.progress, 1.0) * kProgressSteps));
        } else {
            m_progress->setRange(0, 0);
        }
        m_text->setText(m_l10n.transcribing());
    } else {
        m_text->setText(m_l10n.voiceRecording() + QStringLiteral(" \u00B7 ") + view.elapsed);
    }
}

} // namespace Folivra::Ui
