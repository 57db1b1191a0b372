#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The command-line contract of the whisper.cpp program, as plain functions over texts.
namespace Folivra::Core {

// The ten arguments of a transcription run: language detected automatically, no timestamps,
// progress printed, no text carried between segments.
QStringList whisperArgs(const QString &model, const QString &wav);

// The transcript in the program's standard output: diagnostics, leading time stamps and lines
// that are only a marker ("[BLANK_AUDIO]") dropped, all words joined by single spaces.
QString cleanTranscript(const QString &text);

// The last 8 non-empty trimmed lines of an output, for error messages.
QString lastOutputLines(const QString &text);

// The most preferred program among the paths (by file name, in any letter case), or "".
QString pickWhisperBinary(const QStringList &paths);

// The fraction a "progress = NN%" line reports, clamped to 0–1.
std::optional<double> parseWhisperProgress(const QString &line);

} // namespace Folivra::Core
