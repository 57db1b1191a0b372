#pragma once

#include "data/models.h"
#include "flowchart/mermaid_flowchart.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace Folivra::Core {
class FilePicker;
class SaveFilePicker;
class ShareFacility;
class VoiceRecorder;
class Whisper;
} // namespace Folivra::Core

namespace Folivra::Ui {

// What the note editor takes from outside for attaching, dictation and sharing. Whatever is
// left empty is the running program's own: the process-wide recorder and transcriber, the
// desktop's dialogs, the flowchart engine. Tests hand in doubles.
struct NoteEditorPlatform
{
    Core::VoiceRecorder *recorder = nullptr;
    Core::Whisper *whisper = nullptr;
    // Before a dictation: yields whether the transcriber is ready (it may offer to install it
    // over the given widget).
    std::function<QCoro::Task<bool>(QWidget *)> ensureTranscriber;
    Core::FilePicker *filePicker = nullptr;
    Core::ShareFacility *shareFacility = nullptr;
    Core::SaveFilePicker *savePicker = nullptr;
    // Where the shared files are written.
    QString shareDir;
    // How each flowchart is made ready for the PDF; by default MermaidFlowchart::measureForPrint.
    std::function<QCoro::Task<std::optional<Core::FlowRaster>>(QString source)> rasterize;
    // The two ways to share, by default over NoteShare with the facility and picker above.
    std::function<QCoro::Task<>(Core::Note, QString, QList<Core::Attachment>)> shareMarkdown;
    std::function<QCoro::Task<>(
        Core::Note, QString, QList<Core::Attachment>, QHash<QString, Core::FlowRaster>)>
        sharePdf;
};

} // namespace Folivra::Ui
