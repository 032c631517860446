// The update service's settings file with any content: what it reads is sane, and what it saves
// from that reads back as the same.
#include "FuzzSupport.h"

#include "panels/Updater.h"

#include <cmath>
#include <cstdlib>

using namespace kivane;

namespace
{
struct Settings
{
    bool automatic;
    double lastCheck;
    juce::String latest, failedVersion;
    double failedAt;

    bool operator== (const Settings& other) const
    {
        return automatic == other.automatic && lastCheck == other.lastCheck && latest == other.latest
               && failedVersion == other.failedVersion && failedAt == other.failedAt;
    }
};

Settings read (Updater& updater)
{
    updater.loadState();
    const juce::ScopedLock sl (updater.lock);
    return { updater.automatic, updater.lastCheck, updater.latest, updater.failedVersion, updater.failedAt };
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::startJuce();

    // The settings go to a folder of the run's own, whatever the environment names: a run never
    // touches a user's settings.
    static const auto config = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                   .getNonexistentChildFile ("kivane-fuzz-config", {}, false);
    (void) config.createDirectory();
    setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
    std::atexit ([] { (void) config.deleteRecursively(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static auto* updater = new Updater();
    static const auto file = []
    {
        const auto folder = updatesFolder();
        (void) folder.createDirectory();
        return folder.getChildFile (Updater::settingsFileName);
    }();

    if (!file.replaceWithData (data, size))
        return 0;

    const auto first = read (*updater);
    fuzz::require (std::isfinite (first.lastCheck) && std::isfinite (first.failedAt));
    fuzz::require (first.latest.isEmpty() || isAcceptableVersion (first.latest));
    fuzz::require (first.failedVersion.isEmpty() || isAcceptableVersion (first.failedVersion));
    fuzz::require (first.failedVersion.isNotEmpty() || first.failedAt == 0.0);

    updater->saveState();
    fuzz::require (read (*updater) == first);
    return 0;
}
