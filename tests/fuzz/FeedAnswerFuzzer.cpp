// The update feed's answer with any bytes as the served file: an answer that offers an installer
// holds only what the service may fetch and write.
#include "FuzzSupport.h"

#include "panels/Updater.h"

using namespace kivane;

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::startJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("updates");

    const auto answer = parseFeedAnswer (textFromUtf8 (data, size));

    using Problem = FeedAnswer::Problem;

    // Only these two problems leave the version empty; an answer with any other problem still
    // holds a version that must be acceptable and within the length limit.
    if (answer.problem == Problem::notJson || answer.problem == Problem::noRelease)
    {
        fuzz::require (answer.version.isEmpty());
    }
    else
    {
        fuzz::require (isAcceptableVersion (answer.version) && answer.version.length() <= Updater::maxVersionLength);
        (void) compareVersions (answer.version, runningVersion);
    }

    // An answer with any problem carries no installer. The checks after this return hold only for
    // a full answer.
    if (answer.problem != Problem::none)
    {
        fuzz::require (answer.file.isEmpty() && answer.sha256.isEmpty() && answer.size == 0);
        return 0;
    }

    fuzz::require (isAcceptableInstallerName (answer.file));
    // A name that createLegalFileName leaves as it is, and whose child file sits directly in the
    // folder, cannot reach outside the updates folder.
    fuzz::require (answer.file == juce::File::createLegalFileName (answer.file));
    fuzz::require (folder.getChildFile (answer.file).getParentDirectory() == folder);
    fuzz::require (answer.file != "." && answer.file != "..");
    // 64 lowercase hex digits are the 32 bytes of a SHA-256 digest.
    fuzz::require (answer.sha256.length() == 64 && answer.sha256.containsOnly ("0123456789abcdef"));
    fuzz::require (answer.size > 0 && answer.size <= Updater::maxInstallerBytes);
    return 0;
}
