#pragma once

#include <QCoro/QCoroTask>

#include <QString>

namespace Folivra::Core {

class AppState;

struct StorageFigures
{
    qint64 files = 0;
    qint64 bytes = 0;
};

// Counts the files below a folder (hidden ones included, symbolic links not followed) and
// their bytes on a thread of its own, so a library of tens of thousands of notes does not
// hold up the window. A folder that does not exist counts as empty.
QCoro::Task<StorageFigures> countFolder(QString root);

// The same for the running library's folder.
QCoro::Task<StorageFigures> libraryFigures(AppState &state);

} // namespace Folivra::Core
