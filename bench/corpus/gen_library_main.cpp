// folivra_gen_library --notes N --out DIR [--seed S]
// Writes a generated library of N notes below DIR and prints its size.

#include "corpus/library_generator.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <vector>

using Folivra::Bench::LibraryGenerator;
using Folivra::Bench::LibraryShape;

int main(int argc, char **argv)
{
    // QCommandLineParser::process reads its arguments from the application object, and it exits on
    // its own for --help or an unknown option.
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes a deterministic library of notes."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("notes"), QStringLiteral("Number of notes."),
        QStringLiteral("N"), QStringLiteral("10000")});
    parser.addOption(
        {QStringLiteral("out"), QStringLiteral("Library folder to write."), QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("seed"), QStringLiteral("Generator seed."),
        QStringLiteral("S"), QStringLiteral("1")});
    parser.process(app);

    bool okNotes = false;
    bool okSeed = false;
    LibraryShape shape;
    shape.notes = parser.value(QStringLiteral("notes")).toInt(&okNotes);
    shape.seed = parser.value(QStringLiteral("seed")).toULongLong(&okSeed);
    const QString out = parser.value(QStringLiteral("out"));
    // --out has no default, so an empty value means it was not given; a non-numeric or negative
    // --notes, or a non-numeric --seed, also ends with exit code 2.
    if (!okNotes || shape.notes < 0 || !okSeed || out.isEmpty()) {
        std::fprintf(stderr, "usage: folivra_gen_library --notes N --out DIR [--seed S]\n");
        return 2;
    }

    try {
        const LibraryGenerator generator(shape);
        const qint64 total = generator.writeTo(out);
        // writeTo has already generated every note; calling note(i) again yields the same bytes,
        // because each note depends only on the shape and its index.
        std::vector<qsizetype> sizes;
        sizes.reserve(shape.notes);
        for (int i = 0; i < shape.notes; ++i)
            sizes.push_back(generator.note(i).body.size());
        std::sort(sizes.begin(), sizes.end());
        // The median takes the upper middle element, so with 4 sizes it is sizes[2]; with --notes
        // 0 the list is empty, hence the zero fallbacks.
        std::printf("%d notes in %lld folders, %.1f MB; note sizes: min %lld, median %lld, "
                    "max %lld bytes\n",
            shape.notes, qlonglong(generator.folders().size()), double(total) / 1e6,
            sizes.empty() ? 0LL : qlonglong(sizes.front()),
            sizes.empty() ? 0LL : qlonglong(sizes[sizes.size() / 2]),
            sizes.empty() ? 0LL : qlonglong(sizes.back()));
    } catch (const std::exception &e) {
        // writeTo throws std::runtime_error when a folder or a note cannot be written.
        std::fprintf(stderr, "folivra_gen_library: %s\n", e.what());
        return 1;
    }
    return 0;
}
