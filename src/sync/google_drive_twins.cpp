// Drive lets two items of one name share a folder. Two computers making the same folder or note
// at once leave such twins behind; these steps fold them back into one.

#include "sync/google_drive_storage.h"
#include "sync/google_drive_wire.h"

#include "core/error.h"

#include <QSet>

#include <algorithm>

namespace Folivra::Core {

using namespace DriveWire;

QCoro::Task<> GoogleDriveStorage::mergeDuplicateFolders(
    QHash<QString, QList<QJsonObject>> &children, QString parentId)
{
    // NOTE: two computers making the same folder at once make two folders of one name; a path
    // then named one of them while the listing showed the notes of both, so each computer read
    // and wrote a different copy and they never settled. Every computer picks the same oldest
    // folder, so they agree on where the items go.
    QList<QJsonObject> siblings = children.value(parentId);
    QHash<QString, QList<qsizetype>> byName;
    for (qsizetype i = 0; i < siblings.size(); ++i) {
        if (siblings[i].value(QLatin1String("mimeType")).toString() == kFolderMime)
            byName[siblings[i].value(QLatin1String("name")).toString()].append(i);
    }
    QSet<qsizetype> merged;
    for (auto it = byName.begin(); it != byName.end(); ++it) {
        QList<qsizetype> &same = it.value();
        if (same.size() < 2)
            continue;
        std::sort(same.begin(), same.end(), [&siblings](qsizetype a, qsizetype b) {
            const auto key = [&siblings](qsizetype i) {
                return std::make_pair(siblings[i].value(QLatin1String("createdTime")).toString(),
                    siblings[i].value(QLatin1String("id")).toString());
            };
            return key(a) < key(b);
        });
        const QString keeperId = siblings[same[0]].value(QLatin1String("id")).toString();
        for (qsizetype k = 1; k < same.size(); ++k) {
            const QString copyId = siblings[same[k]].value(QLatin1String("id")).toString();
            const QString what = QStringLiteral("Drive merge folder ") + it.key();
            QList<QJsonObject> items = children.take(copyId);
            // Asked again just before the move: another computer may have written into the
            // copy since the listing, and whatever is left in it goes to the trash with it.
            const Http::Fields inCopy {
                {QStringLiteral("q"), quoted(copyId) + QStringLiteral(" in parents and trashed=false")},
                {QStringLiteral("fields"), QStringLiteral("files(") + kEntryFields + QLatin1Char(')')},
                {QStringLiteral("pageSize"), QStringLiteral("1000")}};
            const Http::Response now = co_await request(what, "GET", kFiles, inCopy);
            if (now.status != 200)
                throw refused(what, now);
            const std::optional<QJsonArray> found = filesOf(now);
            if (!found)
                throw unreadable(what, now);
            QSet<QString> known;
            for (const QJsonObject &item : std::as_const(items))
                known.insert(item.value(QLatin1String("id")).toString());
            for (const QJsonValue &value : *found) {
                if (!known.contains(value.toObject().value(QLatin1String("id")).toString()))
                    items.append(value.toObject());
            }
            for (QJsonObject item : std::as_const(items)) {
                const Http::Fields query {{QStringLiteral("addParents"), keeperId},
                    {QStringLiteral("removeParents"), copyId}};
                const QString itemId = item.value(QLatin1String("id")).toString();
                const Http::Response response = co_await request(
                    what, "PATCH", fileUrlPath(kFiles, itemId), query, "{}", kJson);
                if (!isSuccess(response))
                    throw refused(what, response);
                item.insert(QStringLiteral("parents"), QJsonArray {keeperId});
                children[keeperId].append(item);
            }
            const QByteArray trash = Http::orderedJson({{QStringLiteral("trashed"), true}});
            const Http::Response response = co_await request(
                what, "PATCH", fileUrlPath(kFiles, copyId), Http::Fields(), trash, kJson);
            if (!isSuccess(response))
                throw refused(what, response);
            merged.insert(same[k]);
        }
    }
    if (merged.isEmpty())
        co_return;
    QList<QJsonObject> kept;
    for (qsizetype i = 0; i < siblings.size(); ++i) {
        if (!merged.contains(i))
            kept.append(siblings[i]);
    }
    children.insert(parentId, kept);
}

QCoro::Task<> GoogleDriveStorage::renameDuplicates(QList<QJsonObject> &siblings)
{
    // NOTE: Drive lets two files of one folder share a name, and two computers creating the
    // same note at once make exactly that; a path names one of them only, and the other's text
    // would never be seen again. The oldest keeps the name, each later one is given a numbered
    // name of its own and travels as a note of its own.
    QHash<QString, QList<qsizetype>> byName;
    QSet<QString> names;
    for (qsizetype i = 0; i < siblings.size(); ++i) {
        const QString name = siblings[i].value(QLatin1String("name")).toString();
        names.insert(name);
        if (siblings[i].value(QLatin1String("mimeType")).toString() != kFolderMime)
            byName[name].append(i);
    }
    for (auto it = byName.begin(); it != byName.end(); ++it) {
        QList<qsizetype> &same = it.value();
        if (same.size() < 2)
            continue;
        std::sort(same.begin(), same.end(), [&siblings](qsizetype a, qsizetype b) {
            return siblings[a].value(QLatin1String("createdTime")).toString()
                < siblings[b].value(QLatin1String("createdTime")).toString();
        });
        int n = 1;
        for (qsizetype k = 1; k < same.size(); ++k) {
            QString name;
            do
                name = numberedName(it.key(), ++n);
            while (names.contains(name));
            QJsonObject &file = siblings[same[k]];
            const QString id = file.value(QLatin1String("id")).toString();
            const QString what = QStringLiteral("Drive rename ") + it.key();
            const QByteArray body = Http::orderedJson({{QStringLiteral("name"), name}});
            const Http::Response response = co_await request(
                what, "PATCH", fileUrlPath(kFiles, id), Http::Fields(), body, kJson);
            if (!isSuccess(response))
                throw refused(what, response);
            names.insert(name);
            file.insert(QStringLiteral("name"), name);
        }
    }
}

} // namespace Folivra::Core
