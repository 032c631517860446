/*
 * Runs the update service end to end against a loopback feed server. SetUp points the feed
 * variable at the server, writes a random 300000-byte installer and records its SHA-256. Each
 * fixture test then installs routes with serve, runs a fresh Updater through checkOnce, and checks
 * the settled state, error text, files in the updates folder and the server's request log. Plain
 * tests cover the free helpers that compare versions and vet versions, installer names and feed
 * addresses. Settings tests write the JSON file directly, or set fields under the service's lock
 * before saveState and loadState. On Linux, a scripted xdg-open placed first on the PATH shows how
 * the hand-over runs and what children it leaves.
 */
#include "FeedServer.h"

#include "panels/Updater.h"
#include "panels/UpdatesLock.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

#include <climits>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

using namespace kivane;
using namespace kivane::testing;

namespace
{
using State = Updater::State;

// Builds the JSON body of a latest-version feed. An empty sha leaves out the sha256 key and a
// negative size leaves out size, so feeds lacking either can be served. For example, feedText
// ("0.2.0", "a.bin", "", -1) yields an object with only version and file.
juce::String feedText (const juce::String& version, const juce::String& file, const juce::String& sha, juce::int64 size)
{
    auto* o = new juce::DynamicObject();
    // The var holds the object by reference count from here on, so properties set through the raw
    // pointer land in the object that json serialises.
    const juce::var json (o);
    o->setProperty ("version", version);
    o->setProperty ("file", file);

    if (sha.isNotEmpty())
        o->setProperty ("sha256", sha);

    if (size >= 0)
        o->setProperty ("size", size);

    return juce::JSON::toString (json);
}

// Served as changelog.json. The download test expects getChangelogText to equal this exact string,
// so any edit here changes that expectation too.
const juce::String changelog{
    R"({"versions":[{"version":"0.2.0","date":"2027-01-10","notes":[{"type":"fix","title":"Fixed","body":""}]}]})"
};

// Lists every file under the folder, relative to it.
juce::StringArray filesUnder (const juce::File& folder)
{
    juce::StringArray names;

    // The recursive search with a wildcard also catches files in subfolders, such as a stray .part
    // download. Each name is made relative so listings compare with literal arrays.
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*"))
        names.add (f.getRelativePathFrom (folder));

    // Case-sensitive sort, so the result does not depend on directory order and matches the sorted
    // literal arrays the tests expect.
    names.sort (false);
    return names;
}

// Gives every test a temporary home with XDG_CONFIG_HOME inside it, so the updates folder,
// settings and lock file all land there. It also gives a running feed server whose origin the feed
// variable names.
class UpdaterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With no server every later request would fail for the wrong reason, so a fatal failure
        // here keeps the test body from running.
        ASSERT_TRUE (server.isRunning()) << "the loopback feed server did not start";
        // Held by pointer because the origin carries the server's port, which is known only once
        // the server runs. The value has no trailing slash.
        feedVariable = std::make_unique<ScopedEnvironment> (Updater::feedVariable, server.origin() + "/feed");

        // A fixed seed gives the same installer bytes on every run, so a failing case repeats.
        juce::Random random (42);
        juce::MemoryBlock bytes (installerSize);

        // nextInt (256) yields 0 to 255, cast to one byte each.
        for (size_t i = 0; i < bytes.getSize(); ++i)
            static_cast<char*> (bytes.getData())[i] = static_cast<char> (random.nextInt (256));

        installer = serverFolder.folder().getChildFile ("installer.bin");
        ASSERT_TRUE (installer.replaceWithData (bytes.getData(), bytes.getSize()));
        // The digest is taken from the file as written; goodFeed advertises it, and the
        // wrong-digest cases differ from it.
        sha = juce::SHA256 (installer).toHexString();
    }

    // The routes of a well-behaved feed offering 0.2.0, with extra or replaced routes.
    void serve (const juce::String& feed, juce::NamedValueSet extra = {})
    {
        // Defaults are set first and extra routes after, so an extra entry with the same path
        // replaces a default, as the changelog and installer overrides below rely on.
        juce::NamedValueSet routes;
        routes.set ("/feed/latest-linux.json", FeedServer::text (feed));
        routes.set ("/feed/changelog.json", FeedServer::text (changelog));
        routes.set ("/feed/Kivane-0.2.0.bin", FeedServer::file (installer));

        for (const auto& route : extra)
            routes.set (route.name, route.value);

        server.setRoutes (routes);
    }

    // Feed offering 0.2.0 with the true digest and size, so a run against it should reach Ready.
    juce::String goodFeed() const { return feedText ("0.2.0", "Kivane-0.2.0.bin", sha, installerSize); }

    // Both conditions must hold: a stopped thread alone could be seen before a run starts, and a
    // state past Checking and Downloading alone could be seen while the thread still winds down.
    static bool settled (Updater& u)
    {
        const auto s = u.getState();
        return !u.isThreadRunning() && s != State::Checking && s != State::Downloading;
    }

    // A fresh service that checks once and settles.
    std::unique_ptr<Updater> checkOnce()
    {
        // loadState first, so a run starts from whatever settings file the test wrote.
        auto u = std::make_unique<Updater>();
        u->loadState();
        u->checkForUpdates();
        // The 20 s wait covers the whole download. It is EXPECT rather than ASSERT, so the service
        // is still returned and the caller's checks can report its state.
        EXPECT_TRUE (waitFor ([&] { return settled (*u); }, 20000));
        return u;
    }

    // The updates folder as updatesFolder resolves it under the temporary home; the settings file
    // lives inside it as updates.json.
    juce::File folder() const { return updatesFolder(); }
    juce::File settingsFile() const { return folder().getChildFile ("updates.json"); }

    // Used both for the random installer and as the size goodFeed advertises, so the size cases
    // offset it by one.
    static constexpr int installerSize = 300000;

    TemporaryHome home;
    // Declared after home so it can be built from it; members construct in declaration order. This
    // makes the service's config paths fall under .config in the temporary home.
    ScopedEnvironment xdg{ "XDG_CONFIG_HOME", home.folder().getChildFile (".config").getFullPathName() };
    TemporaryFolder serverFolder;
    // Built from serverFolder, which must already exist as the member declared just above.
    FeedServer server{ serverFolder.folder().getChildFile ("server") };
    std::unique_ptr<ScopedEnvironment> feedVariable;
    juce::File installer;
    juce::String sha;
};
} // namespace

//==============================================================================
TEST (CompareVersions, ComparesNumberByNumberBeforeAnyDash)
{
    struct Case
    {
        const char *a, *b;
        int expected;
    };

    // Expected values are the sign of the comparison: 1 when a is newer, -1 when older, 0 when
    // equal. Parts between dots compare as numbers, missing or empty parts count as 0, and
    // anything from a dash on is ignored. So "0.10" beats "0.9" because 10 > 9, and "1..2" equals
    // "1.0.2".
    const Case cases[] = {
        { "0.10.0", "0.9.9", 1 },
        { "1", "1.0.0", 0 },
        { "2.0-rc1", "2.0", 0 },
        { "0.9", "0.10", -1 },
        { "0.1.0", "0.1.0", 0 },
        { "0.1", "0.1.0", 0 },
        { "0.1.0-beta", "0.1.0", 0 },
        { "0.2.0", "0.1.0", 1 },
        { "", "0", 0 },
        { "1..2", "1.0.2", 0 },
        { " 3x", "2", 1 },
        // Numbers past int saturate instead of wrapping round to small or negative ones.
        { "99999999999999999999", "1", 1 },
        { "0.4294967297", "0.2", 1 },
        { "2147483647.0", "99999999999.0", 0 },
        { "2147483647.1", "99999999999.0", 1 },
        { "+99999999999", "1", 1 },
    };

    // Each failure prints both operands, so the failing case is named.
    for (const auto& c : cases)
        EXPECT_EQ (compareVersions (c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST (FeedTexts, OnlyPlainVersionsAndInstallerNamesAreAccepted)
{
    // Accepted versions may carry a dash part or a plus build part. The refused ones include the
    // empty string, a trailing space or line break, a slash, markup and a 33-digit string.
    for (const auto* good : { "0.2.0", "1.0.0-beta.2", "2+build7", "10" })
        EXPECT_TRUE (isAcceptableVersion (good)) << good;

    for (const auto* bad : { "", "0.2.0 ", "1/2", "0.2\n", "<b>1</b>", "123456789012345678901234567890123" })
        EXPECT_FALSE (isAcceptableVersion (bad)) << bad;

    // Spaces, parentheses, a leading dash and non-ASCII letters are all allowed in installer
    // names.
    for (const auto* good : { "Kivane-0.2.0.bin", "kivane_setup.tar.gz", "1.run", "Kivane Setup 0.2.0.exe",
                              "Kivane 0.2.0.tar.gz", "-rf", "Kivane (x64) 0.2.0.bin", "a.b", "Kivane\xc3\xa9.bin" })
        EXPECT_TRUE (isAcceptableInstallerName (juce::CharPointer_UTF8 (good))) << good;

    // 129 characters, one past the character limit that the accepting case at the end sits on.
    const juce::String tooLong = juce::String::repeatedString ("a", 129);

    // Within 128 characters, but two bytes each in UTF-8: with ".part" added (the name the download
    // is written under) one byte more than a file name may have.
    const juce::String eAcute (juce::CharPointer_UTF8 ("\xc3\xa9"));
    const auto longestInBytes = juce::String::repeatedString (eAcute, 123) + ".bin";  // 250 bytes, 127 characters
    const auto tooLongInBytes = juce::String::repeatedString (eAcute, 123) + "a.bin"; // 251 bytes, 128 characters
    // Pins the constants the byte cases rest on: 250 bytes plus the 5 of the suffix is exactly
    // maxFileNameBytes. If either constant changes, these cases no longer sit on the boundary.
    ASSERT_EQ (longestInBytes.getNumBytesAsUTF8() + std::strlen (Updater::partialSuffix),
               static_cast<size_t> (Updater::maxFileNameBytes));
    // The longer name stays within the character limit, so its refusal can only come from its byte
    // length.
    ASSERT_LE (tooLongInBytes.length(), Updater::maxFileNameLength);

    // Refused names cover parent and home references, absolute paths, either slash, doubled dots
    // inside a name, and the settings file's name in any letter case. They also cover names ending
    // in the download suffix, hidden names, control characters (DEL and the UTF-8 next-line
    // character among them) and both over-long names.
    for (const auto& bad :
         { juce::String (".."), juce::String ("../x.bin"), juce::String ("~"), juce::String ("~user"),
           juce::String ("///"), juce::String ("/etc/passwd"), juce::String ("a/b"), juce::String ("a\\b"),
           juce::String ("x..bin"), juce::String ("updates.json"), juce::String ("Updates.JSON"),
           juce::String ("setup.bin.part"), juce::String (".hidden"), juce::String ("Kivane\n0.2.0.bin"),
           juce::String ("Kivane\t0.2.0.bin"), juce::String ("Kivane\x7f.bin"),
           juce::String (juce::CharPointer_UTF8 ("Kivane\xc2\x85.bin")), tooLong, tooLongInBytes })
        EXPECT_FALSE (isAcceptableInstallerName (bad)) << bad;

    // The accepting side of both limits: exactly 128 characters, and 250 bytes that reach 255 with
    // the suffix.
    EXPECT_TRUE (isAcceptableInstallerName (tooLong.dropLastCharacters (1)));
    EXPECT_TRUE (isAcceptableInstallerName (longestInBytes));
}

TEST (FeedTexts, RequestsGoOnlyToHttpsOrAllowedLoopback)
{
    // The second argument allows loopback. https passes with it off and in any letter case, while
    // plain http to any other host is refused even with it on.
    EXPECT_TRUE (isAllowedFeedAddress ("https://updates.tolvarin.example/updates/0/latest-linux.json", false));
    EXPECT_TRUE (isAllowedFeedAddress ("HTTPS://updates.tolvarin.example/", false));
    EXPECT_FALSE (isAllowedFeedAddress ("http://updates.tolvarin.example/", false));
    EXPECT_FALSE (isAllowedFeedAddress ("http://updates.tolvarin.example/", true));
    EXPECT_FALSE (isAllowedFeedAddress ("file:///etc/passwd", true));
    EXPECT_FALSE (isAllowedFeedAddress ("ftp://127.0.0.1/x", true));
    // User information, an empty host and an unescaped space each make an https address unusable.
    EXPECT_FALSE (isAllowedFeedAddress ("https://user@updates.tolvarin.example/", false));
    EXPECT_FALSE (isAllowedFeedAddress ("https:///path", false));
    EXPECT_FALSE (isAllowedFeedAddress ("https://updates.tolvarin.example/a b", false));
    EXPECT_FALSE (isAllowedFeedAddress ("http://127.0.0.1:8080/feed/", false));
    EXPECT_TRUE (isAllowedFeedAddress ("http://127.0.0.1:8080/feed/", true));
    EXPECT_TRUE (isAllowedFeedAddress ("http://localhost/feed/", true));
    EXPECT_FALSE (isAllowedFeedAddress ("http://127.0.0.1.tolvarin.example/", true));
}

//==============================================================================
TEST_F (UpdaterTest, SettingsFileIsWrittenInOrderOnSeveralLinesWithCrLf)
{
    Updater u;
    {
        // Fields are set under the service's own lock, as its worker would read them, before
        // saving.
        const juce::ScopedLock sl (u.lock);
        u.automatic = false;
        u.lastCheck = 1790000000000.0;
        u.latest = "0.3.1";
    }
    u.saveState();

    const auto text = settingsFile().loadFileAsString();
    // Key order is checked by where each key first appears in the text.
    EXPECT_LT (text.indexOf ("\"automatic\""), text.indexOf ("\"lastCheck\""));
    EXPECT_LT (text.indexOf ("\"lastCheck\""), text.indexOf ("\"latest\""));
    EXPECT_TRUE (text.contains ("\r\n"));
    // Removing every CRLF must leave no LF, so no line ends in a bare LF.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    // A service that has had no failed download writes no key mentioning failed.
    EXPECT_FALSE (text.contains ("failed"));

    // A fresh service reading the file gets back every value written, which checks the round trip.
    Updater again;
    again.loadState();
    EXPECT_FALSE (again.isAutomatic());
    EXPECT_EQ (again.getLastCheck(), 1790000000000.0);
    EXPECT_EQ (again.getLatest(), "0.3.1");
}

TEST_F (UpdaterTest, SettingsWrittenByTheWorkerNeverUndoANewerSwitch)
{
    // A run saves while the user flips Automatic updates off and the page saves: whichever writes
    // last, the file must hold what was set last.
    Updater u;

    // A hundred trials give the race many chances. Each starts with Automatic on and saved, so an
    // older write landing last would show as on.
    for (int trial = 0; trial < 100; ++trial)
    {
        u.setAutomatic (true);
        u.saveState();

        std::atomic<bool> stop{ false };
        std::thread worker (
            [&]
            {
                while (!stop)
                    u.saveState();
            });

        // The 1 ms sleep lets the worker be inside a save when the switch flips.
        juce::Thread::sleep (1);
        u.setAutomatic (false);
        u.saveState();
        // The worker may still finish one more save after this thread's save; that late write is
        // the case under test.
        stop = true;
        worker.join();

        Updater reread;
        reread.loadState();
        ASSERT_FALSE (reread.isAutomatic()) << "an older write landed last in trial " << trial;
    }
}

TEST_F (UpdaterTest, BadSettingsFilesReadAsDefaults)
{
    // Each text is unusable in a different way: not JSON, JSON but not an object, an object with
    // wrong types, or a latest that is not a plain version beside a lastCheck past the range of
    // double.
    const juce::String texts[] = {
        "not json",
        "[1, 2]",
        "42",
        R"({"automatic": "no", "lastCheck": "yesterday", "latest": 7})",
        R"({"latest": "0.2.0; rm -rf ~", "lastCheck": 1e400})",
    };

    for (const auto& text : texts)
    {
        (void) folder().createDirectory();
        ASSERT_TRUE (settingsFile().replaceWithText (text));
        // Non-default values are set first, so expecting defaults shows that loadState overwrote
        // them instead of keeping them when the file is bad.
        Updater u;
        {
            const juce::ScopedLock sl (u.lock);
            u.automatic = false;
            u.lastCheck = 5.0;
            u.latest = "9.9.9";
        }
        u.loadState();
        EXPECT_TRUE (u.isAutomatic()) << text;
        EXPECT_EQ (u.getLastCheck(), 0.0) << text;
        EXPECT_EQ (u.getLatest(), "") << text;
    }

    (void) settingsFile().deleteFile();
    // A missing file reads as the same defaults: Automatic on and never checked.
    Updater missing;
    missing.loadState();
    EXPECT_TRUE (missing.isAutomatic());
    EXPECT_EQ (missing.getLastCheck(), 0.0);
}

TEST_F (UpdaterTest, SettingsFileIsReadUpToItsCap)
{
    const juce::String settings = R"({"automatic": false, "lastCheck": 12, "latest": "0.1.0"})";

    // Padded with white space to the cap, and one byte past it.
    for (const auto extra : { 0, 1 })
    {
        // settings is ASCII, so its length in characters equals its bytes. With extra 0 the file
        // is exactly maxSettingsBytes and must be read; with extra 1 the service falls back to
        // defaults.
        const auto padding = Updater::maxSettingsBytes - settings.length() + extra;
        (void) folder().createDirectory();
        ASSERT_TRUE (settingsFile().replaceWithText (settings + juce::String::repeatedString (" ", padding)));
        // Confirms nothing else, such as a byte-order mark, was written, so the file sits exactly
        // on or one past the cap.
        ASSERT_EQ (settingsFile().getSize(), Updater::maxSettingsBytes + extra);

        // No loadState here: the expectations show sharedUpdater hands out a service with the file
        // already read. u is released each pass, so the second pass reads the padded file afresh.
        const auto u = sharedUpdater();
        EXPECT_EQ (u->isAutomatic(), extra > 0) << extra;
        EXPECT_EQ (u->getLastCheck(), extra > 0 ? 0.0 : 12.0) << extra;
    }
}

TEST_F (UpdaterTest, ScheduleStartsOnlyWhenDue)
{
    // The feed answers nothing: a started run ends Failed, a run not started leaves Idle.
    const ScopedEnvironment closed (Updater::feedVariable, "http://127.0.0.1:1/");
    // The closed port 1 makes any started run fail quickly, so Failed marks a run that started.
    const auto now = static_cast<double> (juce::Time::currentTimeMillis());

    struct Case
    {
        const char* name;
        bool automatic;
        double lastCheck;
        const char* latest;
        State state;
        const char* failedVersion;
        bool starts;
    };

    // Offsets are in milliseconds: 3600000 is an hour, 86400000 a day. A known newer latest starts
    // a run within the day unless its download failed within the day. failedAt is an hour ago in
    // every case, but only one case names a failed version. Ready and Installed never start.
    const Case cases[] = {
        { "never checked", true, 0.0, "", State::Idle, "", true },
        { "automatic off", false, 0.0, "", State::Idle, "", false },
        { "checked an hour ago", true, now - 3600000.0, "0.1.0", State::Idle, "", false },
        { "checked a day ago", true, now - 86400000.0, "0.1.0", State::UpToDate, "", true },
        { "newer seen an hour ago", true, now - 3600000.0, "0.2.0", State::Idle, "", true },
        { "newer seen, its download failed an hour ago", true, now - 3600000.0, "0.2.0", State::Idle, "0.2.0", false },
        { "an update is ready", true, 0.0, "0.2.0", State::Ready, "", false },
        { "an update was installed", true, 0.0, "0.2.0", State::Installed, "", false },
    };

    for (const auto& c : cases)
    {
        Updater u;
        {
            const juce::ScopedLock sl (u.lock);
            u.automatic = c.automatic;
            u.lastCheck = c.lastCheck;
            u.latest = c.latest;
            u.state = c.state;
            u.failedVersion = c.failedVersion;
            u.failedAt = now - 3600000.0;
        }

        // startIfDue may start nothing, so the wait is only for the thread to be stopped.
        u.startIfDue();
        ASSERT_TRUE (waitFor ([&] { return !u.isThreadRunning(); }));
        const auto s = u.getState();
        EXPECT_EQ (s == State::Failed, c.starts) << c.name;

        // A run not started must leave the state exactly as set, including UpToDate, Ready and
        // Installed.
        if (!c.starts)
        {
            EXPECT_EQ (s, c.state) << c.name;
        }
    }
}

TEST_F (UpdaterTest, FeedVariableOtherThanHttpsOrLoopbackIsRefused)
{
    for (const auto* value : { "file:///tmp/feed/", "http://updates.tolvarin.example/feed/", "ftp://127.0.0.1/" })
    {
        const ScopedEnvironment refused (Updater::feedVariable, value);
        // Each refused address fails with the same feed text as a feed that answers badly.
        const auto u = checkOnce();
        EXPECT_EQ (u->getState(), State::Failed) << value;
        EXPECT_EQ (u->getErrorText(), Updater::feedFailedText) << value;
    }
}

//==============================================================================
TEST_F (UpdaterTest, NewerVersionDownloadsAndVerifiesToReady)
{
    // The file left from before must be gone after the run, as the folder listing below shows.
    serve (goodFeed());
    (void) folder().createDirectory();
    (void) folder().getChildFile ("old-installer.bin").replaceWithText ("left from before");

    // The feed variable without its trailing slash gets one.
    const auto u = checkOnce();

    EXPECT_EQ (u->getState(), State::Ready) << u->getErrorText();
    EXPECT_EQ (u->getAvailableVersion(), "0.2.0");
    EXPECT_EQ (u->getLatest(), "0.2.0");
    EXPECT_EQ (u->getChangelogText(), changelog);
    EXPECT_EQ (u->getInstaller(), folder().getChildFile ("Kivane-0.2.0.bin"));
    EXPECT_FLOAT_EQ (u->getProgress(), 1.0f);
    EXPECT_GT (u->getLastCheck(), 0.0);
    // Only the verified installer and the settings remain; the leftover and the .part download are
    // gone.
    EXPECT_EQ (filesUnder (folder()), juce::StringArray ({ "Kivane-0.2.0.bin", "updates.json" }));
    EXPECT_EQ (juce::SHA256 (u->getInstaller()).toHexString(), sha);
    // Requests come in this order: feed, changelog, installer.
    EXPECT_EQ (server.requests(),
               juce::StringArray ({ "/feed/latest-linux.json", "/feed/changelog.json", "/feed/Kivane-0.2.0.bin" }));
    EXPECT_TRUE (settingsFile().loadFileAsString().contains ("\"0.2.0\""));
}

TEST_F (UpdaterTest, FeedThatDoesNotAnswerProperlyFailsWithTheFirstText)
{
    // 40 digits, longer than the 33 that the version check already refuses.
    const juce::String tooLongVersion = juce::String::repeatedString ("9", 40);
    // Each answer fails at the feed stage: a bad status even with a good body, a body that is not
    // a JSON object, missing or unusable fields, or more than maxTextBytes with or without a
    // stated length.
    const std::pair<const char*, juce::var> answers[] = {
        { "404", FeedServer::text ("", 404) },
        { "500 with a feed", FeedServer::text (goodFeed(), 500) },
        { "not JSON", FeedServer::text ("<html>hello</html>") },
        { "an array", FeedServer::text ("[" + goodFeed() + "]") },
        { "no file", FeedServer::text (R"({"version":"0.2.0"})") },
        { "empty version", FeedServer::text (feedText ("", "Kivane-0.2.0.bin", "", 10)) },
        { "hostile version", FeedServer::text (feedText (tooLongVersion, "Kivane-0.2.0.bin", "", 10)) },
        { "version with a line break", FeedServer::text (feedText ("0.2.0\nx", "Kivane-0.2.0.bin", "", 10)) },
        { "over a mebibyte", FeedServer::repeated (Updater::maxTextBytes + 1, true) },
        { "over a mebibyte, no length", FeedServer::repeated (Updater::maxTextBytes + 1, false) },
    };

    for (const auto& [name, answer] : answers)
    {
        juce::NamedValueSet routes;
        routes.set ("/feed/latest-linux.json", answer);
        server.setRoutes (routes);

        // A failed feed leaves lastCheck at 0 and latest empty, so a bad answer counts as no check
        // at all.
        const auto u = checkOnce();
        EXPECT_EQ (u->getState(), State::Failed) << name;
        EXPECT_EQ (u->getErrorText(), Updater::feedFailedText) << name;
        EXPECT_EQ (u->getLastCheck(), 0.0) << name;
        EXPECT_EQ (u->getLatest(), "") << name;
    }

    // No answer led on to an installer request.
    EXPECT_FALSE (server.requests().contains ("/feed/Kivane-0.2.0.bin"));
}

TEST_F (UpdaterTest, DownloadThatFailsLeavesNothingAndFailsWithTheSecondText)
{
    // These feeds pass the feed checks but fail the download: a well-formed 64-digit digest that
    // does not match, a size off by one either way, or an installer path the server does not
    // route.
    const std::pair<const char*, juce::String> feeds[] = {
        { "wrong sha256",
          feedText ("0.2.0", "Kivane-0.2.0.bin", juce::String::repeatedString ("ab", 32), installerSize) },
        { "wrong size", feedText ("0.2.0", "Kivane-0.2.0.bin", sha, installerSize - 1) },
        { "size too large", feedText ("0.2.0", "Kivane-0.2.0.bin", sha, installerSize + 1) },
        { "installer 404", feedText ("0.2.0", "Missing-0.2.0.bin", sha, installerSize) },
    };

    for (const auto& [name, feed] : feeds)
    {
        serve (feed);
        const auto u = checkOnce();
        EXPECT_EQ (u->getState(), State::Failed) << name;
        EXPECT_EQ (u->getErrorText(), Updater::downloadFailedText ("0.2.0")) << name;
        // Nothing partial remains, neither the .part file nor a renamed installer.
        EXPECT_EQ (filesUnder (folder()), juce::StringArray ({ "updates.json" })) << name;
    }
}

TEST_F (UpdaterTest, DownloadWithoutSizeOrDigestFailsBeforeAnythingIsFetched)
{
    // These fail on the feed's own fields, so nothing is fetched. 64 z characters are the right
    // length for a digest but not hexadecimal, and size 0 and one past maxInstallerBytes lie
    // outside the accepted range.
    const std::pair<const char*, juce::String> feeds[] = {
        { "no sha256", feedText ("0.2.0", "Kivane-0.2.0.bin", {}, installerSize) },
        { "sha256 not hexadecimal",
          feedText ("0.2.0", "Kivane-0.2.0.bin", juce::String::repeatedString ("zz", 32), installerSize) },
        { "no size", feedText ("0.2.0", "Kivane-0.2.0.bin", sha, -1) },
        { "size 0", feedText ("0.2.0", "Kivane-0.2.0.bin", sha, 0) },
        { "size over the cap", feedText ("0.2.0", "Kivane-0.2.0.bin", sha, Updater::maxInstallerBytes + 1) },
    };

    for (const auto& [name, feed] : feeds)
    {
        serve (feed);
        const auto u = checkOnce();
        EXPECT_EQ (u->getState(), State::Failed) << name;
        EXPECT_EQ (u->getErrorText(), Updater::downloadFailedText ("0.2.0")) << name;
    }

    EXPECT_FALSE (server.requests().contains ("/feed/Kivane-0.2.0.bin"));
}

TEST_F (UpdaterTest, HostileInstallerNamesWriteNothingOutsideTheFolder)
{
    const juce::String names[] = {
        "..",
        "../escaped.bin",
        "~",
        "~user",
        "///",
        "/tmp/kivane-escaped.bin",
        "updates.json",
        "Kivane-0.2.0.bin.part",
        "sub/dir.bin",
        ".hidden",
        // 128 characters, but 256 bytes with ".part": no file system holds the download.
        juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 123) + "a.bin",
    };

    for (const auto& name : names)
    {
        juce::NamedValueSet routes;
        // The real installer is served at the escaped name, so any refusal comes from the name
        // check and not from a 404.
        routes.set ("/feed/" + juce::URL::addEscapeChars (name, false), FeedServer::file (installer));
        serve (feedText ("0.2.0", name, sha, installerSize), routes);

        const auto u = checkOnce();
        EXPECT_EQ (u->getState(), State::Failed) << name;
        EXPECT_EQ (u->getErrorText(), Updater::downloadFailedText ("0.2.0")) << name;

        // Only the settings (still a valid settings file) and the folder lock exist in the home.
        EXPECT_EQ (filesUnder (home.folder()), juce::StringArray ({ ".config/Tolvarin/Kivane/Updates/updates.json",
                                                                    ".config/Tolvarin/Kivane/updates.lock" }))
            << name;
        // latest is still recorded, so a refused name fails only the download, not the check.
        Updater reread;
        reread.loadState();
        EXPECT_EQ (reread.getLatest(), "0.2.0") << name;
    }

    // The absolute-path case must not have written its file outside the home either.
    EXPECT_FALSE (juce::File ("/tmp/kivane-escaped.bin").exists());
    // Two requests per name (feed and changelog), so no installer was ever fetched.
    EXPECT_EQ (server.requests().size(), 2 * static_cast<int> (std::size (names)));
}

TEST_F (UpdaterTest, InstallerNamesWithSpacesAreFetchedEscapedAndReachReady)
{
    // Spaces must reach the server escaped as %20, as the second path of each pair shows.
    const std::pair<const char*, const char*> names[] = {
        { "Kivane Setup 0.2.0.exe", "/feed/Kivane%20Setup%200.2.0.exe" },
        { "Kivane 0.2.0.tar.gz", "/feed/Kivane%200.2.0.tar.gz" },
    };

    for (const auto& [name, path] : names)
    {
        (void) folder().deleteRecursively();
        // The folder is cleared first, so the listing below holds only this pass's installer.
        juce::NamedValueSet routes;
        routes.set (path, FeedServer::file (installer));
        serve (feedText ("0.2.0", name, sha, installerSize), routes);

        const auto u = checkOnce();
        EXPECT_EQ (u->getState(), State::Ready) << name << ": " << u->getErrorText();
        EXPECT_EQ (u->getInstaller(), folder().getChildFile (name)) << name;
        EXPECT_EQ (filesUnder (folder()), juce::StringArray ({ name, "updates.json" })) << name;
        EXPECT_TRUE (server.requests().contains (path)) << server.requests().joinIntoString (" ");
    }
}

TEST_F (UpdaterTest, SameOrOlderVersionIsUpToDateWithoutFetchingTheChangelog)
{
    // Each version compares as not newer than the running one, so no changelog or installer is
    // fetched.
    for (const auto* version : { "0.1.0", "0.1", "0.1.0-beta", "0.0.9" })
    {
        serve (feedText (version, "Kivane.bin", sha, installerSize));
        const auto u = checkOnce();
        EXPECT_EQ (u->getState(), State::UpToDate) << version;
        // latest records the feed's version exactly as given, dash part included.
        EXPECT_EQ (u->getLatest(), version);
    }

    EXPECT_FALSE (server.requests().contains ("/feed/changelog.json"));
}

TEST_F (UpdaterTest, VerifiedInstallerInTheFolderIsReadyWithoutDownloading)
{
    serve (goodFeed());
    (void) folder().createDirectory();
    // A copy with the matching digest is taken as it is: the request log below has no installer
    // fetch.
    ASSERT_TRUE (installer.copyFileTo (folder().getChildFile ("Kivane-0.2.0.bin")));

    const auto u = checkOnce();
    EXPECT_EQ (u->getState(), State::Ready);
    EXPECT_EQ (server.requests(), juce::StringArray ({ "/feed/latest-linux.json", "/feed/changelog.json" }));
}

TEST_F (UpdaterTest, MalformedChangelogKeepsThePreviousText)
{
    // Replaces the changelog route with an object whose versions is not an array.
    serve (goodFeed(),
           []
           {
               juce::NamedValueSet routes;
               routes.set ("/feed/changelog.json", FeedServer::text (R"({"versions": "none"})"));
               return routes;
           }());

    Updater u;
    {
        const juce::ScopedLock sl (u.lock);
        // Set without loadState, so the only earlier text is this one.
        u.changelogText = "earlier";
    }
    u.checkForUpdates();
    ASSERT_TRUE (waitFor ([&] { return settled (u); }, 20000));
    // A bad changelog does not fail the run; the download still reaches Ready, and the old text
    // stays.
    EXPECT_EQ (u.getState(), State::Ready);
    EXPECT_EQ (u.getChangelogText(), "earlier");
}

TEST_F (UpdaterTest, AnswerLongerThanTheFeedSaysIsCutAtTheCap)
{
    // The feed states the true size, but the server sends 256 MiB with no length, so only the
    // service's own limit can stop the read.
    serve (feedText ("0.2.0", "Kivane-0.2.0.bin", sha, installerSize),
           []
           {
               juce::NamedValueSet routes;
               routes.set ("/feed/Kivane-0.2.0.bin", FeedServer::repeated (juce::int64 (256) * 1024 * 1024, false));
               return routes;
           }());

    const auto u = checkOnce();
    EXPECT_EQ (u->getState(), State::Failed);
    EXPECT_EQ (u->getErrorText(), Updater::downloadFailedText ("0.2.0"));
    EXPECT_EQ (filesUnder (folder()), juce::StringArray ({ "updates.json" }));

    // The server could not send it all: the service stopped reading near the cap.
    ASSERT_TRUE (waitFor ([&] { return server.cutAnswers().size() == 1; }, 10000));
    // The last space-separated word of the cut answer is read as the number of bytes the server
    // got out.
    const auto sent = server.cutAnswers()[0].fromLastOccurrenceOf (" ", false, false).getLargeIntValue();
    // Under 64 MiB shows the read stopped long before the 256 MiB body ended.
    EXPECT_LT (sent, juce::int64 (64) * 1024 * 1024);
}

TEST_F (UpdaterTest, RedirectsAreFollowedOnlyToAllowedAddressesAndOnlyFive)
{
    const auto origin = server.origin();
    // Builds a chain of the given number of redirects. The feed path goes to /hop/1, or straight
    // to last when hops is 1; hop i goes to hop i+1, and the final hop goes to last. 301 + (i % 2)
    // * 6 alternates codes: 307 for hop 1, 301 for hop 2.
    auto chain = [&] (int hops, const juce::String& last)
    {
        juce::NamedValueSet routes;
        routes.set ("/feed/latest-linux.json", FeedServer::redirect (hops > 1 ? "/hop/1" : last));

        for (int i = 1; i < hops; ++i)
            routes.set ("/hop/" + juce::String (i),
                        FeedServer::redirect (i + 1 < hops ? origin + "/hop/" + juce::String (i + 1) : last,
                                              301 + (i % 2) * 6));

        // The real feed offers 0.1.0, so reaching it shows as UpToDate with no download.
        routes.set ("/real/latest-linux.json", FeedServer::text (feedText ("0.1.0", "Kivane.bin", sha, 10)));
        server.setRoutes (routes);
    };

    // Five redirects: feed to hop 1, hops 1 to 2, 2 to 3, 3 to 4, and 4 to the real feed. Six must
    // fail.
    chain (5, origin + "/real/latest-linux.json");
    EXPECT_EQ (checkOnce()->getState(), State::UpToDate);

    chain (6, origin + "/real/latest-linux.json");
    EXPECT_EQ (checkOnce()->getState(), State::Failed);

    // A redirect from loopback to a file or ftp address is refused even though the chain began at
    // an allowed address.
    for (const auto* target : { "file:///etc/hostname", "ftp://127.0.0.1:1/latest-linux.json" })
    {
        chain (1, target);
        EXPECT_EQ (checkOnce()->getState(), State::Failed) << target;
    }
}

TEST_F (UpdaterTest, SelfSignedHttpsServerIsRefused)
{
    TemporaryFolder tlsFolder;
    // The second argument starts a TLS server with a self-signed certificate.
    FeedServer tls (tlsFolder.folder(), true);
    ASSERT_TRUE (tls.isRunning()) << "the TLS server did not start (is openssl there?)";

    juce::NamedValueSet routes;
    routes.set ("/feed/latest-linux.json", FeedServer::text (goodFeed()));
    tls.setRoutes (routes);

    const ScopedEnvironment feed (Updater::feedVariable, tls.origin (true) + "/feed/");
    const auto u = checkOnce();
    EXPECT_EQ (u->getState(), State::Failed);
    EXPECT_EQ (u->getErrorText(), Updater::feedFailedText);
    // The request log stays empty, so the refusal came before any request was handled.
    EXPECT_TRUE (tls.requests().isEmpty());
}

TEST_F (UpdaterTest, DestroyingTheServiceMidDownloadReturnsAtOnceAndLeavesNoPart)
{
    serve (goodFeed(),
           [this]
           {
               juce::NamedValueSet routes;
               routes.set ("/feed/Kivane-0.2.0.bin", FeedServer::file (installer, 4000, 100)); // about 8 s
               return routes;
           }());

    auto u = std::make_unique<Updater>();
    int changes = 0;
    juce::ChangeListener* listener = nullptr;
    struct Counter : juce::ChangeListener
    {
        int& count;
        explicit Counter (int& c) : count (c) {}
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    } counter (changes);
    listener = &counter;
    // The listener is removed before reset, so the service's destructor never calls into a
    // listener from this stack frame.
    u->addChangeListener (listener);
    u->checkForUpdates();
    // Progress above zero means bytes have arrived, so the worker is inside the download read.
    ASSERT_TRUE (waitFor ([&] { return u->getProgress() > 0.0f; }, 20000));
    EXPECT_EQ (u->getState(), State::Downloading);
    EXPECT_TRUE (folder().getChildFile ("Kivane-0.2.0.bin.part").existsAsFile());

    const auto started = juce::Time::getMillisecondCounter();
    u->removeChangeListener (listener);
    u.reset();
    const auto took = juce::Time::getMillisecondCounter() - started;

    // Without cancelling its read the worker would sit in it until the 20 s time-out.
    EXPECT_LT (took, 2000u);
    // The .part download is removed on the way out, leaving only the settings.
    EXPECT_EQ (filesUnder (folder()), juce::StringArray ({ "updates.json" }));
}

TEST_F (UpdaterTest, FailedDownloadIsNotRetriedByTheScheduleForADay)
{
    // A digest that never matches makes the download fail and records the failure.
    serve (feedText ("0.2.0", "Kivane-0.2.0.bin", juce::String::repeatedString ("ab", 32), installerSize));
    ASSERT_EQ (checkOnce()->getState(), State::Failed);
    const auto requestsAfterFailure = server.requests().size();

    // Each editor opening makes a new service: none downloads the same version again today.
    for (int i = 0; i < 3; ++i)
    {
        // Each new service reads the recorded failure from the settings and stays Idle, with no
        // request made.
        Updater u;
        u.loadState();
        u.startIfDue();
        ASSERT_TRUE (waitFor ([&] { return !u.isThreadRunning(); }));
        EXPECT_EQ (u.getState(), State::Idle);
    }

    EXPECT_EQ (server.requests().size(), requestsAfterFailure);

    // Check for updates still tries, and a success ends the back-off.
    serve (goodFeed());
    // A manual check ignores the back-off and succeeds against the good feed.
    ASSERT_EQ (checkOnce()->getState(), State::Ready);
    // Success removes the failure record from the settings.
    EXPECT_FALSE (settingsFile().loadFileAsString().contains ("failed"));
}

TEST_F (UpdaterTest, WorkInTheFolderWaitsForTheOtherModulesLock)
{
    serve (goodFeed());
    // The other lock file sits beside the updates folder, the same updates.lock path the name test
    // lists.
    auto other = std::make_unique<UpdatesLock> (folder().getSiblingFile ("updates.lock"));
    ASSERT_TRUE (other->acquire ([] { return true; }));

    Updater u;
    u.checkForUpdates();
    // Half a second of message loop gives the worker time to start. It must still be Checking,
    // with no request sent while the lock is held.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
    EXPECT_EQ (u.getState(), State::Checking);
    EXPECT_TRUE (server.requests().isEmpty());

    // Releasing the other lock lets the waiting run go on to Ready.
    other.reset();
    ASSERT_TRUE (waitFor ([&] { return settled (u); }, 20000));
    EXPECT_EQ (u.getState(), State::Ready);
}

TEST_F (UpdaterTest, InstallVerifiesTheInstallerAgainBeforeHandingItOver)
{
    serve (goodFeed());

    for (const auto tampered : { false, true })
    {
        (void) folder().deleteRecursively();
        auto u = checkOnce();
        ASSERT_EQ (u->getState(), State::Ready);

        juce::File handedOver;
        // Replacing handOver keeps any real program from running and records which file would have
        // been handed over.
        u->handOver = [&] (const juce::File& f)
        {
            handedOver = f;
            return true;
        };

        if (tampered)
        {
            // One appended byte changes the digest, so the second verification must refuse the
            // file.
            ASSERT_TRUE (u->getInstaller().appendText ("x"));
        }

        u->installUpdate();
        // The run starts from Ready, so the wait also requires the state to have left it.
        ASSERT_TRUE (waitFor ([&] { return settled (*u) && u->getState() != State::Ready; }));

        if (tampered)
        {
            EXPECT_EQ (u->getState(), State::Failed);
            EXPECT_EQ (u->getErrorText(), Updater::installFailedText);
            EXPECT_EQ (handedOver, juce::File());
        }
        else
        {
            EXPECT_EQ (u->getState(), State::Installed);
            // The handed-over file is the verified installer itself.
            EXPECT_EQ (handedOver, u->getInstaller());

            // Installed: neither Check nor the schedule starts a run.
            u->checkForUpdates();
            // Neither call may start a thread once the state is Installed.
            u->startIfDue();
            EXPECT_FALSE (u->isThreadRunning());
        }
    }
}

#if JUCE_LINUX
namespace
{
/** A stand-in xdg-open, first on the PATH for the scope: a script that writes its process id and
    its argument beside itself and then runs the given lines; or, with wholeScript, the given text
    as the whole script. */
class FakeOpener
{
public:
    explicit FakeOpener (const juce::String& text, bool wholeScript = false)
    {
        (void) bin().createDirectory();
        const auto here = folder.folder().getFullPathName();
        // Unless wholeScript, the script writes $$ to pid and $1 to argument before the given
        // lines. A later exec keeps that pid, so pid() then names what the script became.
        const auto body = wholeScript ? text
                                      : "#!/bin/sh\necho $$ > \"" + here + "/pid\"\necho \"$1\" > \"" + here
                                            + "/argument\"\n" + text + "\n";
        (void) script().replaceWithText (body, false, false, "\n");
        (void) script().setExecutePermission (true);
    }

    ~FakeOpener()
    {
        // One still running (the sleeper) is ended rather than left to sleep on. The process is
        // this opener only while its environment still holds the PATH that leads to this script.
        const auto id = pid();

        // No pid file means the script never ran, so there is nothing to end.
        if (id <= 0)
            return;

        // A /proc file gives its length as 0: it is read to its end rather than loaded.
        juce::FileInputStream in (juce::File ("/proc/" + juce::String (id) + "/environ"));
        juce::MemoryBlock environment;

        if (in.openedOk())
            (void) in.readIntoMemoryBlock (environment);

        // The environment block is NUL-separated; keeping its exact length keeps every entry, not
        // just the first.
        const std::string variables (static_cast<const char*> (environment.getData()), environment.getSize());

        // The match needs this bin folder right after PATH= and followed by a colon, the exact
        // form the path member sets.
        if (variables.find ("PATH=" + bin().getFullPathName().toStdString() + ":") != std::string::npos)
            ::kill (id, SIGKILL);
    }

    /** The opener's process id once it has started, else 0. */
    int pid() const { return folder.folder().getChildFile ("pid").loadFileAsString().trim().getIntValue(); }
    juce::String argument() const { return folder.folder().getChildFile ("argument").loadFileAsString().trim(); }

    /** The opener's parent's process id while it runs, else 0. */
    int parentId() const
    {
        // In /proc stat the first field after the command name's closing parenthesis is the state
        // and the next is the parent id. Splitting after the last parenthesis copes with names
        // holding spaces or parentheses. A zombie, or a missing stat file for id 0, gives 0.
        const auto id = pid();
        const auto stat = juce::File ("/proc/" + juce::String (id) + "/stat").loadFileAsString();
        juce::StringArray fields;
        fields.addTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");
        return id > 0 && fields.size() > 1 && fields[0] != "Z" ? fields[1].getIntValue() : 0;
    }

private:
    juce::File bin() const { return folder.folder().getChildFile ("bin"); }
    juce::File script() const { return bin().getChildFile ("xdg-open"); }

    TemporaryFolder folder;
    // Prepends bin to the inherited PATH for the opener's lifetime. It is declared after folder,
    // so bin() can already use it.
    ScopedEnvironment path{ "PATH",
                            bin().getFullPathName() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", {}) };

    JUCE_DECLARE_NON_COPYABLE (FakeOpener)
};

/** The command name of a process from its stat text. */
juce::String commandName (const juce::String& stat)
{
    // The command name sits between the first opening and last closing parenthesis of the stat
    // text.
    return stat.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false);
}

/** The command names of this process's children, in whatever state: running or ended unreaped. */
juce::StringArray childrenOfThisProcess()
{
    const auto self = juce::String (static_cast<int> (::getpid()));
    juce::StringArray names;

    // Entries with no stat file give empty text and no fields, so they add nothing.
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        const auto stat = entry.getChildFile ("stat").loadFileAsString();
        juce::StringArray fields;
        fields.addTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");

        // The second field after the command name is the parent id, compared as text with this
        // process's id.
        if (fields.size() > 1 && fields[1] == self)
            names.add (commandName (stat));
    }

    return names;
}

/** Nothing of a hand-over is left for this process to reap: neither the opener (or what it runs)
    nor the child in between, a copy of this process with its name. */
void expectNoChildLeftOfTheHandOver()
{
    const auto children = childrenOfThisProcess();
    const auto self = commandName (juce::File ("/proc/self/stat").loadFileAsString());

    // The forked child in between carries this process's command name, so finding self among the
    // children would mean it was left unreaped.
    for (const auto& name : { juce::String ("xdg-open"), juce::String ("sleep"), self })
        EXPECT_FALSE (children.contains (name)) << name << " among " << children.joinIntoString (", ");
}

/** Listens to the service as the Updates page does, and keeps the state that it last heard of. */
struct StateListener : juce::ChangeListener
{
    explicit StateListener (Updater& u) : updater (u) { updater.addChangeListener (this); }
    ~StateListener() override { updater.removeChangeListener (this); }

    // Called on the message thread, so heard is what the Updates page would see there.
    void changeListenerCallback (juce::ChangeBroadcaster*) override { heard = updater.getState(); }

    Updater& updater;
    // Empty until the first change is heard.
    std::optional<State> heard;
};
} // namespace

TEST_F (UpdaterTest, HandOverWatchesTheOpenerWithoutBlockingTheMessageThreadAndLeavesNoChild)
{
    struct Case
    {
        const char* name;
        const char* script; // null: no xdg-open on the PATH
        bool wholeScript;
        State expected;
        bool runsOn; // the opener outlives the watch
    };

    // exec sleep keeps the script's pid, so the sleeper is the one watched. kill -9 $$ ends the
    // script by signal. A #! line naming a missing interpreter makes the start itself fail. With
    // no script, PATH is set to an empty folder.
    const Case cases[] = {
        { "exits 3 (no file browser)", "exit 3", false, State::Failed, false },
        { "exits 0", "exit 0", false, State::Installed, false },
        { "sleeps 10 s", "exec sleep 10", false, State::Installed, true },
        { "killed by a signal", "kill -9 $$", false, State::Failed, false },
        { "cannot be started (no interpreter)", "#!/nonexistent/sh\nexit 0\n", true, State::Failed, false },
        { "not on the PATH", nullptr, false, State::Failed, false },
    };

    serve (goodFeed());

    // Every case runs under each of the three SIGCHLD setups.
    for (const auto setup : { ChildSignal::unchanged, ChildSignal::ignored, ChildSignal::reapedByHandler })
    {
        SCOPED_TRACE (childSignalName (setup));

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            (void) folder().deleteRecursively();
            const auto u = checkOnce();
            ASSERT_EQ (u->getState(), State::Ready);

            // The host's treatment of SIGCHLD holds for the hand-over, and the outcome is the same
            // under each: one that reaps every child takes the status of the child in between.
            const ScopedChildSignal host (setup);
            StateListener page (*u);
            const TemporaryFolder emptyBin;
            // Exactly one of these is set: a scripted opener, or a PATH with nothing on it.
            const auto opener = c.script != nullptr ? std::make_unique<FakeOpener> (c.script, c.wholeScript) : nullptr;
            const auto noOpener =
                c.script == nullptr ? std::make_unique<ScopedEnvironment> ("PATH", emptyBin.folder().getFullPathName())
                                    : nullptr;

            // The click returns at once, and the message thread goes on delivering while the worker
            // watches the opener.
            const auto started = juce::Time::getMillisecondCounterHiRes();
            // installUpdate must return within 500 ms even while the opener sleeps.
            u->installUpdate();
            EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 500.0);

            bool delivered = false;
            // A posted call must run within a second, which shows the message thread is not held
            // by the watch.
            juce::MessageManager::callAsync ([&delivered] { delivered = true; });
            EXPECT_TRUE (waitFor ([&] { return delivered; }, 1000));

            if (c.runsOn)
            {
                // While the sleeper runs, the service is still Ready: the watch has not yet
                // decided.
                ASSERT_TRUE (waitFor ([&] { return opener->pid() > 0; }, 2000));
                EXPECT_EQ (u->getState(), State::Ready); // still watching
            }

            ASSERT_TRUE (waitFor ([&] { return settled (*u) && u->getState() != State::Ready; }));
            const auto took = juce::Time::getMillisecondCounterHiRes() - started;
            EXPECT_EQ (u->getState(), c.expected) << u->getErrorText();

            // The page hears the outcome on the message thread.
            EXPECT_TRUE (waitFor ([&] { return page.heard == c.expected; }, 1000));

            if (c.expected == State::Failed)
            {
                EXPECT_EQ (u->getErrorText(), "The installer didn't start.");
            }

            // An opener that ends within the watch decides at once; one that runs on counts as started
            // when the watch is up, and runs on as nothing of this process's.
            if (c.runsOn)
            {
                // A sleeper that outlives the watch is settled only once handOverWatchMs has
                // passed, allowing 100 ms early and 3 s late.
                EXPECT_GE (took, Updater::handOverWatchMs - 100.0);
                EXPECT_LT (took, Updater::handOverWatchMs + 3000.0);
                // The sleeper still has a live parent, and that parent is not this process.
                EXPECT_GT (opener->parentId(), 0);
                EXPECT_NE (opener->parentId(), static_cast<int> (::getpid()));
            }
            else
            {
                // An opener that ends at once decides the outcome at least half a second before
                // the watch would end.
                EXPECT_LT (took, Updater::handOverWatchMs - 500.0);
            }

            if (opener != nullptr && opener->pid() > 0)
            {
                // The opener receives the updates folder's path, not the installer file.
                EXPECT_EQ (opener->argument(), folder().getFullPathName());
            }

            // A host that ignores SIGCHLD, or reaps in a handler, never has a child left unreaped;
            // a child in between that still ran would show all the same.
            expectNoChildLeftOfTheHandOver();
            EXPECT_FALSE (unreapedChildren().contains ("xdg-open")) << unreapedChildren().joinIntoString (", ");

            if (c.expected == State::Failed)
            {
                // Not left as installed: Check for updates runs again, and finds the installer ready.
                u->checkForUpdates();
                // checkForUpdates moves the state off Failed before it returns.
                EXPECT_NE (u->getState(), State::Failed);
                ASSERT_TRUE (waitFor ([&] { return settled (*u); }, 20000));
                // A failed hand-over leaves the verified installer in place, so the new check
                // finds it Ready again.
                EXPECT_EQ (u->getState(), State::Ready);
            }
            else
            {
                // Installed: neither Check nor the schedule starts a run.
                u->checkForUpdates();
                u->startIfDue();
                // Neither call may start a thread once the state is Installed.
                EXPECT_FALSE (u->isThreadRunning());
            }
        }
    }
}

TEST_F (UpdaterTest, DestroyingTheServiceWhileItWatchesTheOpenerReturnsAtOnce)
{
    serve (goodFeed());
    auto u = checkOnce();
    ASSERT_EQ (u->getState(), State::Ready);

    const FakeOpener opener ("exec sleep 10");
    u->installUpdate();
    // Wait until the sleeper has started, so the service is inside its watch.
    ASSERT_TRUE (waitFor ([&] { return opener.pid() > 0; }));

    const auto started = juce::Time::getMillisecondCounterHiRes();
    u.reset();
    // Destroying the service mid-watch must return within a second, not wait out the sleeper's 10
    // s.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 1000.0);

    // The opener runs on, no longer anything of this process's.
    expectNoChildLeftOfTheHandOver();
    // The sleeper lives on with a parent other than this process.
    EXPECT_GT (opener.parentId(), 0);
    EXPECT_NE (opener.parentId(), static_cast<int> (::getpid()));
}
#endif

TEST_F (UpdaterTest, InstallWhenNothingIsReadyChecks)
{
    serve (goodFeed());
    Updater u;
    // With nothing ready, installUpdate runs a check, which downloads the good installer to Ready.
    u.installUpdate();
    ASSERT_TRUE (waitFor ([&] { return settled (u); }, 20000));
    EXPECT_EQ (u.getState(), State::Ready);
}

TEST_F (UpdaterTest, OneServicePerProcessWhileAnyoneHoldsIt)
{
    (void) folder().createDirectory();
    ASSERT_TRUE (settingsFile().replaceWithText (R"({"automatic": false, "lastCheck": 12, "latest": "0.1.0"})"));

    auto first = sharedUpdater();
    auto second = sharedUpdater();
    // Both calls return the same object while either pointer holds it.
    EXPECT_EQ (first.get(), second.get());
    // The shared service comes with the settings file already read.
    EXPECT_FALSE (first->isAutomatic());
    EXPECT_EQ (first->getLastCheck(), 12.0);

    const std::weak_ptr<Updater> weak = first;
    first.reset();
    second.reset();
    // Once both holders let go the object is destroyed, so nothing else keeps it alive.
    EXPECT_TRUE (weak.expired());
}
