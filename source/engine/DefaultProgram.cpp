#include "DefaultProgram.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace kivane
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
    /** Programs started for the user, kept until they end so that they are reaped. The list goes
        when JUCE shuts down, while the framework's leak checks still count its objects. */
    class StartedPrograms : private juce::DeletedAtShutdown
    {
    public:
        ~StartedPrograms() override { clearSingletonInstance(); }

        std::vector<std::unique_ptr<juce::ChildProcess>> programs;

        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (StartedPrograms)
    };

    JUCE_IMPLEMENT_SINGLETON (StartedPrograms)
} // namespace
#endif

bool openWithDefaultProgram (const juce::String& pathOrUrl)
{
#if JUCE_LINUX || JUCE_BSD
    auto& programs = StartedPrograms::getInstance()->programs;
    programs.erase (std::remove_if (programs.begin(), programs.end(), [] (auto& p) { return !p->isRunning(); }),
                    programs.end());

    auto process = std::make_unique<juce::ChildProcess>();

    // No output is read, so none is piped: the program writes to /dev/null.
    if (!process->start (juce::StringArray{ "xdg-open", pathOrUrl }, 0))
        return false;

    programs.push_back (std::move (process));
    return true;
#else
    if (juce::File::isAbsolutePath (pathOrUrl))
        return juce::File (pathOrUrl).startAsProcess();

    return juce::URL (pathOrUrl).launchInDefaultBrowser();
#endif
}
} // namespace kivane
