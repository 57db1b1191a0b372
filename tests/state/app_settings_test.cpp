/*
 * Holds AppSettings' static readers to strict typing over a real INI file: "true" and 0 read as
 * booleans, number text as an int, an absent key gives the default or nullopt, and an unfitting
 * word throws Error.
 */
#include "core/error.h"
#include "state/app_settings.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

using namespace Folivra::Core;

TEST(AppSettings, ReadsStrictlyTyped)
{
    QTemporaryDir dir;
    QSettings s(dir.filePath("s.ini"), QSettings::IniFormat);
    s.setValue("t", "true");
    s.setValue("zero", 0);
    s.setValue("maybe", "perhaps");
    s.setValue("n", "42");
    s.setValue("big", qint64(0xFF4C7DF0));
    s.setValue("word", "lots");
    // The values are synced and then read through a second QSettings, so they pass through the INI
    // text form.
    s.sync();
    QSettings r(dir.filePath("s.ini"), QSettings::IniFormat);

    EXPECT_TRUE(AppSettings::readBool(r, "t", false));
    EXPECT_FALSE(AppSettings::readBool(r, "zero", true));
    EXPECT_TRUE(AppSettings::readBool(r, "absent", true));
    EXPECT_THROW(AppSettings::readBool(r, "maybe", true), Error);
    EXPECT_EQ(AppSettings::readInt(r, "n", 0), 42);
    EXPECT_EQ(AppSettings::readInt(r, "big", 0), 0xFF4C7DF0);
    EXPECT_EQ(AppSettings::readOptionalInt(r, "absent"), std::nullopt);
    EXPECT_THROW(AppSettings::readInt(r, "word", 0), Error);
}
