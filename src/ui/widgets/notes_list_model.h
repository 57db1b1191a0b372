#pragma once

#include "state/library_listing.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>

#include <optional>

namespace Folivra::Ui {

// What one listing of the library browser shows, with its marks; the read model makes it.
using NotesListContent = Core::NotesListing;

// The rows of the library browser: the folders, then the notes; a single placeholder row when
// there is neither, so the empty list can still be pulled to refresh.
class NotesListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum class Kind { Placeholder, Folder, Note };
    enum Role {
        KindRole = Qt::UserRole + 1,
        IdRole,
        SubtitleRole, // a note's opening time
        HasAttachmentsRole,
        CloudMarkRole, // not covered by the last sync
        LockedRole,
        SelectedRole,
        SnippetRole, // search results only: the text around the match
    };

    explicit NotesListModel(QObject *parent = nullptr);

    void setContent(NotesListContent content);
    const NotesListContent &content() const { return m_content; }
    void setSelectedNoteId(const std::optional<QString> &id);
    void setPlaceholderText(const QString &text);
    // For search results: what was searched, and where each folder is (id -> path), so a result
    // shows its folder and the text around the match. An empty search shows neither.
    void setSearchContext(const QString &search, QHash<QString, QString> folderPaths,
        const QString &rootName);

    Kind kindAt(int row) const;
    // Null when the row holds something else.
    const Core::Folder *folderAt(int row) const;
    const Core::Note *noteAt(int row) const;
    // The row of the note, -1 when it is not listed.
    int rowOfNote(const QString &id) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // "{year}-{MM}-{DD} {HH}:{mm}" in local time.
    static QString formatOpenedAt(qint64 ms);
    // The folder path in the form of the sync engine's keys.
    static QString syncKey(const QString &path);
    // The line around the first match of the search in the text, cut to about 90 characters
    // with "…" where it was cut; the text's second line when the search is not in it.
    static QString snippetOf(const QString &text, const QString &search);

private:
    NotesListContent m_content;
    std::optional<QString> m_selected;
    QString m_placeholder;
    QString m_search;
    QHash<QString, QString> m_folderPaths;
    QString m_rootName;
    // Read once per listing, on first paint: only the rows shown cost a file read.
    mutable QHash<QString, QString> m_snippets;
};

} // namespace Folivra::Ui
