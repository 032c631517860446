#pragma once

#include "engine/KivaneProcessor.h"
#include "support/ScopedEnvironment.h"
#include "support/StateBlock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace kivane::testing
{
/** A folder of the test's own in the temporary folder, removed at the end. Test programs run side
    by side: the name holds the process and a random number, so two never pick the same one. */
class TemporaryFolder
{
public:
    TemporaryFolder() :
        root (
            juce::File::getSpecialLocation (juce::File::tempDirectory)
                .getNonexistentChildFile ("kivane-test-" + juce::String (::getpid()) + "-"
                                              + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()),
                                          "", false))
    {
        (void) root.createDirectory();
    }

    ~TemporaryFolder() { root.deleteRecursively(); }

    const juce::File& folder() const { return root; }

private:
    juce::File root;

    JUCE_DECLARE_NON_COPYABLE (TemporaryFolder)
};

/** A home folder of the test's own, empty at the start and removed at the end: the user's
    Documents and application-data folders follow it. */
class TemporaryHome : public TemporaryFolder
{
public:
    TemporaryHome() : home ("HOME", folder().getFullPathName()) {}

    juce::File presetsFolder() const { return folder().getChildFile ("Documents/Tolvarin/Kivane/Presets"); }
    juce::File defaultPreset() const { return folder().getChildFile (".config/Tolvarin/Kivane/Default.kivanepreset"); }

private:
    ScopedEnvironment home;
};

/** The command names of this process's children that have ended and were not reaped (zombies). */
inline juce::StringArray unreapedChildren()
{
    const auto self = juce::String (static_cast<int> (::getpid()));
    juce::StringArray names;

    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        const auto stat = entry.getChildFile ("stat").loadFileAsString();
        const auto nameEnd = stat.lastIndexOfChar (')');

        if (nameEnd < 0)
            continue;

        // After the name: the state, then the parent's id.
        juce::StringArray fields;
        fields.addTokens (stat.substring (nameEnd + 1).trim(), " ", "");

        if (fields.size() > 1 && fields[0] == "Z" && fields[1] == self)
            names.add (stat.substring (stat.indexOfChar ('(') + 1, nameEnd));
    }

    return names;
}

/** How a host treats SIGCHLD: left as it was, ignored (the system then reaps every child as it
    ends), or caught by a handler that reaps every child that has ended, as some hosts do. */
enum class ChildSignal
{
    unchanged,
    ignored,
    reapedByHandler
};

inline const char* childSignalName (ChildSignal setup)
{
    switch (setup)
    {
        case ChildSignal::ignored:
            return "SIGCHLD ignored";
        case ChildSignal::reapedByHandler:
            return "SIGCHLD reaped by a handler";
        case ChildSignal::unchanged:
            break;
    }

    return "SIGCHLD as it was";
}

/** Treats SIGCHLD as the setup says for the scope, and puts the previous action back at the end.
    Kept no longer than needed: the action is the whole process's, and other children of the test
    program (a feed server) fall under it too. */
class ScopedChildSignal
{
public:
    explicit ScopedChildSignal (ChildSignal setup)
    {
        if (setup == ChildSignal::unchanged)
            return;

        struct sigaction action = {};
        action.sa_handler = setup == ChildSignal::ignored ? SIG_IGN : reapEveryChild;
        action.sa_flags = SA_RESTART;
        sigemptyset (&action.sa_mask);
        installed = ::sigaction (SIGCHLD, &action, &previous) == 0;
        EXPECT_TRUE (installed);
    }

    ~ScopedChildSignal()
    {
        if (installed)
            ::sigaction (SIGCHLD, &previous, nullptr);
    }

private:
    static void reapEveryChild (int)
    {
        const auto savedError = errno;

        while (::waitpid (-1, nullptr, WNOHANG) > 0)
        {
        }

        errno = savedError;
    }

    struct sigaction previous = {};
    bool installed = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedChildSignal)
};

/** A stand-in xdg-open, first on the PATH for the scope, that sleeps for a while, then leaves its
    process id in the file finished() beside it and ends. */
class SleepingOpener
{
public:
    explicit SleepingOpener (double seconds) :
        path ("PATH", bin().getFullPathName() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", {}))
    {
        (void) bin().createDirectory();
        const auto script = bin().getChildFile ("xdg-open");
        // The shell's own echo, last: nothing else runs in the opener's process after it.
        (void) script.replaceWithText ("#!/bin/sh\nsleep " + juce::String (seconds) + "\necho $$ > \""
                                           + finished().getFullPathName() + "\"\n",
                                       false, false, "\n");
        (void) script.setExecutePermission (true);
    }

    juce::File finished() const { return folder.folder().getChildFile ("finished"); }

    /** Waits until the opener's process has ended (gone, or left unreaped); false when it did not
        within the time. */
    bool waitUntilEnded (int timeoutMs) const
    {
        for (int waited = 0; waited < timeoutMs; waited += 20)
        {
            const auto written = finished().loadFileAsString();

            if (written.endsWithChar ('\n') && hasEnded (written.trim()))
                return true;

            juce::Thread::sleep (20);
        }

        return false;
    }

private:
    juce::File bin() const { return folder.folder().getChildFile ("bin"); }

    /** Whether the process is gone, is left unreaped, or is no longer the opener (its id reused). */
    static bool hasEnded (const juce::String& pid)
    {
        const auto stat = juce::File ("/proc/" + pid + "/stat").loadFileAsString();
        const auto nameEnd = stat.lastIndexOfChar (')');

        if (nameEnd < 0)
            return true;

        return stat.substring (stat.indexOfChar ('(') + 1, nameEnd) != "xdg-open"
               || stat.substring (nameEnd + 1).trim().startsWithChar ('Z');
    }

    TemporaryFolder folder;
    ScopedEnvironment path;
};

inline float realValue (KivaneProcessor& p, const char* id)
{
    auto* param = p.parameters.getParameter (id);
    return param->convertFrom0to1 (param->getValue());
}

/** Sets a parameter the way a host's automation does: no gesture. */
inline void setReal (KivaneProcessor& p, const char* id, float value)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

/** Sets a parameter the way a control does: one complete gesture. */
inline void setByGesture (KivaneProcessor& p, const char* id, float value)
{
    auto* param = p.parameters.getParameter (id);
    param->beginChangeGesture();
    param->setValueNotifyingHost (param->convertTo0to1 (value));
    param->endChangeGesture();
}

inline juce::MemoryBlock saveState (KivaneProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void restoreState (KivaneProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

/** The XML text of a saved block. */
inline juce::String stateXml (const juce::MemoryBlock& block)
{
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8,
                                   static_cast<int> (block.getSize()) - 9);
}

inline void setProject (KivaneProcessor& p, const juce::String& key)
{
    const juce::ScopedLock sl (p.stateLock);
    p.projectId = key;
}

/** Runs the message loop until nothing more is posted for a while. */
inline void pumpMessages (int milliseconds = 50)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace kivane::testing
