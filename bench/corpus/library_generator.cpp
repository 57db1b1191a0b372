/*
 * Generates a deterministic library of Markdown notes from a seed. The constructor draws the
 * folder tree from one stream. note(i) seeds a fresh Rng from the seed and index and hands it to a
 * NoteWriter; it then draws the language, title, tags, planted sentences, target size, blocks and
 * folder in that fixed order, so moving or adding any draw changes every later byte of that note.
 * writeTo creates the folders first and then regenerates and writes each note, and every note
 * shares the word lists built once as function-local statics.
 */
#include "corpus/library_generator.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>

#include <cmath>
#include <stdexcept>

namespace Folivra::Bench {

namespace {

// SplitMix64: tiny, fast and the same on every platform, unlike the standard distributions.
class Rng
{
public:
    explicit Rng(quint64 seed)
        : m_state(seed)
    { }
    quint64 next()
    {
        // The state moves by a fixed step on each call, and two multiply-xorshift rounds scramble
        // it; quint64 arithmetic wraps, which is defined for unsigned types.
        quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // The top 53 bits scaled by 2^-53 give a double in [0, 1) that never reaches 1.
    double uniform() { return double(next() >> 11) * 0x1.0p-53; }
    int below(int n) { return int(next() % quint64(n)); }
    bool chance(double p) { return uniform() < p; }
    double normal()
    {
        // Box–Muller turns two uniforms into one standard normal, and u1 is kept above zero so the
        // log stays finite.
        const double u1 = std::max(uniform(), 1e-300);
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * uniform());
    }
    // Skewed towards the front of a list, as word frequencies are.
    int zipfish(int n) { return int(std::pow(uniform(), 2.5) * n); }

private:
    quint64 m_state;
};

// Derives a seed from two values by taking the first output of an Rng seeded from both, so the
// folder tree, each note and the rare-word choice draw from separate streams.
quint64 mix(quint64 a, quint64 b)
{
    return Rng(a * 0x2545F4914F6CDD1Dull ^ (b + 0x632BE59BD9B4E019ull)).next();
}

// The order matters because zipfish favours the front of the list, so the earliest words are drawn
// most often.
const QStringList &englishWords()
{
    static const QStringList words = QStringLiteral(
        "the of and to in is that for it as with was on be by this are from or have not at an "
        "but which can all their more one about also time when new work use each data note plan "
        "meeting review draft idea list table chart image design budget report week day team "
        "call email follow up next steps decision question answer goal task issue release "
        "version feature bug fix test build deploy server client user customer market sales "
        "price cost invoice contract legal travel flight hotel book read write paper article "
        "summary chapter recipe dinner garden house family friend birthday gift shopping milk "
        "bread coffee tea morning evening weekend holiday music film photo camera trip city "
        "river mountain walk run health doctor sleep habit learn course lesson language word "
        "grammar practice exercise remember important urgent later maybe soon today tomorrow "
        "yesterday quickly slowly carefully always never often sometimes because although "
        "however therefore while until before after during between under over through")
                                         .split(QLatin1Char(' '));
    return words;
}

const QStringList &russianWords()
{
    static const QStringList words = QStringLiteral(
        "и в не на что с по это как из для но от за так все его при же то уже или мы была "
        "только вот можно если заметка план встреча задача идея дизайн отчёт таблица неделя "
        "день команда звонок письмо вопрос ответ цель решение выпуск версия ошибка сборка "
        "сервер клиент пользователь рынок продажи цена договор поездка гостиница книга читать "
        "писать статья глава рецепт ужин сад дом семья друг подарок покупки молоко хлеб кофе "
        "чай утро вечер выходные праздник музыка фильм фото город река гора прогулка здоровье "
        "врач сон привычка учить курс урок язык слово грамматика упражнение помнить важно "
        "срочно позже завтра вчера сегодня быстро медленно всегда никогда часто иногда потому "
        "однако поэтому пока после перед между через привет спасибо хорошо отлично")
                                         .split(QLatin1Char(' '));
    return words;
}

const QStringList &folderNames()
{
    static const QStringList names = QStringLiteral(
        "Work Projects Personal Archive Ideas Recipes Travel Reading Health Finance Meetings "
        "Journal Drafts Работа Проекты Личное Архив Идеи Рецепты Путешествия Книги Здоровье "
        "Финансы Встречи Дневник Черновики")
                                         .split(QLatin1Char(' '));
    return names;
}

const QStringList &tags()
{
    static const QStringList list = QStringLiteral(
        "#work #home #todo #idea #reading #travel #recipe #health #finance #meeting #работа "
        "#дом #идеи #чтение #поездки #рецепты #важно")
                                        .split(QLatin1Char(' '));
    return list;
}

// A made-up word, so the vocabulary has the long tail real notes have.
QString tailWord(Rng &rng, bool russian)
{
    static const QStringList en = QStringLiteral("ka lo mi ne tra vel sor pen dex qui bar ton "
                                                 "gri mul fen ast rop lin cor")
                                      .split(QLatin1Char(' '));
    static const QStringList ru = QStringLiteral("ка ло ми не тра вел сор пен дек ку бар тон "
                                                 "гри мул фен аст роп лин кор")
                                      .split(QLatin1Char(' '));
    const QStringList &syllables = russian ? ru : en;
    QString w;
    for (int i = 0, n = 2 + rng.below(3); i < n; ++i)
        w += syllables[rng.below(syllables.size())];
    return w;
}

enum class Language { English, Russian, Mixed };

// Holds a reference to the caller's Rng, so its draws interleave with note()'s own on one stream,
// and it must not outlive that Rng.
class NoteWriter
{
public:
    NoteWriter(Rng &rng, Language language)
        : m_rng(rng)
        , m_language(language)
    { }

    QString word()
    {
        // Mixed picks the language per word, and the coin is drawn only for Mixed, so English and
        // Russian notes use one draw fewer per word.
        const bool russian = m_language == Language::Russian
            || (m_language == Language::Mixed && m_rng.chance(0.5));
        if (m_rng.chance(0.06))
            return tailWord(m_rng, russian);
        const QStringList &words = russian ? russianWords() : englishWords();
        // zipfish returns int(u^2.5 · n); half the draws fall below 0.5^2.5 ≈ 0.18, so with 200
        // words half of them come from the first 35.
        return words[m_rng.zipfish(words.size())];
    }

    QString words(int n)
    {
        QStringList out;
        for (int i = 0; i < n; ++i)
            out.append(word());
        return out.join(QLatin1Char(' '));
    }

    QString sentence()
    {
        QString s = words(4 + m_rng.below(12));
        // s is never empty here, since it holds at least four words and each word is non-empty.
        s[0] = s[0].toUpper();
        return s + (m_rng.chance(0.1) ? QStringLiteral("?") : QStringLiteral("."));
    }

    QString paragraph()
    {
        QStringList s;
        // One to six sentences; 15% of paragraphs end with a tag.
        for (int i = 0, n = 1 + m_rng.below(6); i < n; ++i)
            s.append(sentence());
        if (m_rng.chance(0.15))
            s.append(tags()[m_rng.below(tags().size())]);
        return s.join(QLatin1Char(' ')) + QStringLiteral("\n\n");
    }

    QString block(int noteIndex, int blockIndex)
    {
        // Cumulative thresholds on one uniform draw give 55% paragraph, 12% task list, 8% bullet
        // list, 8% heading, 6% table, 4% flowchart, 5% image link and 2% quote; for example, r =
        // 0.70 gives a bullet list.
        const double r = m_rng.uniform();
        if (r < 0.55)
            return paragraph();
        if (r < 0.67) {
            QString out;
            for (int i = 0, n = 2 + m_rng.below(5); i < n; ++i)
                out += (m_rng.chance(0.4) ? QStringLiteral("- [x] ") : QStringLiteral("- [ ] "))
                    + words(2 + m_rng.below(6)) + QLatin1Char('\n');
            return out + QLatin1Char('\n');
        }
        if (r < 0.75) {
            QString out;
            for (int i = 0, n = 2 + m_rng.below(5); i < n; ++i)
                out += QStringLiteral("- ") + words(1 + m_rng.below(6)) + QLatin1Char('\n');
            return out + QLatin1Char('\n');
        }
        if (r < 0.83) {
            QString h = words(1 + m_rng.below(4));
            h[0] = h[0].toUpper();
            return QStringLiteral("## ") + h + QStringLiteral("\n\n");
        }
        if (r < 0.89) {
            // Two to four columns, so with cols = 3 the separator row is "|---|---|---|"; there
            // are 2 to 7 rows, and column 1 holds a number below 10 000.
            const int cols = 2 + m_rng.below(3);
            QString out = QStringLiteral("|");
            for (int c = 0; c < cols; ++c)
                out += QLatin1Char(' ') + word() + QStringLiteral(" |");
            out += QStringLiteral("\n|") + QStringLiteral("---|").repeated(cols)
                + QLatin1Char('\n');
            for (int row = 0, n = 2 + m_rng.below(6); row < n; ++row) {
                out += QLatin1Char('|');
                for (int c = 0; c < cols; ++c) {
                    out += QLatin1Char(' ')
                        + (c == 1 ? QString::number(m_rng.below(10000)) : word())
                        + QStringLiteral(" |");
                }
                out += QLatin1Char('\n');
            }
            return out + QLatin1Char('\n');
        }
        if (r < 0.93) {
            return QStringLiteral("```mermaid\nflowchart TD\n    A[%1] --> B{%2}\n"
                                  "    B -->|%3| C[%4]\n    B -->|%5| D[%6]\n    C --> E((%7))\n"
                                  "```\n\n")
                .arg(word(), word(), word(), word(), word(), word(), word());
        }
        if (r < 0.98) {
            return QStringLiteral("![%1](img-%2-%3.png)\n\n")
                .arg(words(1 + m_rng.below(3)))
                .arg(noteIndex)
                .arg(blockIndex);
        }
        return QStringLiteral("> ") + sentence() + QStringLiteral("\n\n");
    }

private:
    Rng &m_rng;
    Language m_language;
};

// Every 2000th note (index 1999, 3999, …) gets 150 000 to 197 999 bytes without drawing a normal,
// so 10 000 notes hold five of them. Other notes have a median of 1350 bytes: a draw of +1 gives
// 1350 · e ≈ 3670, and the clamp keeps the result between 200 and 198 000.
int targetSize(Rng &rng, int index)
{
    // A few large notes for certain, the rest log-normal around 1.5 KB.
    if (index % 2000 == 1999)
        return 150'000 + rng.below(48'000);
    // The last block overshoots the target by about 150 bytes on average.
    const double size = 1350.0 * std::exp(1.0 * rng.normal());
    // Blocks stay under 2 KB, so stopping after the target keeps every note below 200 KB.
    return int(std::clamp(size, 200.0, 198'000.0));
}

} // namespace

LibraryGenerator::LibraryGenerator(LibraryShape shape)
    : m_shape(shape)
{
    // This stream is separate from the per-note streams that note() derives from the index.
    Rng rng(mix(m_shape.seed, 0xF01D));
    // A notesPerFolder of 0 or less counts as 1; 10 000 notes at 50 a folder give 200 folders, and
    // 100 notes still give the minimum of 3.
    const int count = std::max(3, m_shape.notes / std::max(1, m_shape.notesPerFolder));
    QList<int> depth;
    QSet<QString> taken;
    for (int k = 0; k < count; ++k) {
        QString parent;
        int d = 1;
        // A parent is always an earlier folder, so parents precede children in m_folders; if the
        // chosen parent is already three deep, the new folder stays at the top level.
        if (k > 0 && rng.chance(0.65)) {
            const int p = rng.below(k);
            if (depth[p] < 3) {
                parent = m_folders[p] + QLatin1Char('/');
                d = depth[p] + 1;
            }
        }
        QString name = folderNames()[rng.below(folderNames().size())];
        // On a clash it retries with a fresh random name and a growing number, such as "Ideas 2";
        // the same name under another parent is no clash, because taken holds full paths.
        for (int n = 2; taken.contains(parent + name); ++n)
            name = folderNames()[rng.below(folderNames().size())] + QLatin1Char(' ')
                + QString::number(n);
        taken.insert(parent + name);
        m_folders.append(parent + name);
        depth.append(d);
    }
}

GeneratedNote LibraryGenerator::note(int index) const
{
    // Nothing here reads other notes, so note(i) can be made alone and in any order.
    Rng rng(mix(m_shape.seed, quint64(index) + 1));
    const double l = rng.uniform();
    // The split is 45% English, 45% Russian and 10% both.
    const Language language = l < 0.45 ? Language::English
        : l < 0.9                      ? Language::Russian
                                       : Language::Mixed;
    NoteWriter writer(rng, language);

    // The title has two to five words and also names the file.
    QString title = writer.words(2 + rng.below(4));
    title[0] = title[0].toUpper();

    QString text = QStringLiteral("# ") + title + QStringLiteral("\n\n");
    if (rng.chance(0.7)) {
        QStringList line;
        for (int i = 0, n = 1 + rng.below(3); i < n; ++i)
            line.append(tags()[rng.below(tags().size())]);
        text += line.join(QLatin1Char(' ')) + QStringLiteral("\n\n");
    }
    // The planted words go first, so that every note, however short, keeps them.
    QStringList planted;
    // Its own mix decides this, not rng, so it uses no draw; the remainder 7 of 1000 puts the rare
    // word in about one note in a thousand.
    if (mix(m_shape.seed ^ 0xA11CE, quint64(index)) % 1000 == 7)
        planted.append(QStringLiteral("Seen a %1 today.").arg(QLatin1String(CorpusWords::rare)));
    // 62% of notes get the common word, capitalised as "Project", and 1% get the Cyrillic one as
    // "Бюджет".
    if (rng.chance(0.62))
        planted.append(QStringLiteral("Project %1 status.").arg(writer.word()));
    if (rng.chance(0.01))
        planted.append(QStringLiteral("Бюджет на %1.").arg(writer.word()));
    if (!planted.isEmpty())
        text += planted.join(QLatin1Char(' ')) + QStringLiteral("\n\n");

    const int target = targetSize(rng, index);
    QByteArray body = text.toUtf8();
    // Whole blocks are appended until the UTF-8 size reaches the target, so a note overshoots by
    // at most one block; with a target of 200 and a 180-byte header, one block is added, and none
    // if the header already reaches it.
    for (int block = 0; body.size() < target; ++block)
        body += writer.block(index, block).toUtf8();

    // 10% of notes sit at the root, and the index in the name keeps file names distinct when
    // titles repeat.
    const int folder = rng.chance(0.1) ? -1 : rng.below(int(m_folders.size()));
    const QString fileName = QStringLiteral("%1 %2.md").arg(title).arg(index);
    // For example, note 3 is modified 180 000 ms after firstModifiedMs.
    return GeneratedNote {
        .relativePath = folder < 0 ? fileName : m_folders[folder] + QLatin1Char('/') + fileName,
        .title = title,
        .body = body,
        .modifiedMs = m_shape.firstModifiedMs + qint64(index) * 60'000,
    };
}

qint64 LibraryGenerator::writeTo(const QString &root) const
{
    QDir dir(root);
    // mkpath also creates the root and any intermediate folders, so every folder exists before the
    // first note is written.
    for (const QString &folder : m_folders) {
        if (!dir.mkpath(folder))
            throw std::runtime_error("cannot create " + dir.filePath(folder).toStdString());
    }
    qint64 total = 0;
    for (int i = 0; i < m_shape.notes; ++i) {
        const GeneratedNote n = note(i);
        QFile file(dir.filePath(n.relativePath));
        // Truncate replaces an earlier note at the same path, and a short write counts as a
        // failure.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(n.body) != n.body.size())
            throw std::runtime_error("cannot write " + file.fileName().toStdString());
        file.setFileTime(
            QDateTime::fromMSecsSinceEpoch(n.modifiedMs), QFileDevice::FileModificationTime);
        total += n.body.size();
    }
    return total;
}

} // namespace Folivra::Bench
