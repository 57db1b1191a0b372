#pragma once

#include "cloud/cloud_storage.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace Folivra::Core {

// The library folder as one pass sees it: relative "/"-separated paths of the note files and
// of the folders, without the trash, the history folder and symbolic links.
struct LocalTree
{
    QHash<QString, QString> files; // relative path -> absolute path
    QSet<QString> folders;
    QStringList unsafe; // names that could not travel safely (a back-slash, a drive letter)

    // Lists the root recursively without following links; an absent root gives an empty tree.
    static LocalTree scan(const QString &root);
};

// The cloud root folder of one cloud as the remote walk found it.
struct RemoteTree
{
    QHash<QString, RemoteEntry> files;
    QSet<QString> folders;
};

} // namespace Folivra::Core
