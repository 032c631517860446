#include "DefaultProgram.h"

#if JUCE_LINUX || JUCE_BSD
#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;
#endif

namespace kivane
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
    /** The program that opens a file or an address with the user's default program for it. */
    constexpr const char* defaultProgramOpener = "xdg-open";

    /** The opener's full path, found on the PATH as a shell would find it; empty when none. */
    juce::String findOpener()
    {
        juce::StringArray folders;
        folders.addTokens (juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/local/bin:/usr/bin:/bin"), ":", "");

        for (const auto& folder : folders)
        {
            const auto candidate = juce::File::isAbsolutePath (folder)
                                       ? juce::File (folder).getChildFile (defaultProgramOpener)
                                       : juce::File();

            if (candidate != juce::File() && candidate.existsAsFile()
                && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
                return candidate.getFullPathName();
        }

        return {};
    }

    /** How often the opener and the child in between are looked at while they are watched. */
    constexpr int watchPollMs = 10;
    constexpr long watchPollNs = watchPollMs * 1000L * 1000;

    /** What comes back through the report pipe, one byte each. The child in between sends its
        verdict before it exits; the opener's process sends execFailed when its exec failed. */
    constexpr char reportStarted = 'S';
    constexpr char reportNotStarted = 'N';
    constexpr char reportExecFailed = 'E';

    /** Writes one byte to the pipe; only calls that are safe in a child after the fork. */
    void sendReport (int pipe, char message)
    {
        ssize_t written = 0;

        do
            written = ::write (pipe, &message, 1);
        while (written < 0 && errno == EINTR);
    }

    /** The descriptors that this process can have open are all below this; read before the fork,
        for the children that have no close_range. */
    int descriptorLimit()
    {
        rlimit limit{};

        if (::getrlimit (RLIMIT_NOFILE, &limit) != 0)
            return 1024;

        return static_cast<int> (juce::jmin (limit.rlim_cur, static_cast<rlim_t> (1 << 20)));
    }

    /** Runs in a child, after the fork: closes the descriptors from first to last. close_range does
        it at once; where the system lacks it, or it fails, they are closed one by one. */
    void closeDescriptors (int first, int last, int limit)
    {
        if (first > last)
            return;

#ifdef SYS_close_range
        if (::syscall (SYS_close_range, static_cast<unsigned> (first), static_cast<unsigned> (last), 0u) == 0)
            return;
#endif

        for (int descriptor = first; descriptor <= last && descriptor < limit; ++descriptor)
            (void) ::close (descriptor);
    }

    /** Runs in a child, after the fork: closes every descriptor above the standard three but keep
        and alsoKeep (-1 for none). */
    void closeDescriptorsAboveStandardOnes (int keep, int alsoKeep, int limit)
    {
        auto first = STDERR_FILENO + 1;

        for (const auto kept : { juce::jmin (keep, alsoKeep), juce::jmax (keep, alsoKeep) })
        {
            if (kept >= first)
            {
                closeDescriptors (first, kept - 1, limit);
                first = kept + 1;
            }
        }

        closeDescriptors (first, INT_MAX, limit);
    }

    /** Runs in a child, after the fork: every signal but the two that can't be caught gets its
        default action. A handler would go with the exec anyway, but a signal that the host ignores
        would stay ignored in the program that the exec starts, and in whatever that starts. */
    void resetSignalActions (const struct sigaction& defaultAction)
    {
        for (int signal = 1; signal < NSIG; ++signal)
            if (signal != SIGKILL && signal != SIGSTOP)
                (void) ::sigaction (signal, &defaultAction, nullptr);
    }

    /** Runs in the child in between, after the fork: only calls that are safe there. Watches the
        opener for up to watchMs and reaps it when it ends meanwhile; true when it exited with 0 or
        still runs when the time is up. */
    bool watchOpener (pid_t opener, int watchMs)
    {
        timespec start{}, now{};
        ::clock_gettime (CLOCK_MONOTONIC, &start);

        for (;;)
        {
            int status = 0;
            const auto ended = ::waitpid (opener, &status, WNOHANG);

            if (ended == opener)
                return WIFEXITED (status) && WEXITSTATUS (status) == 0;

            if (ended < 0 && errno != EINTR)
                return false;

            ::clock_gettime (CLOCK_MONOTONIC, &now);
            const auto elapsedMs = (now.tv_sec - start.tv_sec) * 1000L + (now.tv_nsec - start.tv_nsec) / 1000000L;

            if (elapsedMs >= watchMs)
                return true;

            const timespec pause{ 0, watchPollNs };
            ::nanosleep (&pause, nullptr);
        }
    }

    /** What the process that started the child in between sends through the hold pipe once it will
        no longer signal that child: it may end. */
    constexpr char holdLetGo = 'G';

    /** Runs in the child in between, after the fork: waits until the process that started it lets
        it go, or ends. */
    void waitUntilLetGo (int hold)
    {
        char message = 0;
        ssize_t got = 0;

        do
            got = ::read (hold, &message, 1);
        while (got < 0 && errno == EINTR);
    }

    /** Reads the report pipe to its end, which comes once the child in between has sent its verdict
        and closed its end, and the opener's process has exec'd or ended; true when that child's
        verdict is that the opener started and no exec failure came. The verdict travels here rather
        than in that child's exit status: a host that ignores SIGCHLD, or reaps every child in a
        handler of its own, takes the status before it can be read. Asked to stop (shouldStop, when
        set, is asked every few milliseconds), it ends that child and gives up: false. That child is
        signalled by its process id, which is still its own: it stays until it is let go, after this.
        The opener, a process of its own by then or never started, is not touched. */
    bool readVerdict (int pipe, pid_t child, const std::function<bool()>& shouldStop)
    {
        bool started = false, execFailed = false;

        for (;;)
        {
            if (shouldStop != nullptr && shouldStop())
            {
                ::kill (child, SIGKILL);
                return false;
            }

            pollfd readable{ pipe, POLLIN, 0 };
            const auto ready = ::poll (&readable, 1, shouldStop != nullptr ? watchPollMs : -1);

            if (ready == 0 || (ready < 0 && errno == EINTR))
                continue;

            if (ready < 0)
                return false;

            char message = 0;
            const auto got = ::read (pipe, &message, 1);

            if (got < 0 && errno == EINTR)
                continue;

            if (got <= 0)
                return started && !execFailed;

            if (message == reportStarted)
                started = true;
            else if (message == reportExecFailed)
                execFailed = true;
        }
    }

    /** Reaps the child in between, which has exited or been killed. A host that ignores SIGCHLD, or
        reaps every child in a handler of its own, may have collected it already: then there is
        nothing left to reap. It is asked without blocking, every few milliseconds: with SIGCHLD
        ignored, a wait that blocks would wait for every child of the host. */
    void reapChild (pid_t child)
    {
        for (;;)
        {
            const auto ended = ::waitpid (child, nullptr, WNOHANG);

            if (ended == child || (ended < 0 && errno != EINTR))
                return;

            if (ended == 0)
            {
                const timespec pause{ 0, watchPollNs };
                ::nanosleep (&pause, nullptr);
            }
        }
    }

    /** Starts the opener with the path or address; watchMs 0 returns once it started (or failed
        to), a longer time watches it as openWithDefaultProgramAndWatch describes. */
    bool startOpener (const juce::String& pathOrUrl, int watchMs, const std::function<bool()>& shouldStop)
    {
        // The opener is started as a grandchild: the child in between ends at once (or, when the
        // opener is watched, once its verdict, given when the opener ended or the watch is up, has
        // been read here) and is reaped here, so the opener belongs to the system's reaper from
        // then on. However long it runs, it never waits for this process to collect it.
        const auto opener = findOpener();

        if (opener.isEmpty())
            return false;

        // Everything the children use is made before the fork: after it only calls that are safe in
        // the child of a threaded process are made.
        const std::string program = opener.toStdString(), argument = pathOrUrl.toStdString();
        std::vector<char*> argv{ const_cast<char*> (program.c_str()), const_cast<char*> (argument.c_str()), nullptr };
        char** const environment = environ;

        struct sigaction defaultAction = {};
        defaultAction.sa_handler = SIG_DFL;
        sigemptyset (&defaultAction.sa_mask);

        sigset_t noSignals, allSignals;
        sigemptyset (&noSignals);
        sigfillset (&allSignals);

        const auto limit = descriptorLimit();

        // The verdict and the exec's failure come back through a pipe that the exec closes when it
        // succeeds. When the opener is watched, the child in between stays until this process lets
        // it go through a second pipe, the hold: until then it cannot end, so a host that ignores
        // SIGCHLD, or reaps every child, cannot have reaped it, and its process id cannot have
        // passed to another process while this one may still signal it.
        int report[2] = { -1, -1 }, hold[2] = { -1, -1 };

        if (::pipe2 (report, O_CLOEXEC) != 0)
            return false;

        if (::pipe2 (hold, O_CLOEXEC) != 0)
        {
            ::close (report[0]);
            ::close (report[1]);
            return false;
        }

        const auto child = ::fork();

        if (child == 0)
        {
            // Its copy of the hold's writing end goes: its wait ends when it is let go, or when the
            // process that started it is gone. No signal ends it before then but one that can't be
            // blocked, and none of the host's handlers runs in it.
            ::close (hold[1]);
            ::sigprocmask (SIG_SETMASK, &allSignals, nullptr);

            // A host that ignores SIGCHLD would have the opener reaped by the system before its
            // status is read.
            ::sigaction (SIGCHLD, &defaultAction, nullptr);

            const auto grandchild = ::fork();

            if (grandchild == 0)
            {
                // No output is read, so none is kept: the opener writes to /dev/null.
                const auto devNull = ::open ("/dev/null", O_RDWR);

                if (devNull >= 0)
                {
                    ::dup2 (devNull, STDIN_FILENO);
                    ::dup2 (devNull, STDOUT_FILENO);
                    ::dup2 (devNull, STDERR_FILENO);

                    if (devNull > STDERR_FILENO)
                        ::close (devNull);
                }

                // The opener, and the file manager it starts, get nothing of the host's open: no
                // private file, socket or device that lacks close-on-exec. The report pipe stays
                // until the exec closes it. And they start as any program does: no signal ignored
                // because the host ignores it, none blocked because the thread that called here
                // blocks it.
                closeDescriptorsAboveStandardOnes (report[1], -1, limit);
                resetSignalActions (defaultAction);
                ::sigprocmask (SIG_SETMASK, &noSignals, nullptr);

                ::execve (argv[0], argv.data(), environment);

                sendReport (report[1], reportExecFailed);
                ::_exit (127);
            }

            // Only a watch can be stopped, which signals this child: only then need it stay. While
            // it watches and waits, it holds nothing of the host's open but its two pipes: no file,
            // socket or pipe that the host closes meanwhile stays open for its sake.
            const auto watched = watchMs > 0;

            if (watched)
                closeDescriptorsAboveStandardOnes (report[1], hold[0], limit);

            // Without the opener's process it did not start.
            const auto started = grandchild >= 0 && (!watched || watchOpener (grandchild, watchMs));
            sendReport (report[1], started ? reportStarted : reportNotStarted);
            ::close (report[1]);

            if (watched)
                waitUntilLetGo (hold[0]);

            ::_exit (started ? 0 : 1);
        }

        ::close (report[1]);

        if (child < 0)
        {
            ::close (report[0]);
            ::close (hold[0]);
            ::close (hold[1]);
            return false;
        }

        const auto started = readVerdict (report[0], child, watchMs > 0 ? shouldStop : nullptr);
        ::close (report[0]);

        // Nothing signals the child in between from here on: it is let go (when it waits), and
        // ends. It is told so rather than left to see the hold's end closed, which a process that
        // the host forks meanwhile may hold on to; and as this process still holds the hold's
        // reading end, the word is never written to a pipe that nobody reads (which would raise
        // SIGPIPE here).
        sendReport (hold[1], holdLetGo);
        ::close (hold[1]);
        ::close (hold[0]);
        reapChild (child);
        return started;
    }
} // namespace
#endif

bool openWithDefaultProgram (const juce::String& pathOrUrl)
{
#if JUCE_LINUX || JUCE_BSD
    return startOpener (pathOrUrl, 0, nullptr);
#else
    if (juce::File::isAbsolutePath (pathOrUrl))
        return juce::File (pathOrUrl).startAsProcess();

    return juce::URL (pathOrUrl).launchInDefaultBrowser();
#endif
}

bool openWithDefaultProgramAndWatch (const juce::String& pathOrUrl, int watchMs,
                                     const std::function<bool()>& shouldStop)
{
#if JUCE_LINUX || JUCE_BSD
    return startOpener (pathOrUrl, juce::jmax (0, watchMs), shouldStop);
#else
    juce::ignoreUnused (watchMs, shouldStop);
    return openWithDefaultProgram (pathOrUrl);
#endif
}
} // namespace kivane
