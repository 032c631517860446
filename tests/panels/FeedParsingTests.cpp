/*
 * Tests the update feed's parsing: parseFeedAnswer on a table of answers, parseBoundedJson's depth
 * limit and its refusal of text that JUCE's reader misreads, and textFromUtf8 on invalid bytes. It
 * also replays inputs kept from fuzzing, for both the feed and the update settings file. The
 * helper feed builds a release object with version, file and digest, and appends extra members
 * passed with their leading comma. The helper nested wraps text in a given number of bracket
 * pairs.
 */
#include "../engine/StateTestSupport.h"

#include "panels/Updater.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace kivane;
using namespace kivane::testing;

namespace
{
using Problem = FeedAnswer::Problem;

const juce::String digest{ "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08" };

juce::String feed (const juce::String& members)
{
    return "{\"version\": \"1.4.0\", \"file\": \"Kivane-1.4.0.tar.gz\", \"sha256\": \"" + digest + "\"" + members + "}";
}

juce::Array<juce::File> fuzzFindings (const char* target)
{
    // Lists the plain files kept for one fuzz target, without following symbolic links.
    return juce::File (KIVANE_FUZZ_REGRESSIONS)
        .getChildFile (target)
        .findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no);
}

juce::String nested (int depth, const juce::String& inner = {})
{
    return juce::String::repeatedString ("[", depth) + inner + juce::String::repeatedString ("]", depth);
}
} // namespace

TEST (FeedAnswer, OnlyACompleteReleaseOffersAnInstaller)
{
    struct Case
    {
        juce::String text;
        Problem problem;
        // The expected size, which is 0 wherever the answer offers no installer.
        juce::int64 size;
    };

    // Once a release is found, an installer needs a positive numeric size no larger than this cap,
    // a file name that is neither a path nor updates.json, and a full 64-character digest;
    // otherwise the answer is badInstaller. A fractional size is cut, so 1500.7 gives 1500, and
    // one byte over the cap is refused.
    const auto overCap = juce::String (Updater::maxInstallerBytes + 1);
    // Text that is not JSON, or JSON that is a bare number or string, gives notJson. An array, or
    // an object without both a plain version and a nonempty file, gives noRelease.
    const Case cases[] = {
        { "", Problem::notJson, 0 },
        { "<html>502 Bad Gateway</html>", Problem::notJson, 0 },
        { "42", Problem::notJson, 0 },
        { "\"1.4.0\"", Problem::notJson, 0 },
        { "[{\"version\": \"1.4.0\"}]", Problem::noRelease, 0 },
        { "{}", Problem::noRelease, 0 },
        { "{\"version\": \"1.4.0\"}", Problem::noRelease, 0 },
        { "{\"version\": \"1.4.0; rm -rf ~\", \"file\": \"a.tar.gz\"}", Problem::noRelease, 0 },
        { "{\"version\": \"1.4.0\", \"file\": \"\"}", Problem::noRelease, 0 },
        { feed (", \"size\": 18350080"), Problem::none, 18350080 },
        { feed (", \"size\": 1500.7"), Problem::none, 1500 },
        { feed (", \"size\": " + juce::String (Updater::maxInstallerBytes)), Problem::none,
          Updater::maxInstallerBytes },
        { feed (""), Problem::badInstaller, 0 },
        { feed (", \"size\": 0"), Problem::badInstaller, 0 },
        { feed (", \"size\": -5"), Problem::badInstaller, 0 },
        { feed (", \"size\": \"100\""), Problem::badInstaller, 0 },
        { feed (", \"size\": " + overCap), Problem::badInstaller, 0 },
        { feed (", \"size\": 1e300"), Problem::badInstaller, 0 },
        { feed (", \"size\": -1e300"), Problem::badInstaller, 0 },
        { feed (", \"size\": 1e400"), Problem::badInstaller, 0 },
        { "{\"version\": \"1.4.0\", \"file\": \"../../.bashrc\", \"sha256\": \"" + digest + "\", \"size\": 9}",
          Problem::badInstaller, 0 },
        { "{\"version\": \"1.4.0\", \"file\": \"updates.json\", \"sha256\": \"" + digest + "\", \"size\": 9}",
          Problem::badInstaller, 0 },
        { "{\"version\": \"1.4.0\", \"file\": \"a.tar.gz\", \"sha256\": \"" + digest.dropLastCharacters (1)
              + "\", \"size\": 9}",
          Problem::badInstaller, 0 },
    };

    for (const auto& c : cases)
    {
        const auto answer = parseFeedAnswer (c.text);
        EXPECT_EQ (answer.problem, c.problem) << c.text;
        EXPECT_EQ (answer.size, c.size) << c.text;
        // The version is kept only once a release was found, even when its installer is refused.
        EXPECT_EQ (answer.version, c.problem == Problem::none || c.problem == Problem::badInstaller ? "1.4.0" : "")
            << c.text;
    }

    // A digest in capitals is read in lower case.
    const auto answer = parseFeedAnswer (feed (", \"size\": 9").replace (digest, digest.toUpperCase()));
    EXPECT_EQ (answer.problem, Problem::none);
    EXPECT_EQ (answer.file, "Kivane-1.4.0.tar.gz");
    EXPECT_EQ (answer.sha256, digest);
}

TEST (FeedAnswer, DeepNestingIsRefusedBeforeItIsRead)
{
    // Exactly maxJsonDepth levels parse; one more gives a void var.
    EXPECT_TRUE (parseBoundedJson (nested (maxJsonDepth)).isArray());
    EXPECT_TRUE (parseBoundedJson (nested (maxJsonDepth + 1)).isVoid());

    // Deep enough to overflow the stack of a reader that recurses per level, within the size of
    // an answer that the service reads.
    EXPECT_TRUE (parseBoundedJson (juce::String::repeatedString ("[", Updater::maxTextBytes - 1)).isVoid());
    EXPECT_TRUE (parseBoundedJson (juce::String::repeatedString ("{\"a\":", 200000)).isVoid());
    // Refused nesting reaches parseFeedAnswer as notJson.
    EXPECT_EQ (parseFeedAnswer (juce::String::repeatedString ("[", 500000)).problem, Problem::notJson);

    // Brackets within strings, of either quote and after escaped quotes, are text.
    const auto inString = juce::String::repeatedString ("[{", 100);
    EXPECT_TRUE (parseBoundedJson ("{\"a\": \"" + inString + "\"}").isObject());
    EXPECT_TRUE (parseBoundedJson ("{\"a\": '" + inString + "'}").isObject());
    EXPECT_TRUE (parseBoundedJson ("{\"a\": \"\\\"" + inString + "\"}").isObject());
    // The escaped backslash ends just before the closing quote, so the string closes there. The
    // nested arrays, one level inside the object, then count as maxJsonDepth + 1 levels.
    EXPECT_TRUE (parseBoundedJson ("{\"a\": \"\\\\\", \"b\": " + nested (maxJsonDepth) + "}").isVoid());
}

TEST (FeedAnswer, WhatJucesReaderMisreadsIsRefused)
{
    // An empty property name and a minus sign before anything but a digit make JUCE's reader
    // assert (and a minus before a letter read as a number).
    const char* const refused[] = {
        "{\"\": 1}", "{\"a\": {\"\" : 2}}", "{\"a\": 1, \"\"x\": 2}", "[{\"\"", "[-x]", "[1, -]", "[-.5]", "{\"size\": -\"9\"}"
    };
    // Empty names used as values, a minus followed by a space and then a digit, and a minus inside
    // a string are all read.
    const char* const read[] = { "{\"a\": \"\", \"b\": 1}", "[\"\", \"\"]", "[- 5, -0.5, -1e3]", "{\"a\": \"-x\"}",
                                 "{\"-\": 'x', \"\\\"\": 1}" };

    for (const auto* text : refused)
        EXPECT_TRUE (parseBoundedJson (text).isVoid()) << text;

    for (const auto* text : read)
        EXPECT_FALSE (parseBoundedJson (text).isVoid()) << text;
}

TEST (FeedAnswer, BytesThatAreNotUtf8GiveNoText)
{
    const std::vector<std::vector<unsigned char>> refused = {
        { 0xff }, { 0xc3 }, { '{', '}', 0xc3 }, { '{', 0xe2, 0x82, '}' }, { 0xc0, 0xaf }, { 0xed, 0xa0, 0x80 },
    };

    // Each sequence must give empty text rather than a partly decoded string.
    for (const auto& bytes : refused)
        EXPECT_TRUE (textFromUtf8 (bytes.data(), bytes.size()).isEmpty());

    const std::vector<unsigned char> withMark = { 0xef, 0xbb, 0xbf, '{', '}' };
    // The three leading bytes are dropped and the rest is read as is.
    EXPECT_EQ (textFromUtf8 (withMark.data(), withMark.size()), "{}");

    const char plain[] = "{\"version\": \"1.4.0\"}";
    // sizeof counts the terminating null, so one is taken off.
    EXPECT_EQ (textFromUtf8 (plain, sizeof (plain) - 1), plain);
}

TEST (FeedAnswer, FuzzFindingsStayFixed)
{
    // Each input once made the feed's fuzz target fail: an offered installer is only ever a plain
    // name with a digest and a length within the cap.
    const auto inputs = fuzzFindings ("fuzz_feed_answer");
    // An empty folder would let the loop pass without checking anything.
    ASSERT_FALSE (inputs.isEmpty());

    for (const auto& input : inputs)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (input.loadFileAsData (bytes));
        const auto answer = parseFeedAnswer (textFromUtf8 (bytes.getData(), bytes.getSize()));

        // Answers with a problem are allowed; only an offered installer must meet the rules.
        if (answer.problem == Problem::none)
        {
            EXPECT_TRUE (isAcceptableInstallerName (answer.file)) << input.getFileName();
            EXPECT_EQ (answer.sha256.length(), 64) << input.getFileName();
            EXPECT_TRUE (answer.size > 0 && answer.size <= Updater::maxInstallerBytes) << input.getFileName();
        }
    }
}

TEST (UpdateSettings, FuzzFindingsStayFixed)
{
    // Each input once made the settings file's fuzz target fail: what reads is sane and saves into
    // a file that reads back the same.
    const auto inputs = fuzzFindings ("fuzz_update_settings");
    ASSERT_FALSE (inputs.isEmpty());

    TemporaryHome home;
    // XDG_CONFIG_HOME is set inside the temporary home before updatesFolder() is asked for, so the
    // folder is looked up with that setting in place.
    ScopedEnvironment xdg{ "XDG_CONFIG_HOME", home.folder().getChildFile (".config").getFullPathName() };
    const auto file = updatesFolder().getChildFile (Updater::settingsFileName);
    ASSERT_TRUE (updatesFolder().createDirectory());

    for (const auto& input : inputs)
    {
        // Each input overwrites the settings file, and both Updaters are new for each input, so
        // nothing carries over from one input to the next.
        ASSERT_TRUE (input.copyFileTo (file));
        Updater first, second;
        first.loadState();
        EXPECT_TRUE (std::isfinite (first.getLastCheck())) << input.getFileName();
        EXPECT_TRUE (first.getLatest().isEmpty() || isAcceptableVersion (first.getLatest())) << input.getFileName();

        // Saving what first read and loading it into second must give the same values, so a save
        // never writes anything that a load reads back differently.
        first.saveState();
        second.loadState();
        EXPECT_EQ (second.isAutomatic(), first.isAutomatic()) << input.getFileName();
        EXPECT_EQ (second.getLastCheck(), first.getLastCheck()) << input.getFileName();
        EXPECT_EQ (second.getLatest(), first.getLatest()) << input.getFileName();
        EXPECT_EQ (second.failedVersion, first.failedVersion) << input.getFileName();
        EXPECT_EQ (second.failedAt, first.failedAt) << input.getFileName();
    }
}
