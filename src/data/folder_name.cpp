/*
 * Checks a proposed folder name against a fixed sequence of rules and reports the first one it
 * breaks. folderNameFault does the checking, checkFolderName turns a fault into a thrown
 * InvalidFolderName, and describe supplies that error's technical reason text. Only the
 * reserved-device test looks at part of the name: the text before the first dot, upper-cased.
 */
#include "data/folder_name.h"

#include <QStringList>

namespace Folivra::Core {

namespace {

bool isReservedDeviceName(const QString &name)
{
    // Windows refuses these as names of anything, and also with an extension ("nul.txt").
    const QString stem = name.section(QLatin1Char('.'), 0, 0).toUpper();
    static const QStringList kPlain {
        QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"), QStringLiteral("NUL")};
    if (kPlain.contains(stem))
        return true;
    // Only four-character stems can be COMn or LPTn, so "COM10" passes, and "COM0" fails the digit
    // range below.
    if (stem.size() != 4)
        return false;
    const QString head = stem.left(3);
    const QChar digit = stem.at(3);
    return (head == QLatin1String("COM") || head == QLatin1String("LPT"))
        && digit >= QLatin1Char('1') && digit <= QLatin1Char('9');
}

QString describe(FolderNameFault fault)
{
    switch (fault) {
    case FolderNameFault::Empty:
        return QStringLiteral("it is empty");
    case FolderNameFault::LeadingDot:
        return QStringLiteral("it starts with a dot");
    case FolderNameFault::ForbiddenCharacter:
        return QStringLiteral("it contains one of < > : \" / \\ | ? *");
    case FolderNameFault::ControlCharacter:
        return QStringLiteral("it contains a control character");
    case FolderNameFault::TrailingDotOrSpace:
        return QStringLiteral("it ends with a dot or a space");
    case FolderNameFault::ReservedName:
        return QStringLiteral("Windows reserves it for a device");
    }
    // This is reached only by a value outside the listed enumerators, which gets an empty reason.
    return {};
}

} // namespace

std::optional<FolderNameFault> folderNameFault(const QString &name)
{
    // The order of the checks decides which fault is reported: "." is LeadingDot, not
    // TrailingDotOrSpace, and "a|b " is ForbiddenCharacter.
    if (name.isEmpty())
        return FolderNameFault::Empty;
    if (name.startsWith(QLatin1Char('.')))
        return FolderNameFault::LeadingDot;
    for (const QChar c : name) {
        // Codes below 0x20 and DEL (0x7F) count as control characters; the first offending
        // character in the name decides between this and a forbidden one.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return FolderNameFault::ControlCharacter;
        if (QStringView(u"<>:\"/\\|?*").contains(c))
            return FolderNameFault::ForbiddenCharacter;
    }
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        return FolderNameFault::TrailingDotOrSpace;
    if (isReservedDeviceName(name))
        return FolderNameFault::ReservedName;
    return std::nullopt;
}

InvalidFolderName::InvalidFolderName(const QString &name, FolderNameFault fault)
    : Error(QStringLiteral("\"%1\" is not a valid folder name: %2").arg(name, describe(fault)))
    , m_fault(fault)
{ }

void checkFolderName(const QString &name)
{
    if (const std::optional<FolderNameFault> fault = folderNameFault(name))
        throw InvalidFolderName(name, *fault);
}

} // namespace Folivra::Core
