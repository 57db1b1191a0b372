#pragma once

#include <QString>

#include <optional>

namespace Folivra::Core {

// A copy of a finished WAV recording with one second of silence after the last sample, so the
// transcriber does not swallow the final words. Written into tempDir as
// "folivra_pad_<microseconds>.wav"; the caller deletes it. Nothing when the file cannot be read,
// is not integer or floating-point PCM, or has anything after its sample data. Never throws.
std::optional<QString> wavWithTrailingSilence(const QString &file, const QString &tempDir);

} // namespace Folivra::Core
