/*
 * Checks what hosts see of the processor: the ids, names, units, defaults and order of its
 * parameters, the text each one shows and parses, the bus layouts it accepts, and the preset state
 * of a new instance. ProcessorFixture wraps one processor. textOf and valueOf pass through the
 * normalised 0 to 1 value, as a host does, so they test the text functions and the range
 * conversion together.
 */
#include "engine/KivaneProcessor.h"
#include "support/TextRoundTrip.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace kivane;

namespace
{
struct ProcessorFixture : ::testing::Test
{
    KivaneProcessor processor;

    juce::RangedAudioParameter& param (const char* id) { return *processor.parameters.getParameter (id); }

    // The host's road from a real value to its text.
    juce::String textOf (const char* id, float real)
    {
        auto& p = param (id);
        // getText takes a normalised value, so the real value is converted through the range
        // first.
        return p.getText (p.convertTo0to1 (real), 0);
    }

    // The host's road from a text to a real value (parse, then normalise through the range).
    float valueOf (const char* id, const juce::String& text)
    {
        auto& p = param (id);
        // The parsed value is normalised, and converting it back through the range also clamps it
        // to the range.
        return p.convertFrom0to1 (p.getValueForText (text));
    }
};
} // namespace

TEST_F (ProcessorFixture, LayoutIsWhatHostsSee)
{
    struct Expected
    {
        const char* id;
        const char* name;
        float defaultReal;
        const char* label;
    };
    // Matched by index against getParameters(), so this order is the order hosts see.
    const Expected expected[] = {
        { "pan", "Pan", 0.0f, "" },
        { "lowsPan", "Lows Pan", 0.0f, "" },
        { "method", "Method", 0.0f, "" },
        { "mode", "Mode", 0.0f, "" },
        { "law", "Pan Law", 1.0f, "" },
        { "xover", "X-Over", 0.0f, "" },
        { "xoverHz", "Crossover", 1500.0f, "Hz" },
        { "maxDelay", "Max Delay", 0.5f, "ms" },
        { "delayBand", "Delay Band", 1.0f, "" },
        { "mono", "Mono", 0.0f, "" },
        { "bypass", "Bypass", 0.0f, "" },
    };

    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), 11);

    for (int i = 0; i < params.size(); ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), expected[i].id);
        EXPECT_EQ (p->getName (100), expected[i].name);
        EXPECT_EQ (p->getLabel(), expected[i].label);
        // The default is stored normalised, so it is converted back to a real value before the
        // comparison.
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), expected[i].defaultReal, 1.0e-3f) << expected[i].id;
        EXPECT_TRUE (p->isAutomatable());
    }

    EXPECT_EQ (processor.getBypassParameter(), &param ("bypass"));
    EXPECT_EQ (processor.parameters.state.getType().toString(), "KIVANE");
    // The crossover range is logarithmic from 20 Hz to 20 kHz: 1500/20 is 75 and 20000/20 is 1000,
    // which puts the default at about 0.625.
    EXPECT_NEAR (param ("xoverHz").getDefaultValue(), std::log (75.0f) / std::log (1000.0f), 1.0e-6f);
}

TEST_F (ProcessorFixture, ChoiceNamesAreTheirTexts)
{
    // Choice parameters show the name of the chosen entry: index 2 of method is "Delay" and index
    // 2 of law is "4.5 dB".
    EXPECT_EQ (textOf ("method", 2.0f), "Delay");
    EXPECT_EQ (textOf ("mode", 1.0f), "Balance");
    EXPECT_EQ (textOf ("law", 2.0f), "4.5 dB");
    EXPECT_EQ (textOf ("delayBand", 0.0f), "Lows");
}

TEST_F (ProcessorFixture, PanTexts)
{
    struct Case
    {
        float value;
        const char* text;
    };
    // Whole percent with the side as a letter. Values within ±0.004 show "C" rather than an L or R
    // of 0%.
    const Case cases[] = { { -0.4f, "L 40%" }, { 0.25f, "R 25%" }, { 1.0f, "R 100%" }, { -1.0f, "L 100%" },
                           { 0.004f, "C" },    { -0.004f, "C" },   { 0.0f, "C" },      { 0.125f, "R 12%" } };

    for (const auto& c : cases)
    {
        EXPECT_EQ (panToText (c.value), c.text) << c.value;
        // lowsPan must give the same text through its own range as the free function does.
        EXPECT_EQ (textOf ("lowsPan", c.value), c.text) << c.value;
    }
}

TEST_F (ProcessorFixture, TextsOfValuesFarOutsideTheirRangeAreStillNumbers)
{
    // Found by fuzzing: the bytes "Both" read as a float (about 1.8e25) made the pan text convert
    // a number beyond an int's range, which is undefined.
    float both;
    // Reinterprets the four bytes of a short text as a float, giving a value far outside the pan
    // range.
    std::memcpy (&both, "Both", sizeof (both));

    EXPECT_TRUE (panToText (both).startsWith ("R ")) << panToText (both);
    EXPECT_TRUE (panToText (both).endsWith ("%"));
    // 3000000000 is above a 32-bit int's largest value of 2147483647, yet the text keeps every
    // digit.
    EXPECT_EQ (panToText (-3.0e7f), "L 3000000000%");
    EXPECT_EQ (xoverToText (-1.0e30f).getLastCharacters (3), " Hz");
    // Below 1 kHz a value is shown as a whole number of Hz, even when it is negative.
    EXPECT_EQ (xoverToText (-5.4f), "-5 Hz");
    EXPECT_EQ (xoverToText (999.4f), "999 Hz");
}

TEST_F (ProcessorFixture, PanParsing)
{
    struct Case
    {
        const char* text;
        float value;
    };
    // The side letter may come in either case, before or after the number, with or without a
    // space. A bare number is a percentage whose sign gives the side, so "0.5" means 0.5% and
    // reads as 0.005. Anything beyond 100 reads as ±1, and empty or unreadable text reads as
    // centre.
    const Case cases[] = { { "c", 0.0f },      { "", 0.0f },       { "  C  ", 0.0f },   { "l 40", -0.4f },
                           { "L 40", -0.4f },  { "l40", -0.4f },   { "40 L", -0.4f },   { "-30", -0.3f },
                           { "R25", 0.25f },   { "R 25%", 0.25f }, { "25", 0.25f },     { "150", 1.0f },
                           { "L 150", -1.0f }, { "0.5", 0.005f },  { "nonsense", 0.0f } };

    for (const auto& c : cases)
        EXPECT_NEAR (valueOf ("pan", c.text), c.value, 1.0e-6f) << c.text;
}

TEST_F (ProcessorFixture, CrossoverTextsAndParsing)
{
    struct TextCase
    {
        float hz;
        const char* text;
    };
    // Under 999.5 Hz the text is whole Hz. 999.6 rounds to 1000, so it shows "1.00 kHz". From the
    // point where two decimals would round to 10.00, as with 9999.0, it shows one decimal.
    const TextCase texts[] = { { 250.0f, "250 Hz" },     { 999.4f, "999 Hz" },      { 999.6f, "1.00 kHz" },
                               { 1000.0f, "1.00 kHz" },  { 1500.0f, "1.50 kHz" },   { 9994.9f, "9.99 kHz" },
                               { 9999.0f, "10.0 kHz" },  { 9999.999f, "10.0 kHz" }, { 10000.0f, "10.0 kHz" },
                               { 20000.0f, "20.0 kHz" }, { 20.0f, "20 Hz" } };

    for (const auto& c : texts)
        EXPECT_EQ (xoverToText (c.hz), c.text) << c.hz;

    // Through the host's normalised road the default reads the same.
    EXPECT_EQ (textOf ("xoverHz", 1500.0f), "1.50 kHz");
    EXPECT_EQ (textOf ("xoverHz", 250.0f), "250 Hz");

    struct ParseCase
    {
        const char* text;
        float hz;
    };
    // A k in any case multiplies by 1000. Text with no number reads as the range's start of 20 Hz,
    // and "50k" is clamped to 20 kHz.
    const ParseCase parses[] = { { "1.5k", 1500.0f },  { "1.5 kHz", 1500.0f }, { "2 KHZ", 2000.0f },
                                 { "800 Hz", 800.0f }, { "800", 800.0f },      { "Hz", 20.0f },
                                 { "50k", 20000.0f } };

    for (const auto& c : parses)
        EXPECT_NEAR (valueOf ("xoverHz", c.text), c.hz, c.hz * 1.0e-4f) << c.text;
}

// A value that shows as "10.0 kHz" reads back as 10000 Hz, which the range gives back as
// 9999.999 Hz: that value must show "10.0 kHz" too, not "10.00 kHz". The same holds at every
// change of side, unit or number of decimals of every parameter.
TEST_F (ProcessorFixture, EveryTextReadsBackAsItself)
{
    for (const auto& boundaries : kivane::testing::boundaryTexts())
    {
        SCOPED_TRACE (boundaries.id);
        auto& p = param (boundaries.id);
        // Both directions of the host's road work on normalised values. checkParameter returns an
        // empty string when every boundary text reads back as itself.
        const kivane::testing::TextRoad road{ [&p] (double v)
                                              { return p.getText (static_cast<float> (v), 0).toStdString(); },
                                              [&p] (const std::string& t)
                                              { return static_cast<double> (p.getValueForText (juce::String (t))); } };

        EXPECT_EQ (kivane::testing::checkParameter (road, boundaries, 100000), "");
    }
}

TEST_F (ProcessorFixture, MaxDelayTextsAndParsing)
{
    // Max delay is shown with two decimals and the unit.
    EXPECT_EQ (textOf ("maxDelay", 0.5f), "0.50 ms");
    EXPECT_EQ (textOf ("maxDelay", 2.0f), "2.00 ms");

    struct Case
    {
        const char* text;
        float ms;
    };
    // Parsing snaps to a 0.01 step, so 1.234 gives 1.23. The minus sign is not read as negative,
    // so "-1" gives 1 ms. "5" is clamped to 2 ms, and text with no number gives 0.
    const Case cases[] = { { "0.5", 0.5f }, { "0.5 ms", 0.5f }, { "1.234", 1.23f },
                           { "-1", 1.0f },  { "5", 2.0f },      { "ms", 0.0f } };

    for (const auto& c : cases)
        EXPECT_NEAR (valueOf ("maxDelay", c.text), c.ms, 1.0e-5f) << c.text;
}

TEST_F (ProcessorFixture, BusLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in;
        Set out;
        bool accepted;
    };
    // Only a mono or stereo input feeding a stereo output is accepted.
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), true },         { Set::mono(), Set::stereo(), true },
        { Set::disabled(), Set::stereo(), false },      { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::stereo(), false }, { Set::stereo(), Set::create5point1(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST_F (ProcessorFixture, NewInstanceStartsOnInitWithAnEmptyHistory)
{
    // A new instance starts on the factory preset "Init", its only program.
    EXPECT_EQ (processor.presetName, "Init");
    EXPECT_EQ (processor.presetKey, "factory:Init");
    EXPECT_EQ (processor.getProgramName (0), "Init");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    ASSERT_TRUE (processor.presetValues.has_value());
    // The values remembered for the preset equal the parameters' current values, so a new instance
    // starts out matching its preset.
    EXPECT_EQ (*processor.presetValues, capturePresetValues (processor.parameters));
    EXPECT_TRUE (processor.history.undoSteps.empty());
    EXPECT_TRUE (processor.history.redoSteps.empty());
}
