/*
 * Checks folder-name validation against one table of names, each paired with the fault it must
 * raise or with none. For every row folderNameFault must return exactly that fault, and
 * checkFolderName must either accept the name or throw InvalidFolderName carrying the same fault
 * and the "is not a valid folder name" text.
 */
#include "data/folder_name.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Folivra::Core;

namespace {

// A name and the one fault expected for it; an empty optional means the name is valid.
struct Case
{
    QString name;
    std::optional<FolderNameFault> fault;
};

using F = FolderNameFault;

// The rules of every system a synced library may reach, once.
const Case kCases[] = {
    {"Work", std::nullopt},
    {"Заметки 2025", std::nullopt},
    {"v1.2 notes", std::nullopt},
    {"COM0", std::nullopt},
    {"LPT10", std::nullopt},
    {"CONSOLE", std::nullopt},
    {"con x", std::nullopt},
    {"it's", std::nullopt},
    {"", F::Empty},
    {".", F::LeadingDot},
    {"..", F::LeadingDot},
    {".hidden", F::LeadingDot},
    {"a/b", F::ForbiddenCharacter},
    {"../escape", F::LeadingDot},
    {"x/../y", F::ForbiddenCharacter},
    {"a\\b", F::ForbiddenCharacter},
    {"a<b", F::ForbiddenCharacter},
    {"a>b", F::ForbiddenCharacter},
    {"a:b", F::ForbiddenCharacter},
    {"say \"hi\"", F::ForbiddenCharacter},
    {"a|b", F::ForbiddenCharacter},
    {"why?", F::ForbiddenCharacter},
    {"a*", F::ForbiddenCharacter},
    {"tab\there", F::ControlCharacter},
    {QString("nul") + QChar(u'\0') + "byte", F::ControlCharacter},
    {QString("del") + QChar(0x7F), F::ControlCharacter},
    {"ends.", F::TrailingDotOrSpace},
    {"ends ", F::TrailingDotOrSpace},
    {"CON", F::ReservedName},
    {"con", F::ReservedName},
    {"Nul.txt", F::ReservedName},
    {"aux.tar.gz", F::ReservedName},
    {"COM1", F::ReservedName},
    {"lpt9", F::ReservedName},
    {"PRN.md", F::ReservedName},
};

// Rows like "../escape" expect LeadingDot while "x/../y" expects ForbiddenCharacter, so the
// leading dot is checked before characters; "aux.tar.gz" shows a reserved word counts before the
// first dot.
TEST(FolderName, EachNameBreaksTheRuleItShould)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(folderNameFault(c.name), c.fault);
        // Both functions are checked on every row, so the reported fault and the thrown one cannot
        // drift apart.
        if (c.fault) {
            try {
                checkFolderName(c.name);
                ADD_FAILURE() << "accepted";
            } catch (const InvalidFolderName &e) {
                EXPECT_EQ(e.fault(), *c.fault);
                EXPECT_TRUE(e.text().contains("is not a valid folder name")) << e.what();
            }
        } else {
            EXPECT_NO_THROW(checkFolderName(c.name));
        }
    }
}

} // namespace
