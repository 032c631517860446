#include "Updater.h"

#include "UpdatesLock.h"
#include "engine/DefaultProgram.h"
#include "engine/Utf8.h"

#include <juce_cryptography/juce_cryptography.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstring>

namespace kivane
{
namespace
{
    // The feed's two built-in hosts (build settings); each base adds "/updates/" and the major version.
    const char* const builtInFeedHosts[] = { KIVANE_UPDATE_FEED_URL, KIVANE_UPDATE_FEED_FALLBACK_URL };

    constexpr int textReadChunk = 8192;

    double nowMs() { return static_cast<double> (juce::Time::currentTimeMillis()); }

    struct Address
    {
        juce::String scheme, host;
        bool valid = false;
    };

    // The scheme and host of an absolute address; invalid when it has no host, carries user
    // information, or holds white space or control characters.
    Address parseAddress (const juce::String& url)
    {
        Address address;

        for (auto c : url)
            if (c <= ' ' || c == 0x7f)
                return address;

        const auto schemeEnd = url.indexOf ("://");

        if (schemeEnd <= 0)
            return address;

        address.scheme = url.substring (0, schemeEnd).toLowerCase();
        auto rest = url.substring (schemeEnd + 3);
        const auto authorityEnd = rest.indexOfAnyOf ("/?#");
        const auto authority = authorityEnd < 0 ? rest : rest.substring (0, authorityEnd);

        if (authority.containsChar ('@'))
            return address;

        if (authority.startsWithChar ('['))
            address.host = authority.upToFirstOccurrenceOf ("]", true, false);
        else
            address.host = authority.upToFirstOccurrenceOf (":", false, false);

        address.host = address.host.toLowerCase();
        address.valid = address.host.isNotEmpty();
        return address;
    }

    bool isLoopbackHttp (const juce::String& url)
    {
        const auto address = parseAddress (url);
        return address.valid && address.scheme == "http"
               && (address.host == "127.0.0.1" || address.host == "localhost" || address.host == "[::1]");
    }

    // The feed bases in the order they are tried, and whether loopback http is allowed for their
    // requests (only when the feed variable names a loopback http address).
    std::vector<juce::String> feedBases (bool& loopbackAllowed)
    {
        loopbackAllowed = false;
        auto custom = juce::SystemStats::getEnvironmentVariable (Updater::feedVariable, {});

        if (custom.isNotEmpty())
        {
            if (!custom.endsWithChar ('/'))
                custom << '/';

            loopbackAllowed = isLoopbackHttp (custom);
            return isAllowedFeedAddress (custom, loopbackAllowed) ? std::vector<juce::String>{ custom }
                                                                  : std::vector<juce::String>{};
        }

        const auto major = runningVersion.upToFirstOccurrenceOf (".", false, false);
        std::vector<juce::String> bases;

        for (const auto* host : builtInFeedHosts)
        {
            auto base = juce::String (host).trimCharactersAtEnd ("/") + "/updates/" + major + "/";

            if (isAllowedFeedAddress (base, false))
                bases.push_back (base);
        }

        return bases;
    }

    // The address a redirect leads to, resolved against the address that answered.
    juce::String resolveLocation (const juce::String& from, const juce::String& location)
    {
        if (location.containsIgnoreCase ("://"))
            return location;

        const auto schemeEnd = from.indexOf ("://");
        const auto scheme = from.substring (0, schemeEnd);

        if (location.startsWith ("//"))
            return scheme + ":" + location;

        const auto rest = from.substring (schemeEnd + 3);
        const auto pathStart = rest.indexOfAnyOf ("/?#");
        const auto origin = scheme + "://" + (pathStart < 0 ? rest : rest.substring (0, pathStart));

        if (location.startsWithChar ('/'))
            return origin + location;

        auto path = pathStart < 0 ? juce::String ("/") : rest.substring (pathStart);
        path = path.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);
        return origin + path.upToLastOccurrenceOf ("/", true, false) + location;
    }

    bool isRedirect (int status)
    {
        return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    }

    // Reads a whole answer of at most maxBytes; empty when it is longer, fails, or is given up.
    juce::String readLimitedText (juce::InputStream& in, int maxBytes, const std::function<bool()>& shouldStop)
    {
        if (in.getTotalLength() > maxBytes)
            return {};

        juce::MemoryOutputStream text;
        juce::HeapBlock<char> buffer (textReadChunk);

        for (;;)
        {
            if (shouldStop())
                return {};

            const auto n = in.read (buffer.get(), textReadChunk);

            if (n < 0)
                return {};

            if (n == 0)
                break;

            if (static_cast<juce::int64> (text.getDataSize()) + n > maxBytes)
                return {};

            text.write (buffer.get(), static_cast<size_t> (n));
        }

        return textFromUtf8 (text.getData(), text.getDataSize());
    }

    // The number at the start of a version part, read the way atoi reads it (white space, a sign,
    // digits), saturating at the limits of int instead of overflowing.
    int versionPartValue (const juce::String& part)
    {
        auto p = part.getCharPointer();

        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
            ++p;

        const bool negative = *p == '-';

        if (*p == '-' || *p == '+')
            ++p;

        constexpr juce::int64 limit = static_cast<juce::int64> (INT_MAX) + 1;
        juce::int64 value = 0;

        for (; *p >= '0' && *p <= '9'; ++p)
            value = juce::jmin (limit, value * 10 + static_cast<juce::int64> (*p - '0'));

        if (negative)
            return static_cast<int> (-value);

        return static_cast<int> (juce::jmin (value, static_cast<juce::int64> (INT_MAX)));
    }

    bool isHexDigest (const juce::String& text)
    {
        return text.length() == 64 && text.containsOnly ("0123456789abcdef");
    }

    // The installer's length as the feed gives it: a whole number, or a number with a fraction
    // (cut off); 0 for anything else or a number outside what a length can be.
    juce::int64 readSize (const juce::var& value)
    {
        if (value.isInt() || value.isInt64())
            return static_cast<juce::int64> (value);

        if (!value.isDouble())
            return 0;

        const auto length = static_cast<double> (value);
        return length >= 1.0 && length <= static_cast<double> (Updater::maxInstallerBytes)
                   ? static_cast<juce::int64> (length)
                   : juce::int64 (0);
    }

    // The settings file's object; void when it is missing, longer than the cap, or not an object.
    juce::var readJsonObject (const juce::File& file)
    {
        if (!file.existsAsFile())
            return {};

        juce::FileInputStream in (file);

        if (!in.openedOk() || in.getTotalLength() > Updater::maxSettingsBytes)
            return {};

        // One byte past the cap tells a file that grew since its length was read.
        juce::MemoryBlock bytes;

        if (in.readIntoMemoryBlock (bytes, Updater::maxSettingsBytes + 1)
            > static_cast<size_t> (Updater::maxSettingsBytes))
            return {};

        const auto parsed = parseBoundedJson (textFromUtf8 (bytes.getData(), bytes.getSize()));
        return parsed.getDynamicObject() != nullptr ? parsed : juce::var();
    }

    // Times are whole milliseconds since 1970. Beyond this (some 30000 years away) a time is not
    // one any clock gave, and the settings file's numbers would no longer hold it exactly.
    constexpr double latestTimeMs = 1.0e15;

    // A time read from the settings file: whole milliseconds, so that it saves and reads back as
    // itself; 0 for anything else.
    double readTime (const juce::var& value)
    {
        if (!(value.isDouble() || value.isInt() || value.isInt64()))
            return 0.0;

        const auto t = std::round (static_cast<double> (value));
        return std::isfinite (t) && std::abs (t) <= latestTimeMs ? t : 0.0;
    }

    // shouldStop gives up waiting for the opener (the service is being destroyed).
    bool showInFolder (const juce::File& installer, const std::function<bool()>& shouldStop)
    {
#if JUCE_WINDOWS
        juce::ignoreUnused (shouldStop);
        return installer.startAsProcess ("/S");
#elif JUCE_LINUX || JUCE_BSD
        // The installer's folder in the file browser; the user runs the installer from there. An
        // opener that finds no file browser says so by its exit status, which is awaited here, on
        // the worker.
        return openWithDefaultProgramAndWatch (installer.getParentDirectory().getFullPathName(),
                                               Updater::handOverWatchMs, shouldStop);
#else
        juce::ignoreUnused (shouldStop);
        installer.revealToUser();
        return true;
#endif
    }

    std::weak_ptr<Updater> liveUpdater;
    juce::SpinLock liveUpdaterLock;
} // namespace

//==============================================================================
// A GET on the worker, published while it lives so that the destructor can cancel a blocking read.
class Updater::Request
{
public:
    Request (Updater& o) : owner (o) {}

    ~Request() { close(); }

    // Opens the address, following redirects to allowed addresses; true when the answer is 200.
    bool open (juce::String url, bool loopbackAllowed)
    {
        for (int redirects = 0; redirects <= maxRedirects; ++redirects)
        {
            if (!isAllowedFeedAddress (url, loopbackAllowed) || owner.threadShouldExit())
                return false;

            close();
            stream = std::make_unique<juce::WebInputStream> (juce::URL (url), false);
            stream->withConnectionTimeout (connectionTimeoutMs).withNumRedirectsToFollow (0);

            {
                const std::lock_guard<std::mutex> guard (owner.liveLock);
                owner.liveStream = stream.get();

                if (owner.threadShouldExit())
                    stream->cancel();
            }

            if (!stream->connect (nullptr))
                return false;

            const auto status = stream->getStatusCode();

            if (status == 200)
                return true;

            if (!isRedirect (status))
                return false;

            const auto location = stream->getResponseHeaders()["Location"].trim();

            if (location.isEmpty() || location.containsChar (','))
                return false;

            url = resolveLocation (url, location);
        }

        return false;
    }

    juce::WebInputStream& getStream() { return *stream; }

    void close()
    {
        if (stream == nullptr)
            return;

        {
            const std::lock_guard<std::mutex> guard (owner.liveLock);
            owner.liveStream = nullptr;
        }

        stream.reset();
    }

private:
    Updater& owner;
    std::unique_ptr<juce::WebInputStream> stream;
};

//==============================================================================
const juce::String Updater::feedFailedText{ "The update service didn't answer. Kivane will try again tomorrow." };
const juce::String Updater::installFailedText{ "The installer didn't start." };

juce::String Updater::downloadFailedText (const juce::String& version)
{
    return "The download of " + version + " didn't arrive whole. Kivane will try again tomorrow.";
}

Updater::Updater() :
    juce::Thread ("Kivane updates"),
    handOver ([this] (const juce::File& file) { return showInFolder (file, [this] { return threadShouldExit(); }); })
{
}

Updater::~Updater()
{
    // A request may sit in a blocking read: cancel it first, so that the worker ends at once.
    signalThreadShouldExit();

    {
        const std::lock_guard<std::mutex> guard (liveLock);

        if (liveStream != nullptr)
            liveStream->cancel();
    }

    stopThread (stopTimeoutMs);
    cancelPendingUpdate();
}

//==============================================================================
void Updater::loadState()
{
    const auto json = readJsonObject (updatesFolder().getChildFile (settingsFileName));
    auto* object = json.getDynamicObject();

    const juce::ScopedLock sl (lock);
    automatic = true;
    lastCheck = 0.0;
    latest = {};
    failedVersion = {};
    failedAt = 0.0;

    if (object == nullptr)
        return;

    if (const auto& value = object->getProperty ("automatic"); value.isBool())
        automatic = static_cast<bool> (value);

    lastCheck = readTime (object->getProperty ("lastCheck"));

    if (const auto& value = object->getProperty ("latest"); value.isString() && isAcceptableVersion (value.toString()))
        latest = value.toString();

    if (const auto& value = object->getProperty ("failedVersion");
        value.isString() && isAcceptableVersion (value.toString()))
    {
        failedVersion = value.toString();
        failedAt = readTime (object->getProperty ("failedAt"));
    }
}

void Updater::saveState()
{
    // One writer at a time, from building the text to writing it: a text built from older fields
    // can't land after one built from newer fields (the worker's save against the switch's).
    const std::lock_guard<std::mutex> writing (saveLock);

    auto* object = new juce::DynamicObject();
    const juce::var json (object);

    {
        const juce::ScopedLock sl (lock);
        object->setProperty ("automatic", automatic);
        object->setProperty ("lastCheck", lastCheck);
        object->setProperty ("latest", latest);

        if (failedVersion.isNotEmpty())
        {
            object->setProperty ("failedVersion", failedVersion);
            object->setProperty ("failedAt", failedAt);
        }
    }

    const auto folder = updatesFolder();
    (void) folder.createDirectory();
    (void) folder.getChildFile (settingsFileName).replaceWithText (juce::JSON::toString (json, false, 15));
}

//==============================================================================
bool Updater::downloadIsBackedOff (double now) const
{
    return failedVersion.isNotEmpty() && failedVersion == latest && now >= failedAt && now - failedAt < checkIntervalMs;
}

void Updater::startIfDue()
{
    if (isThreadRunning())
        return;

    bool due = false;

    {
        const juce::ScopedLock sl (lock);

        if (!automatic || state == State::Ready || state == State::Installed)
            return;

        const auto now = nowMs();

        if (latest.isNotEmpty() && compareVersions (latest, runningVersion) > 0 && !downloadIsBackedOff (now))
            due = true;
        else
            due = now - lastCheck >= checkIntervalMs;
    }

    if (due)
        start();
}

void Updater::checkForUpdates()
{
    if (isThreadRunning() || getState() == State::Installed)
        return;

    start();
}

void Updater::installUpdate()
{
    if (getState() != State::Ready)
    {
        checkForUpdates();
        return;
    }

    if (isThreadRunning())
        return;

    // The installer is verified again and handed over on the worker: hashing a large file must not
    // hold up the message thread.
    installRequested = true;

    if (!startThread (juce::Thread::Priority::low))
    {
        installRequested = false;
        fail (installFailedText);
    }
}

void Updater::start()
{
    setState (State::Checking);

    if (!startThread (juce::Thread::Priority::low))
        fail (feedFailedText);
}

//==============================================================================
Updater::State Updater::getState() const
{
    const juce::ScopedLock sl (lock);
    return state;
}

juce::String Updater::getAvailableVersion() const
{
    const juce::ScopedLock sl (lock);
    return availableVersion;
}

juce::String Updater::getErrorText() const
{
    const juce::ScopedLock sl (lock);
    return errorText;
}

juce::String Updater::getChangelogText() const
{
    const juce::ScopedLock sl (lock);
    return changelogText;
}

juce::String Updater::getLatest() const
{
    const juce::ScopedLock sl (lock);
    return latest;
}

double Updater::getLastCheck() const
{
    const juce::ScopedLock sl (lock);
    return lastCheck;
}

bool Updater::isAutomatic() const
{
    const juce::ScopedLock sl (lock);
    return automatic;
}

juce::File Updater::getInstaller() const
{
    const juce::ScopedLock sl (lock);
    return installer;
}

void Updater::setAutomatic (bool shouldCheckAutomatically)
{
    const juce::ScopedLock sl (lock);
    automatic = shouldCheckAutomatically;
}

void Updater::setState (State newState)
{
    {
        const juce::ScopedLock sl (lock);
        state = newState;
    }

    triggerAsyncUpdate();
}

void Updater::fail (const juce::String& text)
{
    {
        const juce::ScopedLock sl (lock);
        state = State::Failed;
        errorText = text;
    }

    triggerAsyncUpdate();
}

void Updater::failDownload (const juce::String& version)
{
    {
        const juce::ScopedLock sl (lock);
        failedVersion = version;
        failedAt = nowMs();
    }

    saveState();
    fail (downloadFailedText (version));
}

void Updater::handleAsyncUpdate() { sendChangeMessage(); }

//==============================================================================
juce::String Updater::fetchText (const juce::String& url, bool loopbackAllowed)
{
    Request request (*this);

    if (!request.open (url, loopbackAllowed))
        return {};

    return readLimitedText (request.getStream(), maxTextBytes, [this] { return threadShouldExit(); });
}

void Updater::run()
{
    if (installRequested.exchange (false))
        runInstall();
    else
        runCheck();
}

void Updater::runInstall()
{
    UpdatesLock folderLock (updatesFolder().getSiblingFile ("updates.lock"));

    if (!folderLock.acquire ([this] { return threadShouldExit(); }) && threadShouldExit())
        return;

    juce::File file;
    juce::int64 expectedSize = 0;
    juce::String expectedSha;

    {
        const juce::ScopedLock sl (lock);

        if (state != State::Ready)
            return;

        file = installer;
        expectedSize = size;
        expectedSha = sha256;
    }

    // The file may have changed since it was verified: it is handed over only as it was downloaded.
    const auto started = verifyDownload (expectedSize, expectedSha, file) && handOver != nullptr && handOver (file);

    if (threadShouldExit())
        return;

    if (started)
        setState (State::Installed);
    else
        fail (installFailedText);
}

void Updater::runCheck()
{
    setState (State::Checking);

    const auto folder = updatesFolder();
    UpdatesLock folderLock (folder.getSiblingFile ("updates.lock"));

    if (!folderLock.acquire ([this] { return threadShouldExit(); }) && threadShouldExit())
        return;

    // The feed: the first base whose answer is a JSON object (or an array, which then fails).
    bool loopbackAllowed = false;
    juce::String base;
    FeedAnswer answer;

    for (const auto& candidate : feedBases (loopbackAllowed))
    {
        answer = parseFeedAnswer (fetchText (candidate + feedFileName, loopbackAllowed));

        if (threadShouldExit())
            return;

        base = candidate;

        if (answer.problem != FeedAnswer::Problem::notJson)
            break;
    }

    if (answer.problem == FeedAnswer::Problem::notJson || answer.problem == FeedAnswer::Problem::noRelease)
    {
        fail (feedFailedText);
        return;
    }

    const auto version = answer.version;

    {
        const juce::ScopedLock sl (lock);
        lastCheck = nowMs();
        latest = version;
    }

    saveState();

    if (compareVersions (version, runningVersion) <= 0)
    {
        setState (State::UpToDate);
        return;
    }

    const auto changelog = fetchText (base + changelogFileName, loopbackAllowed);

    if (threadShouldExit())
        return;

    const auto name = answer.file;
    const auto sha = answer.sha256;
    const auto expectedSize = answer.size;

    {
        const juce::ScopedLock sl (lock);
        availableVersion = version;

        if (const auto notes = parseBoundedJson (changelog); notes["versions"].isArray())
            changelogText = changelog;

        fileName = name;
        sha256 = sha;
        size = expectedSize;
    }

    // What the feed names is written only as a plain file in the updates folder, and only with a
    // length and a digest to hold it to; otherwise nothing is fetched.
    const auto target = folder.getChildFile (name);

    if (answer.problem != FeedAnswer::Problem::none || target.getParentDirectory() != folder)
    {
        failDownload (version);
        return;
    }

    (void) folder.createDirectory();
    progress = 0.0f;

    juce::String hadFailed;
    const auto ready = [&]
    {
        {
            const juce::ScopedLock sl (lock);
            installer = target;
            state = State::Ready;
            std::swap (hadFailed, failedVersion);
        }

        if (hadFailed.isNotEmpty())
            saveState();

        triggerAsyncUpdate();
    };

    if (verifyDownload (expectedSize, sha, target))
    {
        ready();
        return;
    }

    setState (State::Downloading);

    for (const auto& child : folder.findChildFiles (juce::File::findFiles, false, "*"))
        if (child.getFileName() != settingsFileName)
            (void) child.deleteFile();

    const auto temp = folder.getChildFile (name + partialSuffix);
    const auto url = base + juce::URL::addEscapeChars (name, false);

    Request request (*this);

    if (!request.open (url, loopbackAllowed))
    {
        (void) temp.deleteFile();

        if (!threadShouldExit())
            failDownload (version);

        return;
    }

    (void) temp.deleteFile();
    bool received = true;

    {
        auto& in = request.getStream();
        juce::FileOutputStream out (temp, writeBufferBytes);
        juce::HeapBlock<char> buffer (readBufferBytes);
        juce::int64 count = 0;

        for (;;)
        {
            if (!out.openedOk() || out.getStatus().failed())
            {
                received = false;
                break;
            }

            if (in.isExhausted() || threadShouldExit())
                break;

            const auto n = in.read (buffer.get(), readBufferBytes);

            if (n < 0)
            {
                received = false;
                break;
            }

            if (n == 0)
                break;

            // The feed's length is a cap: an answer that runs past it is not the installer.
            count += n;

            if (count > expectedSize || !out.write (buffer.get(), static_cast<size_t> (n)))
            {
                received = false;
                break;
            }

            progress =
                static_cast<float> (juce::jmin (1.0, static_cast<double> (count) / static_cast<double> (expectedSize)));
            triggerAsyncUpdate();
        }

        out.flush();
    }

    request.close();

    if (threadShouldExit())
    {
        (void) temp.deleteFile();
        return;
    }

    if (received && verifyDownload (expectedSize, sha, temp) && temp.moveFileTo (target))
    {
        ready();
        return;
    }

    (void) temp.deleteFile();
    failDownload (version);
}

//==============================================================================
std::shared_ptr<Updater> sharedUpdater()
{
    {
        const juce::SpinLock::ScopedLockType sl (liveUpdaterLock);

        if (auto live = liveUpdater.lock())
            return live;
    }

    // The settings are read without the spin lock: others would spin for as long as the disk takes.
    auto created = std::make_shared<Updater>();
    created->loadState();

    const juce::SpinLock::ScopedLockType sl (liveUpdaterLock);

    // Another caller may have made one meanwhile: there is only ever one.
    if (auto live = liveUpdater.lock())
        return live;

    liveUpdater = created;
    return created;
}

juce::File updatesFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Tolvarin")
        .getChildFile ("Kivane")
        .getChildFile ("Updates");
}

juce::String httpGetText (const juce::String& url)
{
    const auto custom = juce::SystemStats::getEnvironmentVariable (Updater::feedVariable, {});
    const auto loopbackAllowed = isLoopbackHttp (custom);
    juce::String current = url;

    for (int redirects = 0; redirects <= Updater::maxRedirects; ++redirects)
    {
        if (!isAllowedFeedAddress (current, loopbackAllowed))
            return {};

        juce::WebInputStream stream (juce::URL (current), false);
        stream.withConnectionTimeout (Updater::connectionTimeoutMs).withNumRedirectsToFollow (0);

        if (!stream.connect (nullptr))
            return {};

        const auto status = stream.getStatusCode();

        if (status == 200)
            return readLimitedText (stream, Updater::maxTextBytes, [] { return false; });

        const auto location = stream.getResponseHeaders()["Location"].trim();

        if (!isRedirect (status) || location.isEmpty() || location.containsChar (','))
            return {};

        current = resolveLocation (current, location);
    }

    return {};
}

int compareVersions (const juce::String& a, const juce::String& b)
{
    juce::StringArray partsA, partsB;
    partsA.addTokens (a.upToFirstOccurrenceOf ("-", false, false), ".", "");
    partsB.addTokens (b.upToFirstOccurrenceOf ("-", false, false), ".", "");

    for (int i = 0; i < juce::jmax (partsA.size(), partsB.size()); ++i)
    {
        const auto x = i < partsA.size() ? versionPartValue (partsA[i]) : 0;
        const auto y = i < partsB.size() ? versionPartValue (partsB[i]) : 0;

        if (x != y)
            return x < y ? -1 : 1;
    }

    return 0;
}

bool verifyDownload (juce::int64 size, const juce::String& sha256, const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || !file.exists() || file.isDirectory())
        return false;

    if (size > 0 && file.getSize() != size)
        return false;

    return juce::SHA256 (file).toHexString() == sha256;
}

juce::String textFromUtf8 (const void* data, size_t size)
{
    if (size == 0 || size > static_cast<size_t> (INT_MAX) || !isValidUtf8 (static_cast<const char*> (data), size))
        return {};

    return juce::String::createStringFromData (data, static_cast<int> (size));
}

juce::var parseBoundedJson (const juce::String& text)
{
    // The text as JUCE's reader meets it; brackets inside quoted strings (either quote, with
    // backslash escapes) are text. Besides the nesting, what that reader asserts on and then reads
    // wrongly is refused here: an empty property name, and a minus sign before anything but a
    // digit. Neither occurs in the JSON that the service reads.
    const auto nextAfterWhiteSpace = [] (juce::String::CharPointerType p)
    {
        while (p.isWhitespace())
            ++p;

        return *p;
    };

    std::array<bool, maxJsonDepth + 1> isObject{}; // per level: an object, or an array
    int depth = 0;
    juce::juce_wchar quote = 0, lastOutside = 0;
    bool isName = false, emptyString = false;

    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (quote != 0)
        {
            if (c == quote)
            {
                if (isName && emptyString)
                    return {};

                quote = 0;
                lastOutside = c;
                continue;
            }

            emptyString = false;

            if (c == '\\')
            {
                if (p.isEmpty())
                    break;

                ++p;
            }

            continue;
        }

        if (juce::CharacterFunctions::isWhitespace (c))
            continue;

        if (c == '"' || c == '\'')
        {
            quote = c;
            emptyString = true;
            isName = depth > 0 && isObject[static_cast<size_t> (depth)] && (lastOutside == '{' || lastOutside == ',');
        }
        else if (c == '-')
        {
            if (!juce::CharacterFunctions::isDigit (nextAfterWhiteSpace (p)))
                return {};
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maxJsonDepth)
                return {};

            isObject[static_cast<size_t> (depth)] = c == '{';
        }
        else if (c == ']' || c == '}')
        {
            depth = juce::jmax (0, depth - 1);
        }

        lastOutside = c;
    }

    return juce::JSON::parse (text);
}

FeedAnswer parseFeedAnswer (const juce::String& text)
{
    FeedAnswer answer;
    const auto parsed = parseBoundedJson (text);

    if (!(parsed.isObject() || parsed.isArray()))
        return answer;

    answer.problem = FeedAnswer::Problem::noRelease;
    auto* object = parsed.getDynamicObject();

    if (object == nullptr)
        return answer;

    const auto version = object->getProperty ("version").toString();
    const auto file = object->getProperty ("file").toString();

    if (version.isEmpty() || file.isEmpty() || !isAcceptableVersion (version))
        return answer;

    answer.problem = FeedAnswer::Problem::badInstaller;
    answer.version = version;

    const auto name = isAcceptableInstallerName (file) ? juce::File::createLegalFileName (file) : juce::String();
    const auto sha = object->getProperty ("sha256").toString().toLowerCase();
    const auto size = readSize (object->getProperty ("size"));

    if (name.isEmpty() || name != file || !isHexDigest (sha) || size <= 0 || size > Updater::maxInstallerBytes)
        return answer;

    answer.problem = FeedAnswer::Problem::none;
    answer.file = name;
    answer.sha256 = sha;
    answer.size = size;
    return answer;
}

bool isAcceptableVersion (const juce::String& version)
{
    return version.isNotEmpty() && version.length() <= Updater::maxVersionLength
           && version.containsOnly ("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.+-");
}

bool isAcceptableInstallerName (const juce::String& name)
{
    if (name.isEmpty() || name.length() > Updater::maxFileNameLength)
        return false;

    // The download is written under the name with partialSuffix added: a name that fits the file
    // system only without it could never be downloaded.
    if (name.getNumBytesAsUTF8() + std::strlen (Updater::partialSuffix)
        > static_cast<size_t> (Updater::maxFileNameBytes))
        return false;

    // A plain name of a file in the updates folder: no separator, nothing that names another
    // folder (".", "..", "~"), no control character. The rest, spaces included, is a file name
    // like any other: the request escapes it.
    if (name.startsWithChar ('.') || name.startsWithChar ('~') || name.contains ("..") || name.containsAnyOf ("/\\"))
        return false;

    for (auto c : name)
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f))
            return false;

    return !name.equalsIgnoreCase (Updater::settingsFileName) && !name.endsWithIgnoreCase (Updater::partialSuffix);
}

bool isAllowedFeedAddress (const juce::String& url, bool loopbackAllowed)
{
    const auto address = parseAddress (url);

    if (!address.valid)
        return false;

    return address.scheme == "https" || (loopbackAllowed && isLoopbackHttp (url));
}
} // namespace kivane
