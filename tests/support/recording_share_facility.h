#pragma once

#include "platform/share_facility.h"

#include <QFile>
#include <QList>
#include <QString>

namespace Folivra::Test {

// Plays the system share window: remembers every file it was handed, with its type and its
// bytes at that moment, and closes at once.
class RecordingShareFacility final : public Core::ShareFacility
{
public:
    struct Shared
    {
        QString path;
        QString mimeType;
        QByteArray bytes;
    };

    QCoro::Task<> shareFile(QString path, QString mimeType) override
    {
        QFile f(path);
        QByteArray bytes;
        if (f.open(QIODevice::ReadOnly))
            bytes = f.readAll();
        shared.append({path, mimeType, bytes});
        co_return;
    }

    QList<Shared> shared;
};

} // namespace Folivra::Test
