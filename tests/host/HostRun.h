#pragma once

// One run of the test host (kivane-host) as the host tests start it: its arguments as a list,
// never through a shell, and its tab-separated report read back by keyword.

#include <juce_core/juce_core.h>

#include <vector>

namespace kivane::testing
{
/** What one run of the test host printed, with its exit code. */
struct HostRun
{
    int exitCode = -1;
    juce::String output; // standard output and standard error together

    /** The lines led by this keyword, split at the tabs, keyword dropped. */
    std::vector<juce::StringArray> linesOf (const juce::String& keyword) const
    {
        std::vector<juce::StringArray> found;

        for (const auto& line : juce::StringArray::fromLines (output))
        {
            auto fields = juce::StringArray::fromTokens (line, "\t", {});

            if (fields.size() > 0 && fields[0] == keyword)
            {
                fields.remove (0);
                found.push_back (fields);
            }
        }

        return found;
    }

    /** The first field after the keyword of the only line led by it. */
    juce::String valueOf (const juce::String& keyword) const
    {
        const auto lines = linesOf (keyword);
        return lines.size() == 1 && lines[0].size() > 0 ? lines[0][0]
                                                        : juce::String ("<no single line '" + keyword + "'>");
    }
};

/** Runs the test host with these arguments and waits for it (two minutes at most). */
inline HostRun runHost (const juce::StringArray& args)
{
    juce::StringArray command{ KIVANE_HOST_PROGRAM };
    command.addArray (args);

    HostRun run;
    juce::ChildProcess process;

    if (!process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;

    run.output = process.readAllProcessOutput();

    if (process.waitForProcessToFinish (120000))
        run.exitCode = static_cast<int> (process.getExitCode());

    return run;
}
} // namespace kivane::testing
