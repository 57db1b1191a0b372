/*
 * Presents one listing of the library browser as a flat list: the listing's folders come first and
 * its notes after, so a note's row is its index plus the number of folders. When the listing has
 * neither, a single placeholder row stands in its place. data answers the custom roles from the
 * listing and the search context. In search mode a note's snippet is made the first time it is
 * asked for, from the head of the note's file, and kept in m_snippets until setContent or
 * setSearchContext clears it. setContent resets the whole model, while setSelectedNoteId and
 * setPlaceholderText signal only the rows whose looks change.
 */
#include "ui/widgets/notes_list_model.h"

#include "ui/widgets/bidi_text.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace Folivra::Ui {

namespace {
// Enough of a note for a snippet; a huge note is never read whole for its row.
constexpr qint64 kSnippetHead = 64 * 1024;
// The snippet starts this many characters before the match and keeps about kSnippetLength
// characters.
constexpr int kSnippetBefore = 30;
constexpr int kSnippetLength = 90;

// Returns an empty string when the file cannot be opened. snippetOf then finds nothing, and the
// row shows a single space.
QString headOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.read(kSnippetHead));
    // A character cut in half at the end of the head decodes as a replacement character.
    if (text.endsWith(QChar::ReplacementCharacter))
        text.chop(1);
    return text;
}
} // namespace

NotesListModel::NotesListModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

void NotesListModel::setContent(NotesListContent content)
{
    // Row count and kinds can change wholesale, so the model resets. Cached snippets are dropped
    // along with the old listing.
    beginResetModel();
    m_content = std::move(content);
    m_snippets.clear();
    endResetModel();
}

void NotesListModel::setSearchContext(
    const QString &search, QHash<QString, QString> folderPaths, const QString &rootName)
{
    m_search = search;
    m_folderPaths = std::move(folderPaths);
    m_rootName = rootName;
    // No change signal is emitted, so rows pick up the new search the next time the view asks for
    // their data.
    m_snippets.clear();
}

void NotesListModel::setSelectedNoteId(const std::optional<QString> &id)
{
    // An unchanged id does nothing. Otherwise only the old and new selected rows are told that
    // SelectedRole changed; a note that is not listed gives -1 and is skipped.
    if (id == m_selected)
        return;
    const int before = m_selected ? rowOfNote(*m_selected) : -1;
    m_selected = id;
    const int after = m_selected ? rowOfNote(*m_selected) : -1;
    for (int row : {before, after}) {
        if (row >= 0)
            Q_EMIT dataChanged(index(row), index(row), {SelectedRole});
    }
}

void NotesListModel::setPlaceholderText(const QString &text)
{
    m_placeholder = text;
    // The placeholder can only be at row 0, and only while the listing is empty.
    if (kindAt(0) == Kind::Placeholder)
        Q_EMIT dataChanged(index(0), index(0), {Qt::DisplayRole});
}

NotesListModel::Kind NotesListModel::kindAt(int row) const
{
    // With 2 folders and 3 notes, rows 0–1 are folders and rows 2–4 are notes. Rows beyond the
    // notes are not range-checked and also report Note.
    const int folders = int(m_content.folders.size());
    if (folders + m_content.notes.size() == 0)
        return Kind::Placeholder;
    return row < folders ? Kind::Folder : Kind::Note;
}

const Core::Folder *NotesListModel::folderAt(int row) const
{
    if (row < 0 || row >= m_content.folders.size())
        return nullptr;
    return &m_content.folders[row];
}

const Core::Note *NotesListModel::noteAt(int row) const
{
    // With 2 folders, row 2 maps to notes[0]. Folder rows give a negative i and return null.
    const int i = row - int(m_content.folders.size());
    if (row < 0 || i < 0 || i >= m_content.notes.size())
        return nullptr;
    return &m_content.notes[i];
}

int NotesListModel::rowOfNote(const QString &id) const
{
    // Finds the note by a linear scan of the notes, then offsets its index by the folder count.
    for (int i = 0; i < m_content.notes.size(); ++i) {
        if (m_content.notes[i].id == id)
            return int(m_content.folders.size()) + i;
    }
    return -1;
}

int NotesListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // A flat list: only the invisible root has rows. There is at least one row so that the
    // placeholder can show.
    return qMax(1, int(m_content.folders.size() + m_content.notes.size()));
}

QVariant NotesListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row();
    // KindRole is answered before the lookups, so the placeholder row answers it too.
    if (role == KindRole)
        return int(kindAt(row));
    if (const Core::Folder *folder = folderAt(row)) {
        switch (role) {
        case Qt::DisplayRole:
            return folder->name;
        case IdRole:
            return folder->id;
        case CloudMarkRole:
            // A folder is marked when clouds are on and its path, in sync-key form, is not among
            // the synced folder paths.
            return m_content.cloudsOn
                && !m_content.syncedFolderPaths.contains(syncKey(folder->path));
        default:
            return {};
        }
    }
    if (const Core::Note *note = noteAt(row)) {
        switch (role) {
        case Qt::DisplayRole:
            return note->firstLine.isEmpty() ? QStringLiteral("—") : note->firstLine;
        case IdRole:
            return note->id;
        case SubtitleRole: {
            if (m_search.isEmpty())
                return formatOpenedAt(note->openedAt);
            // Two results with the same title differ by their folder. The time keeps its own
            // order inside a right-to-left folder name (an isolate around it).
            const QString folder = note->folderId
                ? QDir::fromNativeSeparators(m_folderPaths.value(*note->folderId))
                : m_rootName;
            return folder + QStringLiteral(" · ") + keepLeftToRight(formatOpenedAt(note->openedAt));
        }
        case SnippetRole: {
            if (m_search.isEmpty())
                return QString();
            auto cached = m_snippets.constFind(note->id);
            if (cached == m_snippets.cend())
                cached = m_snippets.insert(note->id, snippetOf(headOf(note->filePath), m_search));
            // Never empty for a result: the row keeps the height of a search result.
            return cached->isEmpty() ? QStringLiteral(" ") : *cached;
        }
        case HasAttachmentsRole:
            return m_content.notesWithAttachments.contains(note->id);
        case CloudMarkRole:
            return m_content.cloudsOn && m_content.notesNotSynced.contains(note->id);
        case LockedRole:
            return note->locked;
        case SelectedRole:
            return m_selected == note->id;
        default:
            return {};
        }
    }
    // Only the placeholder row, or a row past the end, reaches this point.
    return role == Qt::DisplayRole ? QVariant(m_placeholder) : QVariant();
}

Qt::ItemFlags NotesListModel::flags(const QModelIndex &index) const
{
    // The placeholder is not enabled, and no row is selectable by the view; selection is shown
    // through SelectedRole instead.
    if (!index.isValid() || kindAt(index.row()) == Kind::Placeholder)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled;
}

QString NotesListModel::formatOpenedAt(qint64 ms)
{
    // Converts milliseconds since the epoch to local time. Each field after the year is padded to
    // two digits, so month 3 and hour 7 become "03" and "07".
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms);
    const QDate d = t.date();
    const QTime time = t.time();
    const QChar zero(u'0');
    return QStringLiteral("%1-%2-%3 %4:%5")
        .arg(d.year())
        .arg(d.month(), 2, 10, zero)
        .arg(d.day(), 2, 10, zero)
        .arg(time.hour(), 2, 10, zero)
        .arg(time.minute(), 2, 10, zero);
}

QString NotesListModel::syncKey(const QString &path)
{
    return Core::LibraryListing::syncKey(path);
}

QString NotesListModel::snippetOf(const QString &text, const QString &search)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    const QString needle = search.trimmed();
    // The trimmed search is looked for without regard to case. An empty search counts as no match.
    const qsizetype at = needle.isEmpty() ? -1 : text.indexOf(needle, 0, Qt::CaseInsensitive);
    QString cut;
    bool cutBefore = false;
    if (at < 0) {
        // The title is on the row already: the line after it says more.
        const QString trimmed = text.trimmed();
        const qsizetype nl = trimmed.indexOf(QLatin1Char('\n'));
        if (nl < 0)
            return QString();
        cut = trimmed.mid(nl, kSnippetLength * 2);
    } else {
        // A match at index 100 gives a cut from 70 through 249. cutBefore records that text was
        // dropped in front, so a leading "…" is added.
        const qsizetype from = qMax<qsizetype>(0, at - kSnippetBefore);
        cutBefore = from > 0;
        cut = text.mid(from, kSnippetLength * 2);
    }
    // Twice the length is read so that, once runs of whitespace and newlines shrink to single
    // spaces, enough text usually remains.
    cut.replace(spaces, QStringLiteral(" "));
    cut = cut.trimmed();
    // The length is tested before truncating, so a trailing "…" marks text that was cut off after
    // the 90 characters.
    const bool longer = cut.size() > kSnippetLength;
    cut.truncate(kSnippetLength);
    // A cut between a surrogate pair would leave half a character at the end, so that half is
    // dropped.
    if (!cut.isEmpty() && cut.back().isHighSurrogate())
        cut.chop(1);
    return (cutBefore ? QStringLiteral("…") : QString()) + cut
        + (longer ? QStringLiteral("…") : QString());
}

} // namespace Folivra::Ui
