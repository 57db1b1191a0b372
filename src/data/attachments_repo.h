#pragma once

#include "data/models.h"

#include <QList>

namespace Folivra::Core {

class AppDb;

// Typed access to the attachments table. Touches no files.
class AttachmentsRepo
{
public:
    explicit AttachmentsRepo(AppDb &db);

    Attachment create(const QString &fileName, const QString &noteId, qint64 accessedAt);
    QList<Attachment> forNote(const QString &noteId);
    // Rows of any note that carry this file name.
    QList<Attachment> byFileName(const QString &fileName);
    // Live rows last accessed before the time.
    QList<Attachment> olderThan(qint64 timeMs);
    void touch(const QString &id, qint64 timeMs);
    void rename(const QString &id, const QString &fileName);

private:
    AppDb &m_db;
};

} // namespace Folivra::Core
