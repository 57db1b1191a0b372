#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <optional>

namespace Folivra::Test {

// The sentence every speech test says.
inline const QString kSentence = QStringLiteral("Buy milk and call the plumber tomorrow");

// Real speech for the recorder and the transcriber: espeak-ng speaks the sentence, sox makes it
// 16 kHz mono 16-bit and trims the silence at both ends, so the voice runs right into the end of
// the file. Nothing when the tools are missing (scripts/install-deps installs them); why says so.
inline std::optional<QString> speechWav(const QString &folder, QString &why)
{
    const QString espeak = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
    const QString sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
    if (espeak.isEmpty() || sox.isEmpty()) {
        why = QStringLiteral("espeak-ng and sox are needed for the speech tests (scripts/install-deps)");
        return std::nullopt;
    }
    QDir().mkpath(folder);
    const QString raw = folder + QStringLiteral("/espeak.wav");
    const QString out = folder + QStringLiteral("/speech-16k.wav");
    if (QProcess::execute(espeak, {QStringLiteral("-v"), QStringLiteral("en"), QStringLiteral("-w"), raw, kSentence}) != 0) {
        why = QStringLiteral("espeak-ng failed");
        return std::nullopt;
    }
    const QStringList trim {QStringLiteral("silence"), QStringLiteral("1"), QStringLiteral("0.05"),
        QStringLiteral("1%"), QStringLiteral("reverse"), QStringLiteral("silence"), QStringLiteral("1"),
        QStringLiteral("0.05"), QStringLiteral("1%"), QStringLiteral("reverse")};
    if (QProcess::execute(sox, QStringList {raw, QStringLiteral("-r"), QStringLiteral("16000"),
                                            QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                                            QStringLiteral("16"), QStringLiteral("-e"),
                                            QStringLiteral("signed-integer"), out} + trim) != 0) {
        why = QStringLiteral("sox failed");
        return std::nullopt;
    }
    return out;
}

} // namespace Folivra::Test
