// Dictation in the note editor: record, transcribe on this computer, put the words in the note.
#include "ui/screens/note_editor_screen.h"

#include "core/error.h"
#include "l10n/app_l10n.h"
#include "services/voice_recorder.h"
#include "services/whisper.h"
#include "ui/widgets/markdown_source_editor.h"
#include "ui/widgets/snack_bar.h"
#include "ui/widgets/voice_bar.h"
#include "ui/widgets/whisper_install_dialog.h"
#include "ui/widgets/wysiwyg_note_editor.h"

#include <QFile>
#include <QPointer>
#include <QTextCursor>
#include <QTextEdit>

namespace Folivra::Ui {

namespace {
// A failed transcription comes with the program's own last lines, which take time to read.
constexpr std::chrono::milliseconds kTranscribeFailureShown {8000};
} // namespace

Core::VoiceRecorder &NoteEditorScreen::recorder()
{
    // An injected recorder from the platform wins over the shared instance.
    return m_platform.recorder ? *m_platform.recorder : Core::VoiceRecorder::instance();
}

Core::Whisper &NoteEditorScreen::whisper()
{
    // Same rule for the transcriber.
    return m_platform.whisper ? *m_platform.whisper : Core::Whisper::instance();
}

void NoteEditorScreen::onVoice()
{
    refreshActions();
}

void NoteEditorScreen::showVoiceBar()
{
    const Core::VoiceRecorder &rec = recorder();
    // Any state other than idle counts as recording for the bar.
    const bool recording = rec.state() != Core::VoiceState::idle;
    m_voiceBar->setView({.recording = recording,
        .elapsed = Core::formatElapsed(rec.elapsed()),
        .transcribing = m_transcribing,
        .progress = m_transcriptionProgress});
    // The bar shows while recording or transcribing and hides once both are over.
    m_voiceBar->setVisible(recording || m_transcribing);
}

QCoro::Task<> NoteEditorScreen::dictate()
{
    // Only one recording or transcription at a time, and only in an editable note.
    if (!canEdit() || recorder().state() != Core::VoiceState::idle || m_transcribing)
        co_return;
    QPointer<NoteEditorScreen> self(this);
    Core::VoiceRecorder &rec = recorder();
    bool ready = false;
    if (m_platform.ensureTranscriber) {
        // A copy of the callable, so the call does not depend on the member while the screen may
        // be destroyed during the await.
        auto ensure = m_platform.ensureTranscriber;
        ready = co_await ensure(this);
    } else {
        ready = co_await ensureWhisperInstalled(this, whisper(), m_l10n);
    }
    if (!self || !ready)
        co_return;
    const bool started = co_await rec.start();
    // Refused because another screen records meanwhile: that is no failure of ours.
    if (!self || started || rec.state() != Core::VoiceState::idle)
        co_return;
    // A missing permission gets its own message; any other failure shows the recorder's error text
    // after the generic one.
    if (rec.error() == QLatin1String("no-permission"))
        showMessage(this, m_l10n.voiceNoAccess());
    else
        showMessage(this, m_l10n.voiceFailed() + QStringLiteral(": ") + rec.error());
}

QCoro::Task<> NoteEditorScreen::stopAndTranscribe()
{
    QPointer<NoteEditorScreen> self(this);
    // Both services are fixed before the first await so later steps do not go through the screen
    // to find them.
    Core::VoiceRecorder &rec = recorder();
    Core::Whisper &transcriber = whisper();
    const std::optional<QString> file = co_await rec.stop();
    if (!self)
        co_return;
    // No file means nothing was recorded; the user is told and the state stays idle.
    if (!file) {
        showMessage(this, m_l10n.voiceEmpty());
        co_return;
    }
    m_transcribing = true;
    m_transcriptionProgress = 0;
    refreshActions();
    // Captures the guarded pointer, not this, because progress may arrive after the screen is
    // gone.
    const auto onProgress = [self](double fraction) {
        if (!self)
            return;
        self->m_transcriptionProgress = fraction;
        self->showVoiceBar();
    };
    try {
        const QString transcript = co_await transcriber.transcribe(*file, onProgress);
        if (self)
            insertTranscript(transcript);
    } catch (const Core::WhisperException &e) {
        if (self) {
            showMessage(this, m_l10n.transcribeFailed() + QStringLiteral("\n\n") + e.text(),
                kTranscribeFailureShown);
        }
    } catch (const std::exception &e) {
        if (self)
            showMessage(this, Core::errorText(e));
    }
    // The recording is the user's voice: it does not stay behind, whatever happened.
    if (QFile::exists(*file))
        QFile::remove(*file);
    if (!self)
        co_return;
    m_transcribing = false;
    refreshActions();
}

void NoteEditorScreen::insertTranscript(const QString &text)
{
    // An empty transcript or a note that cannot be edited leaves the note as it was.
    if (text.isEmpty() || !canEdit())
        return;
    if (!m_preview || !m_doc.document()) {
        // Without a live rich-text document the words go in at the source editor's cursor; with
        // one but no placed cursor, they are appended through the document on a line of their own.
        insertAtCursor(text);
    } else if (m_wysiwyg && m_richCursorPlaced && body() == Body::wysiwyg) {
        // Where the user put the cursor in the rich text, over what is selected there.
        QTextCursor cursor = m_wysiwyg->textEdit()->textCursor();
        cursor.insertText(text);
        m_wysiwyg->textEdit()->setTextCursor(cursor);
        m_doc.markChanged();
    } else {
        appendThroughDocument(text + QLatin1Char('\n'));
    }
    // Written to disk right away.
    save();
}

} // namespace Folivra::Ui
