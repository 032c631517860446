// The module against what hosts may hand it: random settings saved and restored, values between
// the steps of a stepped parameter, and texts that are not UTF-8.
#include "ClapTestHost.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace kivane::clap::test
{
namespace
{
    // Turns a null factory into an exception, so each test stops at its first use of the factory
    // instead of dereferencing null.
    const clap_plugin_factory& kivaneFactory()
    {
        const auto* f = ClapModule::kivane().factory();

        if (f == nullptr)
            throw std::runtime_error ("no plug-in factory");

        return *f;
    }

    clap_param_info infoOf (const Instance& p, uint32_t index)
    {
        clap_param_info info{};
        // A failed get_info is recorded as a test failure, but the zeroed info is still returned,
        // so callers go on with id 0, an empty name and a range of 0 to 0.
        EXPECT_TRUE (p.params().get_info (p.get(), index, &info));
        return info;
    }

    /** Any value a host may send: whole numbers for stepped parameters, anything in range else. */
    void randomise (const Instance& p, std::mt19937& rng)
    {
        InputEvents in;

        for (uint32_t i = 0; i < p.params().count (p.get()); ++i)
        {
            const auto info = infoOf (p, i);
            const auto span = info.max_value - info.min_value;
            const auto unit = std::uniform_real_distribution<double> (0.0, 1.0) (rng);
            // A stepped value is a step index counted from 0: floor(unit * (span + 1)) gives each
            // of the span + 1 steps an equal share of the unit range, e.g. span 2 and unit 0.7
            // give floor(2.1) = 2. A continuous value lies anywhere from min to max.
            const auto value = (info.flags & CLAP_PARAM_IS_STEPPED) != 0 ? std::floor (unit * (span + 1.0))
                                                                         : info.min_value + unit * span;
            // std::min clamps any value that rounding pushes past max_value.
            in.addValue (0, info.id, std::min (value, info.max_value));
        }

        // All values go in as one flush, with no audio processed.
        p.flush (in);
    }

    clap_id idNamed (const Instance& p, const char* name)
    {
        // Matches the display name exactly, case included; the first match wins.
        for (uint32_t i = 0; i < p.params().count (p.get()); ++i)
            if (const auto info = infoOf (p, i); std::strcmp (info.name, name) == 0)
                return info.id;

        throw std::runtime_error ("no such parameter");
    }
} // namespace

TEST (ClapHardening, AStateLoadedAndSavedAgainIsTheSame)
{
    // A fixed seed keeps the 60 random states the same on every run, so a failing round can be
    // reproduced from its number.
    std::mt19937 rng (4242);
    TestHost host;

    for (int round = 0; round < 60; ++round)
    {
        Instance a (kivaneFactory(), host);
        randomise (a, rng);
        const auto first = a.save();

        Instance b (kivaneFactory(), host);
        ASSERT_TRUE (b.load (first));
        // The fresh instance must re-save byte for byte what it loaded; its own defaults must
        // leave no trace.
        ASSERT_EQ (b.save(), first) << "round " << round;

        // The restored values are the source's, up to the last bit of a float.
        const auto restored = b.allValues(), source = a.allValues();

        for (size_t i = 0; i < source.size(); ++i)
            EXPECT_NEAR (restored[i], source[i], 1.0e-6) << "round " << round << " parameter " << i;
    }
}

TEST (ClapHardening, AHundredCyclesChangeNothing)
{
    std::mt19937 rng (17);
    TestHost host;
    Instance a (kivaneFactory(), host), b (kivaneFactory(), host);
    randomise (a, rng);
    const auto first = a.save();
    auto state = first;

    for (int cycle = 0; cycle < 100; ++cycle)
    {
        // Even cycles load into b, odd ones into a, so the state hops between the two instances.
        // Each hop must give back the first bytes exactly, so a drift cannot build up over the
        // hundred cycles.
        const auto& into = cycle % 2 == 0 ? b : a;
        ASSERT_TRUE (into.load (state));
        state = into.save();
        ASSERT_EQ (state, first) << "cycle " << cycle;
    }
}

TEST (ClapHardening, SteppedValuesBetweenStepsAreTruncated)
{
    TestHost host;
    Instance p (kivaneFactory(), host);
    const auto method = idNamed (p, "Method");

    struct Case
    {
        double sent;
        double read;
        const char* text;
    };

    // Values between steps go down to the lower step, in the text and in the value read back: 0.7
    // reads 0 ("Volume") and 1.999 reads 1 ("Both").
    const Case cases[] = { { 0.7, 0.0, "Volume" }, { 1.0, 1.0, "Both" },  { 1.7, 1.0, "Both" },
                           { 1.999, 1.0, "Both" }, { 2.0, 2.0, "Delay" }, { 2.5, 2.0, "Delay" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sent);
        char text[64]{};
        ASSERT_TRUE (p.params().value_to_text (p.get(), method, c.sent, text, sizeof (text)));
        EXPECT_STREQ (text, c.text);

        InputEvents in;
        in.addValue (0, method, c.sent);
        p.flush (in);
        EXPECT_EQ (p.value (method), c.read);
    }
}

TEST (ClapHardening, TextThatIsNotUtf8IsRefused)
{
    TestHost host;
    Instance p (kivaneFactory(), host);
    const auto pan = idNamed (p, "Pan");

    // Cut short, 0xff and 0xc3 alone, overlong, a surrogate, above U+10FFFF, a stray continuation.
    const char* const refused[] = { "L 4\xe2\x80",
                                    "\xff",
                                    "\xc3",
                                    "R\xc3 40",
                                    "\xc0\xaf",
                                    "\xed\xa0\x80",
                                    "\xf4\x90\x80\x80",
                                    "\x80"
                                    "40" };

    for (size_t i = 0; i < std::size (refused); ++i)
    {
        double value = -1.0;
        // A refusal must leave the output as it was: value stays at -1.0.
        EXPECT_FALSE (p.params().text_to_value (p.get(), pan, refused[i], &value)) << "text " << i;
        EXPECT_EQ (value, -1.0);
    }

    double value = -1.0;
    EXPECT_FALSE (p.params().text_to_value (p.get(), pan, nullptr, &value));

    ASSERT_TRUE (p.params().text_to_value (p.get(), pan, "L 40", &value));
    // Pan's centre is 0.5 and each percent is 0.005, so "L 40" gives 0.5 - 0.2 = 0.3 and "R 25"
    // gives 0.5 + 0.125 = 0.625.
    EXPECT_NEAR (value, 0.3, 1.0e-6);
    // The literal is split after \xa0 because a hex escape takes every hex digit that follows it,
    // and "\xa025" would be read as one escape.
    ASSERT_TRUE (p.params().text_to_value (p.get(), pan,
                                           "R\xc2\xa0"
                                           "25",
                                           &value))
        << "a no-break space is UTF-8";
    EXPECT_NEAR (value, 0.625, 1.0e-6);
}
TEST (ClapHardening, AStateThatIsNotUtf8IsRefused)
{
    TestHost host;
    Instance p (kivaneFactory(), host);
    const auto before = p.save();

    for (const std::string bad : { "\xe2\x80", "\xff", "\xc3" })
    {
        // A well-formed XML session whose notes attribute holds an invalid UTF-8 sequence between
        // "a" and "b".
        const auto text =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <KIVANE><Session notes=\"a" + bad + "b\"/></KIVANE>";
        std::vector<char> block;

        // The header is a fixed 32-bit word and then the text's length, each written low byte
        // first: a length of 100 gives 0x64, 0, 0, 0.
        for (const auto word : { 0x21324356u, static_cast<uint32_t> (text.size()) })
            for (int k = 0; k < 4; ++k)
                block.push_back (static_cast<char> ((word >> (8 * k)) & 0xffu));

        block.insert (block.end(), text.begin(), text.end());
        // A trailing zero byte ends the text after the header.
        block.push_back (0);

        EXPECT_FALSE (p.load (block));
        // A refused state must leave the instance's own state untouched.
        EXPECT_EQ (p.save(), before);
    }
}

TEST (ClapHardening, FuzzFindingsStayFixed)
{
    // Each input once made the CLAP state fuzz target fail (its first two bytes steer the
    // fuzzer's stream; the rest is the state): what loads saves into a state that loads and
    // saves again byte for byte.
    const auto folder = std::filesystem::path (KIVANE_FUZZ_REGRESSIONS) / "fuzz_clap_state";
    TestHost host;
    Instance first (kivaneFactory(), host), second (kivaneFactory(), host);

    for (const auto& entry : std::filesystem::directory_iterator (folder))
    {
        const auto name = entry.path().filename().string();
        std::ifstream file (entry.path(), std::ios::binary);
        const std::vector<char> input ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
        // More than two bytes are needed, so that at least one byte of state follows the two
        // steering bytes.
        ASSERT_GT (input.size(), 2u) << name;

        (void) first.load (std::vector<char> (input.begin() + 2, input.end()), 7);
        const auto state = first.save();
        ASSERT_TRUE (second.load (state));
        EXPECT_EQ (second.save(), state) << name;
    }
}
} // namespace kivane::clap::test
