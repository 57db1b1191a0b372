#pragma once

#include "core/error.h"

#include <QString>

#include <optional>

namespace Folivra::Core {

// Why a name cannot be a folder of the library. The folder becomes a directory that a cloud
// copies to other computers, so a name must be valid on every system the library may reach,
// not only on this one.
enum class FolderNameFault {
    Empty,
    // ".", ".." and every name starting with "." (hidden, and never listed by a rescan).
    LeadingDot,
    // A separator or one of < > : " / \ | ? *
    ForbiddenCharacter,
    ControlCharacter,
    TrailingDotOrSpace,
    // CON, PRN, AUX, NUL, COM1-9 and LPT1-9, with or without an extension, in any case.
    ReservedName,
};

// The first rule the name breaks, or nothing when it is a valid folder name.
std::optional<FolderNameFault> folderNameFault(const QString &name);

// Refused by every operation that names a folder. The text is technical; screens show the
// catalogue's text for fault() instead.
class InvalidFolderName : public Error
{
public:
    InvalidFolderName(const QString &name, FolderNameFault fault);

    FolderNameFault fault() const { return m_fault; }

private:
    FolderNameFault m_fault;
};

// Throws InvalidFolderName when the name breaks a rule.
void checkFolderName(const QString &name);

} // namespace Folivra::Core
