// The line diff as a command, so hyperfine can time it next to GNU diff on the same files:
//
//   folivra_diff_files A B                 diffs two files, prints the counts of lines kept,
//                                          removed and added, and the method used
//   folivra_diff_files --write KIND N DIR  writes DIR/a.txt and DIR/b.txt from the benchmark
//                                          corpus (KIND: prose, repetitive, unrelated, shuffled;
//                                          N lines, N / 100 changes)

#include "diff/line_diff.h"
#include "diff_corpus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

using namespace Folivra;

namespace {

QString readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        std::exit(2);
    }
    return QString::fromUtf8(f.readAll());
}

void writeFile(const QString &path, const QString &text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(2);
    }
}

const char *methodName(Core::LineDiff::Method m)
{
    switch (m) {
    case Core::LineDiff::Method::Frontiers:
        return "frontiers";
    case Core::LineDiff::Method::Table:
        return "table";
    case Core::LineDiff::Method::Linear:
        return "linear";
    }
    return "?";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == QLatin1String("--write")) {
        const QString kind = args[2];
        const int lines = args[3].toInt();
        Bench::DiffCorpus corpus = Bench::DiffCorpus::Prose;
        if (kind == QLatin1String("repetitive"))
            corpus = Bench::DiffCorpus::Repetitive;
        else if (kind == QLatin1String("unrelated"))
            corpus = Bench::DiffCorpus::Unrelated;
        else if (kind == QLatin1String("shuffled"))
            corpus = Bench::DiffCorpus::Shuffled;
        const Bench::TextPair pair = Bench::diffCorpus(corpus, lines, qMax(1, lines / 100));
        writeFile(args[4] + QStringLiteral("/a.txt"), pair.a);
        writeFile(args[4] + QStringLiteral("/b.txt"), pair.b);
        return 0;
    }
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: folivra_diff_files A B | --write KIND N DIR\n");
        return 2;
    }
    const QString a = readFile(args[1]);
    const QString b = readFile(args[2]);
    QElapsedTimer timer;
    timer.start();
    const auto result = Core::LineDiff::diff(a, b, Core::LineDiff::Limits {});
    const qint64 ms = timer.elapsed();
    int kept = 0, removed = 0, added = 0;
    for (const Core::DiffLine &line : result.lines) {
        kept += line.op == Core::DiffOp::Equal;
        removed += line.op == Core::DiffOp::Removed;
        added += line.op == Core::DiffOp::Added;
    }
    std::printf("%d kept, %d removed, %d added (%s, %lld ms)\n", kept, removed, added,
        methodName(result.method), ms);
    return 0;
}
