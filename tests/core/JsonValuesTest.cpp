/*
 * Pins down how loose JSON and text become typed values: whole numbers, UUIDs and times counted
 * from 2001.
 */
#include "core/JsonValues.h"

#include <gtest/gtest.h>

using namespace kestrune;

TEST(JsonValues, IntegerAcceptsOnlyWholeNumbersInRange) {
    struct Case { const char* json; std::optional<std::int64_t> expected; };
    const Case cases[] = {
        {"50", 50}, {"50.0", 50}, {"-3", -3}, {"2.5", std::nullopt}, {"\"5\"", std::nullopt},
        {"1e300", std::nullopt}, {"18446744073709551615", std::nullopt}, {"true", std::nullopt},
    };
    // 50.0 counts as whole, but 18446744073709551615 (2^64 - 1) is past the signed 64-bit range
    // and must not wrap.
    for (const auto& c : cases) EXPECT_EQ(jsonInteger(Json::parse(c.json)), c.expected) << c.json;
}

TEST(JsonValues, UuidReadInEitherCaseWrittenUpper) {
    const auto lower = uuidFromString("6f9619ff-8b86-d011-b42d-00cf4fc964ff");
    ASSERT_TRUE(lower);
    EXPECT_EQ(uuidToString(*lower), "6F9619FF-8B86-D011-B42D-00CF4FC964FF");
    EXPECT_EQ(uuidFromString("6F9619FF-8B86-D011-B42D-00CF4FC964FF"), lower);
    // Braces or missing hyphens make it no UUID.
    EXPECT_FALSE(uuidFromString("{6f9619ff-8b86-d011-b42d-00cf4fc964ff}"));
    EXPECT_FALSE(uuidFromString("6f9619ff8b86d011b42d00cf4fc964ff"));
    EXPECT_FALSE(uuidFromString(""));
}

TEST(JsonValues, ReferenceDateIs2001) {
    // 978307200 is 2001-01-01 00:00 UTC in Unix seconds.
    EXPECT_DOUBLE_EQ(toReferenceDate(978307200.0), 0.0);
    EXPECT_DOUBLE_EQ(fromReferenceDate(1.5), 978307201.5);
}
