#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace kivane
{
/** The version of the running plug-in, as the update feed writes versions. */
inline const juce::String runningVersion{ JucePlugin_VersionString };

/** The update service: finds out whether a newer version is published, downloads its installer in
    the background, verifies it and, on the user's request, hands it over.

    One exists per module while an editor is open (sharedUpdater). Everything but run happens on the
    message thread; the fields below the lock are read and written only under it, progress without
    it. Every change of state reaches the message thread as a change message. */
class Updater : public juce::ChangeBroadcaster, public juce::Thread, public juce::AsyncUpdater
{
public:
    enum class State
    {
        Idle,        // nothing has run since the service was made
        Checking,    // a run is asking the feed
        UpToDate,    // the feed's version is not newer than the running one
        Downloading, // a newer installer is being fetched
        Ready,       // a verified installer waits in the updates folder
        Installed,   // the installer was handed over
        Failed       // errorText says why
    };

    /** The schedule's period, and the back-off after a failed download, in milliseconds. */
    static constexpr double checkIntervalMs = 86400000.0;
    /** How long the destructor waits for the worker, in milliseconds. */
    static constexpr int stopTimeoutMs = 20000;
    /** Connection time-out of every request, in milliseconds. */
    static constexpr int connectionTimeoutMs = 15000;
    /** Redirects followed by one request at most. */
    static constexpr int maxRedirects = 5;
    /** The longest feed or changelog answer read, in bytes. */
    static constexpr int maxTextBytes = 1024 * 1024;
    /** The longest "updates.json" read, in bytes; a longer one reads as defaults. */
    static constexpr int maxSettingsBytes = 64 * 1024;
    /** The largest installer the service downloads, in bytes. */
    static constexpr juce::int64 maxInstallerBytes = juce::int64 (512) * 1024 * 1024;
    /** The download's read buffer and the file's write buffer, in bytes. */
    static constexpr int readBufferBytes = 65536;
    static constexpr size_t writeBufferBytes = 16384;
    /** The longest version text accepted from the feed. */
    static constexpr int maxVersionLength = 32;
    /** The longest installer file name accepted from the feed, in characters. */
    static constexpr int maxFileNameLength = 128;
    /** The longest file name that the file system holds, in bytes of its UTF-8 form: the installer's
        name with partialSuffix added (the name it downloads under) must fit. */
    static constexpr int maxFileNameBytes = 255;
    /** How long the hand-over watches the opener that it starts, in milliseconds: one that exits
        with a status other than 0 within it did not start the hand-over. */
    static constexpr int handOverWatchMs = 3000;

    /** The environment variable that replaces the feed's built-in bases. */
    static constexpr const char* feedVariable = "KIVANE_UPDATE_FEED";
    /** The feed file of this platform, and the release notes beside it. */
    static constexpr const char* feedFileName = "latest-linux.json";
    static constexpr const char* changelogFileName = "changelog.json";
    /** The settings file in the updates folder. */
    static constexpr const char* settingsFileName = "updates.json";
    /** Added to the installer's extension while it downloads. */
    static constexpr const char* partialSuffix = ".part";

    /** Failure texts. The download's names the version offered: downloadFailedText (version). */
    static const juce::String feedFailedText;
    static const juce::String installFailedText;
    static juce::String downloadFailedText (const juce::String& version);

    Updater();
    ~Updater() override;

    /** Reads "updates.json" into automatic, lastCheck and latest (defaults for a missing or bad file). */
    void loadState();
    /** Writes "updates.json" from automatic, lastCheck and latest; a failure is not reported. Never
        called with the lock held. */
    void saveState();

    /** The schedule: starts a run when automatic checks are on, no update is ready or installed, and
        either the feed last reported a newer version or a day has passed since it last answered. */
    void startIfDue();
    /** A check on request: starts a run unless one runs or the update was installed. */
    void checkForUpdates();
    /** Hands over the ready installer, or checks when none is ready. */
    void installUpdate();

    // Readers for the message thread: each copies one field under the lock.
    State getState() const;
    juce::String getAvailableVersion() const;
    juce::String getErrorText() const;
    juce::String getChangelogText() const;
    juce::String getLatest() const;
    double getLastCheck() const;
    bool isAutomatic() const;
    juce::File getInstaller() const;
    float getProgress() const noexcept { return progress.load(); }

    /** Sets automatic under the lock (the caller saves with saveState). */
    void setAutomatic (bool shouldCheckAutomatically);

    /** Guards every field below except progress. */
    juce::CriticalSection lock;
    State state = State::Idle;
    juce::String availableVersion;
    juce::String errorText;
    juce::String changelogText;
    juce::String fileName;
    juce::String sha256;
    juce::String latest;
    juce::int64 size = 0;
    std::atomic<float> progress{ 0.0f };
    juce::File installer;
    bool automatic = true;
    double lastCheck = 0.0;
    /** The version whose download failed last, and when (ms since 1970); the schedule does not
        download it again within a day. Saved in "updates.json" while set. */
    juce::String failedVersion;
    double failedAt = 0.0;

    void run() override;
    void handleAsyncUpdate() override;

    /** Hands the verified installer over: on Windows it is started with "/S"; elsewhere its folder
        is shown in the file browser (the user runs it). True when that worked; on Linux the opener
        is watched for handOverWatchMs and counts as working unless it can't be started or exits with
        a status other than 0 within that time. Runs on the worker, never the message thread. */
    std::function<bool (const juce::File&)> handOver;

private:
    class Request;

    void start();
    void setState (State newState);
    void fail (const juce::String& text);
    void failDownload (const juce::String& version);
    void runCheck();
    void runInstall();
    bool downloadIsBackedOff (double now) const;
    juce::String fetchText (const juce::String& url, bool loopbackAllowed);

    /** Orders the writers of "updates.json". Taken before the lock, never while it is held. */
    std::mutex saveLock;
    std::atomic<bool> installRequested{ false };
    std::mutex liveLock;
    juce::WebInputStream* liveStream = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Updater)
};

/** The process-wide service: the live one, or a new one with its settings read from disk. */
std::shared_ptr<Updater> sharedUpdater();

/** The user's updates folder: application data, Tolvarin/Kivane/Updates. Not created here. */
juce::File updatesFolder();

/** The text of a GET (at most Updater::maxTextBytes), or an empty text. Only https addresses are
    fetched, or loopback http when the feed variable names a loopback http address. */
juce::String httpGetText (const juce::String& url);

/** -1, 0 or 1 for two version texts: each part before the first "-" compared as a number. */
int compareVersions (const juce::String& a, const juce::String& b);

/** True when the file is the expected installer: its length is size (when above 0) and its SHA-256
    digest, in lower-case hexadecimal, is sha256. */
bool verifyDownload (juce::int64 size, const juce::String& sha256, const juce::File& file);

/** The text of bytes from outside (an answer, a file): empty unless they are well-formed UTF-8. */
juce::String textFromUtf8 (const void* data, size_t size);

/** The deepest nesting of arrays and objects that parseBoundedJson reads. */
inline constexpr int maxJsonDepth = 64;

/** juce::JSON::parse of a text from outside, or a void var when its arrays and objects nest deeper
    than maxJsonDepth (JUCE's reader recurses once per level and has no limit of its own). */
juce::var parseBoundedJson (const juce::String& text);

/** The update feed's answer, read and checked. */
struct FeedAnswer
{
    /** Why an answer offers no installer to fetch. */
    enum class Problem
    {
        none,        // a version and an installer to fetch
        notJson,     // not a JSON object or array: the next feed base is asked
        noRelease,   // no acceptable version, or no file
        badInstaller // the version is acceptable, but the installer's name, digest or size is not
    };

    Problem problem = Problem::notJson;
    /** The version offered; set unless problem is notJson or noRelease. */
    juce::String version;
    /** Set only when problem is none: a plain installer name (isAcceptableInstallerName), its
        SHA-256 digest in 64 lower-case hexadecimal digits and its length, 1 to maxInstallerBytes. */
    juce::String file, sha256;
    juce::int64 size = 0;
};

/** Reads and checks the text of the feed's answer (Updater::feedFileName). Pure; any thread. */
FeedAnswer parseFeedAnswer (const juce::String& text);

/** True for a version text the feed may give: 1 to 32 characters of letters, digits, ".", "+", "-". */
bool isAcceptableVersion (const juce::String& version);

/** True for an installer name the feed may give: 1 to 128 printable characters (spaces included),
    short enough in UTF-8 to download under its partial name (Updater::maxFileNameBytes), without a
    path separator, "..", or a leading "." or "~", neither the settings file nor a partial
    download's name. */
bool isAcceptableInstallerName (const juce::String& name);

/** Where the update service may send a request: https to any host; http only to the loopback
    address, and only when loopbackAllowed. */
bool isAllowedFeedAddress (const juce::String& url, bool loopbackAllowed);
} // namespace kivane
