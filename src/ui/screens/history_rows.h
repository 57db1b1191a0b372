#pragma once

#include "state/history_listing.h"

#include <QStyledItemDelegate>

#include <QDate>
#include <QString>

namespace Folivra::Core {
class AppL10n;
}

namespace Folivra::Ui {

// How one history entry reads: its day header, its time, its action.
namespace HistoryText {

// "Today", "Yesterday" (counted in calendar days between the local dates), or "dd.MM.yyyy".
QString dayHeader(const Core::AppL10n &l10n, QDate day, QDate today);
// The catalogue's label for a logged action; an action it does not know reads as itself.
QString actionLabel(const Core::AppL10n &l10n, const QString &action);
// Local "HH:mm".
QString time(qint64 ts);
QDate localDay(qint64 ts);
// Folder entries name no note and open nothing.
bool opensNote(const Core::HistoryEntry &entry);
// The folder path and the snippet, those not empty, joined by " · ".
QString detail(const Core::HistoryEntry &entry);

} // namespace HistoryText

// Paints the dense rows of the history list: the time in a 44 px column, the title with the
// action in bold in the primary colour, and up to two lines of folder path and snippet.
// Items carry the entry's texts in the roles below.
class HistoryRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        TimeRole,
        TitleRole,
        ActionRole,
        DetailRole,
        IndexRole,
    };
    enum Kind { Header, Entry, Progress, Empty };

    static constexpr int kTimeWidth = 44;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace Folivra::Ui
