// Bounded formatting and scanning.
#include "Core/diagnostics/StringUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(StringUtils, SprintfCutsLongOutputAndAlwaysTerminates) {
    char small[8];
    std::memset(small, 'x', sizeof small);
    // The result counts the characters stored, 7 of 11, with the eighth byte taken by the
    // terminator. Standard snprintf would return 11.
    EXPECT_EQ(sprintf_s(small, "%s", "hello world"), 7);
    EXPECT_STREQ(small, "hello w");

    char exact[6];
    EXPECT_EQ(sprintf_s(exact, "%d", 12345), 5);
    EXPECT_STREQ(exact, "12345");
    // Six digits need seven bytes, so the last digit is dropped.
    EXPECT_EQ(sprintf_s(exact, "%d", 123456), 5);
    EXPECT_STREQ(exact, "12345");

    char one[1] = {'x'};
    // One byte has room for the terminator alone.
    EXPECT_EQ(sprintf_s(one, "%s", "abc"), 0);
    EXPECT_EQ(one[0], 0);

    // The sizes the system uses, and the bytes after the buffer stay untouched.
    struct {
        char buffer[128];
        char guard[4];
    } s128;
    // The guard directly follows the buffer in the struct, so writing a single byte too many would
    // change it.
    std::memset(s128.guard, 'g', sizeof s128.guard);
    EXPECT_EQ(sprintf_s(s128.buffer, "%s", std::string(500, 'a').c_str()), 127);
    EXPECT_EQ(std::strlen(s128.buffer), 127u);
    EXPECT_EQ(std::string(s128.guard, 4), "gggg");
    char b256[256];
    EXPECT_EQ(sprintf_s(b256, "%s", std::string(300, 'b').c_str()), 255);
    char b1024[1024];
    EXPECT_EQ(sprintf_s(b1024, "%d-%s", 7, "x"), 3);
    EXPECT_STREQ(b1024, "7-x");
}

TEST(StringUtils, SscanfCountsTheFieldsAssigned) {
    float x = -1, y = -1, z = -1;
    EXPECT_EQ(sscanf_s("1.5 2", "%f %f %f", &x, &y, &z), 2);
    EXPECT_EQ(x, 1.5f);
    EXPECT_EQ(y, 2.0f);
    // A field that was not reached leaves its variable as it was.
    EXPECT_EQ(z, -1.0f);
    int i = 0;
    EXPECT_EQ(sscanf_s("abc", "%d", &i), 0);
    EXPECT_EQ(sscanf_s("", "%d", &i), 0);
    // Null input counts as no field assigned.
    EXPECT_EQ(sscanf_s(nullptr, "%d", &i), 0);
    unsigned h = 0;
    EXPECT_EQ(sscanf_s("1f", "%x", &h), 1);
    EXPECT_EQ(h, 31u);
}

}  // namespace
