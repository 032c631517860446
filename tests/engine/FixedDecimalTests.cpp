/*
 * Checks the decimal helpers: formatFixed writes a value with a fixed count of decimals, rounding
 * halves away from zero; roundFixed returns the number that text stands for; readDecimal reads the
 * longest leading decimal number and gives zero when there is none.
 */
#include "engine/FixedDecimal.h"

#include <gtest/gtest.h>

#include <string>

using kivane::formatFixed;
using kivane::readDecimal;
using kivane::roundFixed;

TEST (FixedDecimal, RoundsHalvesUpInMagnitude)
{
    struct Case
    {
        double value;
        int decimals;
        const char* text;
    };
    // A carry can reach the integer part: 9.999 at two decimals becomes "10.00", and -0.125 rounds
    // away from zero to "-0.13".
    const Case cases[] = {
        { 0.125, 2, "0.13" }, { 0.5, 2, "0.50" },        { 1.5, 2, "1.50" },     { 9.999, 2, "10.00" },
        { 20.0, 1, "20.0" },  { 0.0, 2, "0.00" },        { -0.125, 2, "-0.13" }, { 2.0, 0, "2" },
        { 1.005, 1, "1.0" },  { 123.456, 3, "123.456" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (formatFixed (c.value, c.decimals), c.text) << c.value << " with " << c.decimals;
        // The number shown is the number the text stands for.
        EXPECT_EQ (formatFixed (roundFixed (c.value, c.decimals), c.decimals), c.text) << c.value;
        EXPECT_DOUBLE_EQ (roundFixed (c.value, c.decimals), std::stod (c.text)) << c.value;
    }
}

TEST (FixedDecimal, ReadsTheLongestLeadingNumber)
{
    struct Case
    {
        const char* text;
        double value;
    };
    // Reading stops at the second point in "1.2.3" and at the letter in "12x3"; text with no
    // leading digits reads as zero.
    const Case cases[] = {
        { "", 0.0 }, { ".", 0.0 }, { "1.5", 1.5 }, { "1.2.3", 1.2 }, { ".5", 0.5 }, { "12x3", 12.0 }, { "x12", 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (readDecimal (c.text), c.value) << c.text;
}
