/*
 * Turns the whisper.cpp command line into plain functions over texts: the arguments for a run, the
 * transcript and the error tail taken from its output, the choice of program among found paths,
 * and the fraction in its progress lines. Nothing here touches files or processes, so callers pass
 * in the paths and texts and use the results.
 */
#include "services/whisper_output.h"

#include <QRegularExpression>

#include <algorithm>

namespace Folivra::Core {

namespace {
// Earlier names win: whisper-cli before whisper-cpp before main, each with and without ".exe". A
// folder holding both "main" and "whisper-cli" therefore yields whisper-cli.
const QStringList &preference()
{
    static const QStringList names {QStringLiteral("whisper-cli"), QStringLiteral("whisper-cli.exe"),
        QStringLiteral("whisper-cpp"), QStringLiteral("whisper-cpp.exe"), QStringLiteral("main"),
        QStringLiteral("main.exe")};
    return names;
}

// Qt's patterns match Unicode classes; the product's \s and \d are ASCII only.
#define WS "[ \\t\\n\\r\\f\\v]"

// Matches "progress = 42%" anywhere in a line, with any ASCII spacing around "=" and before "%",
// and captures only the digits.
const QRegularExpression &progressPattern()
{
    static const QRegularExpression re(QStringLiteral("progress" WS "*=" WS "*([0-9]+)" WS "*%"));
    return re;
}
} // namespace

QStringList whisperArgs(const QString &model, const QString &wav)
{
    return {QStringLiteral("-m"), model, QStringLiteral("-f"), wav, QStringLiteral("-l"),
        QStringLiteral("auto"), QStringLiteral("-nt"), QStringLiteral("-pp"), QStringLiteral("-mc"),
        QStringLiteral("0")};
}

QString cleanTranscript(const QString &text)
{
    // Lines starting with these prefixes are the program's own log output, not speech.
    static const QStringList diagnostics {QStringLiteral("whisper_"), QStringLiteral("main:"),
        QStringLiteral("ggml_"), QStringLiteral("system_info:"), QStringLiteral("output_")};
    static const QRegularExpression stamp(QStringLiteral("^\\[[^\\]]*\\]" WS "*"));
    static const QRegularExpression marker(QStringLiteral("^\\[[^\\]]*\\]$"));
    static const QRegularExpression space(QStringLiteral(WS "+"));

    QStringList words;
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        bool diagnostic = false;
        for (const QString &prefix : diagnostics)
            diagnostic = diagnostic || line.startsWith(prefix);
        if (diagnostic)
            continue;
        // A leading bracketed stamp is removed, and then a line that is wholly bracketed is
        // dropped as a marker. For example, "  [00:01]  Hello   world " ends up as the words
        // "Hello" and "world", and "[BLANK_AUDIO]" is skipped.
        line.remove(stamp);
        line = line.trimmed();
        if (line.isEmpty() || marker.match(line).hasMatch())
            continue;
        words += line.split(space, Qt::SkipEmptyParts);
    }
    return words.join(QLatin1Char(' '));
}

QString lastOutputLines(const QString &text)
{
    QStringList lines;
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (!line.isEmpty())
            lines.append(line);
    }
    if (lines.size() > 8)
        lines = lines.mid(lines.size() - 8);
    return lines.join(QLatin1Char('\n'));
}

QString pickWhisperBinary(const QStringList &paths)
{
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    QString best;
    // bestRank starts one past the last preference, so any listed name beats none and unknown
    // names are ignored. On a tie the earlier path is kept, because the comparison is strict.
    qsizetype bestRank = preference().size();
    for (const QString &path : paths) {
        // Splitting on both separators takes the file name from Windows and Unix paths alike
        // before it is lowered.
        const QString name = path.split(separators).last().toLower();
        const qsizetype rank = preference().indexOf(name);
        if (rank >= 0 && rank < bestRank) {
            best = path;
            bestRank = rank;
        }
    }
    return best;
}

std::optional<double> parseWhisperProgress(const QString &line)
{
    const QRegularExpressionMatch m = progressPattern().match(line);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qlonglong n = m.captured(1).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    // A value over 100% clamps to 1. Digits too many for a 64-bit integer fail toLongLong, and the
    // result is nullopt.
    return std::clamp(double(n) / 100.0, 0.0, 1.0);
}

} // namespace Folivra::Core
