/*
 * Checks the about panel's texts, size and button layout, where the user manual is written, and
 * that opening the manual or the web page hands exactly one path or address to xdg-open.
 * ScopedVariable sets or unsets an environment variable and restores the old value when it leaves
 * scope. StandInOpener puts a folder with its own xdg-open first on PATH and reads back the
 * arguments that script received. Tests that touch files make a fresh folder named with the
 * process id and delete it at the end.
 */
#include "panels/AboutPanel.h"
#include "support/GuiHarness.h"

#include <unistd.h>
#include <BinaryData.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

using namespace kivane;

namespace
{
/** Sets an environment variable for the scope (unset with no value). */
struct ScopedVariable
{
    // Saves any existing value first so the destructor can restore it; a variable that was unset
    // before is unset again.
    ScopedVariable (const char* variable, std::optional<juce::String> value) : name (variable)
    {
        if (const auto* old = std::getenv (variable))
            previous = old;

        if (value)
            setenv (variable, value->toRawUTF8(), 1);
        else
            unsetenv (variable);
    }

    ~ScopedVariable()
    {
        if (previous)
            setenv (name.c_str(), previous->c_str(), 1);
        else
            unsetenv (name.c_str());
    }

    std::string name;
    std::optional<std::string> previous;
};

/** A folder with a stand-in xdg-open that writes its arguments, one a line, to a file; put first
    on the PATH for the scope. */
struct StandInOpener
{
    StandInOpener() :
        folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getNonexistentChildFile ("kivane-opener-" + juce::String (::getpid()), "", false))
    {
        (void) folder.createDirectory();
        // The script appends its arguments to a .part file and only then renames it, so the record
        // file appears whole and arguments() never reads a half-written list.
        const auto script = folder.getChildFile ("xdg-open");
        (void) script.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \""
                                           + record().getFullPathName() + ".part\"\nmv \"" + record().getFullPathName()
                                           + ".part\" \"" + record().getFullPathName() + "\"\n",
                                       false, false, "\n");
        (void) script.setExecutePermission (true);
        // Putting the folder ahead of the old PATH makes a search by name find this xdg-open
        // before the system's.
        path.emplace ("PATH", folder.getFullPathName() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", {}));
    }

    ~StandInOpener()
    {
        // PATH is restored before the folder is deleted.
        path.reset();
        folder.deleteRecursively();
    }

    juce::File record() const { return folder.getChildFile ("arguments.txt"); }

    /** The arguments of the one call, once it has been made. */
    juce::StringArray arguments() const
    {
        // Returns an empty list if no call was recorded within the limit passed to gui::waitUntil.
        if (!gui::waitUntil ([this] { return record().existsAsFile(); }, 5000))
            return {};

        juce::StringArray lines;
        record().readLines (lines);
        lines.removeEmptyStrings();
        return lines;
    }

    juce::File folder;
    std::optional<ScopedVariable> path;
};
} // namespace

TEST (AboutPanel, TextsSizeAndLayout)
{
    AboutPanel panel;

    EXPECT_EQ (AboutPanel::versionLine(), juce::String::fromUTF8 ("Version 0.1.0 \xc2\xb7 Tolvarin"));
    EXPECT_EQ (panel.getWidth(), 440);
    EXPECT_EQ (panel.getHeight(), 272);
    EXPECT_EQ (panel.manualButton.getButtonText(), "User manual");
    EXPECT_EQ (panel.webButton.getButtonText(), AboutPanel::webLabel());
    // The button shows the address without a scheme.
    EXPECT_FALSE (AboutPanel::webLabel().contains ("://"));
    EXPECT_EQ (panel.manualButton.getTooltip(),
               "User manual\nEvery control, and how the methods differ, in your browser.");
    EXPECT_EQ (panel.manualButton.getProperties()["kind"].toString(), "primary");
    EXPECT_EQ (panel.webButton.getProperties()["kind"].toString(), "secondary");
    EXPECT_EQ (panel.manualButton.getBounds(), juce::Rectangle<int> (24, 202, 124, 30));
    EXPECT_EQ (panel.webButton.getBounds(), juce::Rectangle<int> (156, 202, 124, 30));
    EXPECT_EQ (panel.closeButton.getBounds(), juce::Rectangle<int> (396, 16, 28, 28));
    EXPECT_NE (panel.mark, nullptr);

    // One click must call onClose exactly once, after pumpMessages delivers it.
    int closes = 0;
    panel.onClose = [&] { ++closes; };
    panel.closeButton.triggerClick();
    gui::pumpMessages();
    EXPECT_EQ (closes, 1);
}

TEST (AboutPanel, TheManualGoesToTheRuntimeFolderElseTheTemporaryOne)
{
    const auto runtime = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getNonexistentChildFile ("kivane-runtime-" + juce::String (::getpid()), "", false);
    ASSERT_TRUE (runtime.createDirectory());

    {
        const ScopedVariable xdg ("XDG_RUNTIME_DIR", runtime.getFullPathName());
        // With XDG_RUNTIME_DIR set, the manual goes directly inside it under a name that carries
        // the version; with it unset, the same name is used in the temporary folder.
        EXPECT_EQ (AboutPanel::manualFile(), runtime.getChildFile ("Kivane User Manual 0.1.0.html"));
    }

    {
        const ScopedVariable xdg ("XDG_RUNTIME_DIR", std::nullopt);
        EXPECT_EQ (
            AboutPanel::manualFile(),
            juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Kivane User Manual 0.1.0.html"));
    }

    runtime.deleteRecursively();
}

TEST (AboutPanel, UserManualIsWrittenWholeAndHandedToTheSystem)
{
    const auto runtime = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getNonexistentChildFile ("kivane-runtime-" + juce::String (::getpid()), "", false);
    ASSERT_TRUE (runtime.createDirectory());
    const ScopedVariable xdg ("XDG_RUNTIME_DIR", runtime.getFullPathName());
    const auto manual = AboutPanel::manualFile();

    // An older, longer file of that name is replaced whole.
    ASSERT_TRUE (manual.replaceWithText (juce::String::repeatedString ("old ", 10000)));

    // The second press meets the file written by the first and must replace it again, handing over
    // the same path each time.
    for (int press = 0; press < 2; ++press)
    {
        StandInOpener opener;
        AboutPanel panel;
        panel.manualButton.triggerClick();
        gui::pumpMessages();

        EXPECT_EQ (opener.arguments(), juce::StringArray (manual.getFullPathName())) << "press " << press;

        juce::MemoryBlock written;
        ASSERT_TRUE (manual.loadFileAsData (written));
        // The file must match the embedded manual byte for byte, so no part of the longer old text
        // can survive past its end.
        EXPECT_EQ (written, juce::MemoryBlock (BinaryData::manual_html, (size_t) BinaryData::manual_htmlSize));
    }

    juce::StringArray left;

    // Any other file or folder whose name contains Kivane would be a temporary left behind by
    // writing.
    for (const auto& f : runtime.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        if (f.getFileName().containsIgnoreCase ("Kivane"))
            left.add (f.getFileName());

    EXPECT_EQ (left, juce::StringArray (manual.getFileName())) << "no temporary left: " << left.joinIntoString (", ");
    runtime.deleteRecursively();
}

TEST (AboutPanel, AFolderThatCannotBeWrittenOpensNothing)
{
    const auto runtime = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getNonexistentChildFile ("kivane-runtime-" + juce::String (::getpid()), "", false);
    ASSERT_TRUE (runtime.createDirectory());
    const ScopedVariable xdg ("XDG_RUNTIME_DIR", runtime.getFullPathName());
    // A folder that is not empty where the file should be: it cannot be replaced.
    ASSERT_TRUE (AboutPanel::manualFile().getChildFile ("inside").create());

    StandInOpener opener;
    // juce::Thread::sleep takes milliseconds, so the test waits 300 ms and checks the record
    // directly. Calling arguments() would only wait out its limit when no call was made.
    AboutPanel::openUserManual();
    juce::Thread::sleep (300);
    EXPECT_FALSE (opener.record().exists());

    runtime.deleteRecursively();
}

TEST (AboutPanel, WebPageIsHandedToTheSystemAsOneArgument)
{
    StandInOpener opener;
    AboutPanel panel;
    panel.webButton.triggerClick();
    gui::pumpMessages();

    // The maker's address must arrive as one argument, not split at any character in it.
    EXPECT_EQ (opener.arguments(), juce::StringArray (juce::String (KIVANE_MAKER_URL)));
}
