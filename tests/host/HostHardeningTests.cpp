// The VST3 module under the test host as a validator drives it: states saved and restored over
// random settings, and the module's process calls watched for allocations and locks.
#include "HostRun.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
using kivane::testing::runHost;

const juce::String bundle{ KIVANE_VST3_BUNDLE };

/** A folder of the test's own. */
struct Folder
{
    Folder() { (void) root.createDirectory(); }
    ~Folder() { root.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return root.getChildFile (name); }

    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("kivane-host-hardening-" + juce::Uuid().toString());
};

/** Random --set options: numbers typed with many digits for the continuous parameters, random
    choices and switches. */
juce::StringArray randomSettings (std::mt19937& rng)
{
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    const auto number = [&] (double low, double high) { return juce::String (low + (high - low) * unit (rng), 9); };
    const auto pan = [&] { return number (-100.0, 100.0); };

    return { "--set", "pan=" + pan(),
             "--set", "lowsPan=" + pan(),
             "--set", "method=" + juce::String (rng() % 3),
             "--set", "mode=" + juce::String (rng() % 2),
             "--set", "law=" + juce::String (rng() % 4),
             "--set", "xover=" + juce::String (rng() % 2),
             "--set", "xoverHz=" + number (20.0, 20000.0),
             "--set", "maxDelay=" + number (0.0, 2.0),
             "--set", "delayBand=" + juce::String (rng() % 3),
             "--set", "mono=" + juce::String (rng() % 2) };
}
} // namespace

TEST (HostHardening, AStateLoadedAndSavedAgainIsTheSame)
{
    const Folder folder;
    std::mt19937 rng (2026);

    for (int round = 0; round < 12; ++round)
    {
        const auto first = folder.file ("first.state"), second = folder.file ("second.state");
        juce::StringArray args{ "info", bundle };
        args.addArray (randomSettings (rng));
        args.addArray ({ "--state-out", first.getFullPathName() });

        const auto saved = runHost (args);
        ASSERT_EQ (saved.exitCode, 0) << saved.output;

        const auto restored = runHost (
            { "info", bundle, "--state-in", first.getFullPathName(), "--state-out", second.getFullPathName() });
        ASSERT_EQ (restored.exitCode, 0) << restored.output;

        juce::MemoryBlock firstBytes, secondBytes;
        ASSERT_TRUE (first.loadFileAsData (firstBytes));
        ASSERT_TRUE (second.loadFileAsData (secondBytes));
        ASSERT_TRUE (firstBytes == secondBytes) << "round " << round << "\n" << args.joinIntoString (" ");
    }
}

TEST (HostHardening, AHundredReloadsChangeNothing)
{
    std::mt19937 rng (7);

    for (int round = 0; round < 3; ++round)
    {
        juce::StringArray args{ "info", bundle };
        args.addArray (randomSettings (rng));
        args.addArray ({ "--reload", "100" });

        const auto run = runHost (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto lines = run.linesOf ("reload");
        ASSERT_EQ (lines.size(), 1u) << run.output;
        EXPECT_EQ (lines[0].joinIntoString (" "), "100 0") << args.joinIntoString (" ");
    }
}

TEST (HostHardening, ProcessCallsNeitherAllocateNorFree)
{
    const Folder folder;

    struct Case
    {
        const char* rate;
        const char* block;
        bool varyBlocks, automate;
    };

    const Case cases[] = { { "48000", "512", false, false },
                           { "44100", "64", false, true },
                           { "96000", "1024", true, true },
                           { "22050", "1", false, false },
                           { "192000", "4096", true, false } };

    for (const auto& c : cases)
    {
        const auto what = juce::String (c.rate) + " Hz, blocks of " + c.block + (c.varyBlocks ? " (varying)" : "")
                          + (c.automate ? ", automated" : "");
        SCOPED_TRACE (what);

        juce::StringArray args{ "render", bundle, "--demo",  "--out", folder.file ("out.wav").getFullPathName(),
                                "--rate", c.rate, "--block", c.block, "--realtime-check" };

        if (c.varyBlocks)
            args.add ("--vary-blocks");

        if (c.automate)
            args.add ("--automate");

        const auto run = runHost (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto realtime = run.linesOf ("realtime");
        ASSERT_EQ (realtime.size(), 1u) << run.output;
        const auto& counts = realtime[0];
        ASSERT_EQ (counts.size(), 7);

        EXPECT_EQ (counts[1], "0") << "allocations";
        EXPECT_EQ (counts[3], "0") << "frees";

        // JUCE's VST3 wrapper holds the processor's callback lock around each call (as all of its
        // wrappers do); any other lock is one too many. Host automation also reaches JUCE's
        // parameter listeners, which lock.
        const auto calls = run.linesOf ("blocks").at (0)[0];

        // The lock is also what shows that the module's own calls are the ones watched.
        if (!c.automate)
        {
            EXPECT_EQ (counts[5], calls) << "locks";
        }
    }
}
