#pragma once

#include <QCoro/QCoroTask>

#include <QString>

namespace Folivra::Core {

// The system's way of handing one file to whatever the user picks: a share window, or on the
// desktop our own dialog (Ui::ShareDialog). What the user then does with the file is outside
// the application; the operation ends when the facility closes.
class ShareFacility
{
public:
    virtual ~ShareFacility() = default;

    virtual QCoro::Task<> shareFile(QString path, QString mimeType) = 0;
};

} // namespace Folivra::Core
