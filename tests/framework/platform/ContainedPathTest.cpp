/*
 * Pins, through two tables of samples, which paths isContainedPath accepts and which strings
 * hasDrivePrefix takes as starting with a drive.
 */
#include "framework/platform/ContainedPath.h"

#include <gtest/gtest.h>

#include <string>

TEST(ContainedPath, RefusesPathsThatLeaveTheRoot)
{
    struct Case {
        const char* path;
        bool contained;
    };
    // A ".." component is refused even in "a/..", which would end at the root itself, while "a..b"
    // and "..a" are ordinary names. Backslashes separate components too. "C:/x.wav" counts as
    // contained, so a drive has to be caught with hasDrivePrefix.
    const Case cases[] = {
        { "a/b.txt", true },   { "", true },          { "./a", true },       { "a..b/c", true },
        { "..a", true },       { "a b.wav", true },   { "C:/x.wav", true },  { "/etc/x", false },
        { "../x", false },     { "a/../../x", false }, { "a/..", false },     { "..", false },
        { "a\\..\\x", false }, { "\\abs", false },    { "a/b\\..", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Vudarar::isContainedPath(c.path), c.contained) << c.path;
    // The explicit length keeps the embedded null; without it the string would end after "a".
    EXPECT_FALSE(Vudarar::isContainedPath(std::string("a\0b", 3)));
}

TEST(ContainedPath, RecognisesDriveLetters)
{
    struct Case {
        const char* path;
        bool drive;
    };
    const Case cases[] = {
        { "C:\\x.wav", true }, { "c:/x", true }, { "Z:", true }, { "1:/x", false },
        { "C", false },        { "", false },    { "ab:/x", false }, { ":/x", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Vudarar::hasDrivePrefix(c.path), c.drive) << c.path;
}
