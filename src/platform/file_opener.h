#pragma once

#include <QString>

namespace Folivra::Core {

// Opens a file outside the application, with the program the system associates with it.
class FileOpener
{
public:
    virtual ~FileOpener() = default;

    // Yields false when the system found nothing to open the file with.
    virtual bool open(const QString &path) = 0;
};

// Hands the file to the desktop as a "file" URL.
class SystemFileOpener final : public FileOpener
{
public:
    bool open(const QString &path) override;
};

} // namespace Folivra::Core
