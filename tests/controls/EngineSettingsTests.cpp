/*
 * Tests that EngineSettings turns the eleven real parameter values, given in layout order, into
 * one record. Choices are rounded to the nearest index and clamped to their range, flags are on
 * only above a half, and continuous values pass through unchanged. Equality is exact on every
 * field. EngineSettings::of reads the same record from a live processor, which the fixture's
 * setReal drives. withValue builds each input by changing one entry of the default array.
 */
#include "ControlTestSupport.h"

#include "ui/EngineSettings.h"

#include <cmath>
#include <limits>

using namespace kivane;

namespace
{
// The real values of the eleven parameters at their defaults, in layout order.
constexpr std::array<float, paramIDs::count> defaults{ 0.0f,    0.0f, 0.0f, 0.0f, 1.0f, 0.0f,
                                                       1500.0f, 0.5f, 1.0f, 0.0f, 0.0f };

// Copies the defaults and overrides one slot, so each case differs from the default record in that
// parameter alone; index must be below paramIDs::count.
std::array<float, paramIDs::count> withValue (size_t index, float value)
{
    auto values = defaults;
    values[index] = value;
    return values;
}
} // namespace

TEST (EngineSettingsTest, FillsChoicesByNearestIndexWithinTheirRangeAndFlagsAboveHalf)
{
    struct Case
    {
        size_t index;
        float value;
        // Exactly one of these two member pointers is set in each case, and that decides whether
        // the row checks a choice or a flag.
        int EngineSettings::*intField;
        bool EngineSettings::*boolField;
        int expected;
    };

    // From the rows, law's last index is 3, method's and delayBand's 2, and mode's 1. For example,
    // method at 2.6 rounds to 3 and is then clamped to 2.
    const Case cases[] = {
        { 4, 3.4f, &EngineSettings::law, nullptr, 3 }, // rounds down
        { 4, 2.6f, &EngineSettings::law, nullptr, 3 }, // rounds up
        { 4, 7.0f, &EngineSettings::law, nullptr, 3 }, // clamped
        { 4, -2.0f, &EngineSettings::law, nullptr, 0 },
        { 2, 2.6f, &EngineSettings::method, nullptr, 2 }, // 3 after rounding, clamped to 2
        { 2, -0.6f, &EngineSettings::method, nullptr, 0 },
        { 8, 1.4f, &EngineSettings::delayBand, nullptr, 1 },
        { 8, 9.0f, &EngineSettings::delayBand, nullptr, 2 },
        { 3, 0.4f, &EngineSettings::mode, nullptr, 0 },
        { 3, 0.6f, &EngineSettings::mode, nullptr, 1 },
        { 3, 5.0f, &EngineSettings::mode, nullptr, 1 },
        { 5, 0.5f, nullptr, &EngineSettings::xover, 0 }, // exactly a half is off
        { 5, 0.51f, nullptr, &EngineSettings::xover, 1 },
        { 9, 0.5f, nullptr, &EngineSettings::mono, 0 },
        { 9, 1.0f, nullptr, &EngineSettings::mono, 1 },
        { 10, 0.5f, nullptr, &EngineSettings::bypass, 0 },
        { 10, 0.7f, nullptr, &EngineSettings::bypass, 1 },
    };

    for (const auto& c : cases)
    {
        const auto s = EngineSettings::fromValues (withValue (c.index, c.value));
        // A flag is mapped to 0 or 1, so one expected column serves both kinds of field.
        const auto actual = c.intField != nullptr ? s.*c.intField : (s.*c.boolField ? 1 : 0);
        EXPECT_EQ (actual, c.expected) << "value " << c.value << " of parameter " << paramIDs::all[c.index];
    }
}

TEST (EngineSettingsTest, TakesContinuousValuesAsTheyAre)
{
    const auto s =
        EngineSettings::fromValues ({ -0.25f, 0.75f, 1.0f, 1.0f, 0.0f, 1.0f, 20000.0f, 2.0f, 0.0f, 1.0f, 1.0f });
    EXPECT_EQ (s.pan, -0.25f);
    EXPECT_EQ (s.lowsPan, 0.75f);
    EXPECT_EQ (s.xoverHz, 20000.0f);
    EXPECT_EQ (s.maxDelay, 2.0f);
    EXPECT_EQ (s.method, 1);
    EXPECT_EQ (s.mode, 1);
    EXPECT_EQ (s.law, 0);
    EXPECT_TRUE (s.xover && s.mono && s.bypass);
    EXPECT_EQ (s.delayBand, 0);
}

TEST (EngineSettingsTest, EqualityComparesEveryFieldExactlySoNotANumberIsAlwaysAChange)
{
    EXPECT_EQ (EngineSettings::fromValues (defaults), EngineSettings::fromValues (defaults));

    auto moved = EngineSettings{};
    // One float step above the default must already count as a change, so no tolerance is used in
    // the comparison.
    moved.xoverHz = std::nextafter (1500.0f, 2000.0f);
    EXPECT_NE (moved, EngineSettings{});

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto a = EngineSettings::fromValues (withValue (0, nan));
    const auto b = EngineSettings::fromValues (withValue (0, nan));
    // A NaN pan compares unequal even to itself, so a change check built on != always fires for
    // it.
    EXPECT_NE (a, b);
    EXPECT_NE (a, a);

    // A choice that is not a number falls back to its default, as the engine reads it.
    EXPECT_EQ (EngineSettings::fromValues (withValue (4, nan)).law, 1);
}

using EngineSettingsOfInstance = test::ControlFixture;

TEST_F (EngineSettingsOfInstance, AnInstanceAtItsDefaultsFillsADefaultRecordAndUnchangedFillingsAreEqual)
{
    // This holds only while the record's default member values match the parameters' defaults.
    EXPECT_EQ (EngineSettings::of (processor), EngineSettings{});
    EXPECT_EQ (EngineSettings::of (processor), EngineSettings::of (processor));
}

TEST_F (EngineSettingsOfInstance, FollowsTheInstancesParameters)
{
    setReal (paramIDs::pan, -0.5f);
    setReal (paramIDs::lowsPan, 0.25f);
    setReal (paramIDs::method, 2.0f);
    setReal (paramIDs::mode, 1.0f);
    setReal (paramIDs::law, 3.0f);
    setReal (paramIDs::xover, 1.0f);
    setReal (paramIDs::xoverHz, 250.0f);
    setReal (paramIDs::maxDelay, 1.2f);
    // delayBand defaults to 1, so 0 moves it off its default like every other value here.
    setReal (paramIDs::delayBand, 0.0f);
    setReal (paramIDs::mono, 1.0f);
    setReal (paramIDs::bypass, 1.0f);

    const auto s = EngineSettings::of (processor);
    EXPECT_FLOAT_EQ (s.pan, -0.5f);
    EXPECT_FLOAT_EQ (s.lowsPan, 0.25f);
    EXPECT_EQ (s.method, 2);
    EXPECT_EQ (s.mode, 1);
    EXPECT_EQ (s.law, 3);
    EXPECT_TRUE (s.xover);
    // These use tolerances because each value is stored as a normalised value and read back, which
    // can lose a little precision.
    EXPECT_NEAR (s.xoverHz, 250.0f, 0.01f);
    EXPECT_NEAR (s.maxDelay, 1.2f, 1.0e-6f);
    EXPECT_EQ (s.delayBand, 0);
    EXPECT_TRUE (s.mono);
    EXPECT_TRUE (s.bypass);
    EXPECT_NE (s, EngineSettings{});
}
