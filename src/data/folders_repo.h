#pragma once

#include "data/models.h"

#include <QList>

#include <optional>

namespace Folivra::Core {

class AppDb;

// Typed access to the folders table. Touches no files.
class FoldersRepo
{
public:
    explicit FoldersRepo(AppDb &db);

    QList<Folder> listAll();
    std::optional<Folder> byId(const QString &id);
    std::optional<Folder> byPath(const QString &path);
    // Visible children by name, case-insensitively; hidden (".") folders never appear.
    QList<Folder> childrenOf(const std::optional<QString> &parentId);
    // The folder at path and every folder below it, parents before children.
    QList<Folder> subtree(const QString &path);
    void upsert(const Folder &folder);
    void deleteById(const QString &id);

private:
    AppDb &m_db;
};

} // namespace Folivra::Core
