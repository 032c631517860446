#include "DefaultProgram.h"

#if JUCE_LINUX || JUCE_BSD
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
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
    constexpr long watchPollNs = 10L * 1000 * 1000;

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

    /** Waits for the child in between, through interruptions; true when it exited with 0. Asked to
        stop (shouldStop, when set), it ends that child first: the opener, a process of its own by
        then or never started, is not touched. */
    bool reapChild (pid_t child, const std::function<bool()>& shouldStop)
    {
        for (bool stopping = false;;)
        {
            int status = 0;
            const auto ended = ::waitpid (child, &status, shouldStop != nullptr && !stopping ? WNOHANG : 0);

            if (ended == child)
                return !stopping && WIFEXITED (status) && WEXITSTATUS (status) == 0;

            if (ended < 0)
            {
                if (errno != EINTR)
                    return false;

                continue;
            }

            if (shouldStop())
            {
                ::kill (child, SIGKILL);
                stopping = true;
                continue;
            }

            const timespec pause{ 0, watchPollNs };
            ::nanosleep (&pause, nullptr);
        }
    }

    /** Starts the opener with the path or address; watchMs 0 returns once it started (or failed
        to), a longer time watches it as openWithDefaultProgramAndWatch describes. */
    bool startOpener (const juce::String& pathOrUrl, int watchMs, const std::function<bool()>& shouldStop)
    {
        // The opener is started as a grandchild: the child in between ends at once (or, when the
        // opener is watched, once it ended or the watch is up) and is reaped here, so the opener
        // belongs to the system's reaper from then on. However long it runs, it never waits for
        // this process to collect it.
        const auto opener = findOpener();

        if (opener.isEmpty())
            return false;

        // Everything the children use is made before the fork: after it only calls that are safe in
        // the child of a threaded process are made.
        const std::string program = opener.toStdString(), argument = pathOrUrl.toStdString();
        std::vector<char*> argv{ const_cast<char*> (program.c_str()), const_cast<char*> (argument.c_str()), nullptr };
        char** const environment = environ;

        struct sigaction defaultChildSignal = {};
        defaultChildSignal.sa_handler = SIG_DFL;
        sigemptyset (&defaultChildSignal.sa_mask);

        // The exec's failure comes back through a pipe that the exec closes when it succeeds.
        int report[2] = { -1, -1 };

        if (::pipe2 (report, O_CLOEXEC) != 0)
            return false;

        const auto child = ::fork();

        if (child == 0)
        {
            // A host that ignores SIGCHLD would have the opener reaped by the system before its
            // status is read (and would hand the opener that setting).
            ::sigaction (SIGCHLD, &defaultChildSignal, nullptr);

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

                ::execve (argv[0], argv.data(), environment);

                const int error = errno;
                (void) ::write (report[1], &error, sizeof (error));
                ::_exit (127);
            }

            if (grandchild < 0)
                ::_exit (1);

            if (watchMs <= 0)
                ::_exit (0);

#ifdef SYS_close_range
            // While it watches, this child holds nothing of the host's open but the report pipe:
            // no file, socket or pipe that the host closes meanwhile stays open for its sake.
            if (report[1] > 3)
                (void) ::syscall (SYS_close_range, 3u, static_cast<unsigned> (report[1] - 1), 0u);

            (void) ::syscall (SYS_close_range, static_cast<unsigned> (report[1] + 1), ~0u, 0u);
#endif

            ::_exit (watchOpener (grandchild, watchMs) ? 0 : 1);
        }

        ::close (report[1]);

        if (child < 0)
        {
            ::close (report[0]);
            return false;
        }

        const auto childSucceeded = reapChild (child, watchMs > 0 ? shouldStop : nullptr);

        // The write end's last copy closes at the exec (or with the grandchild): then the read ends.
        int error = 0;
        ssize_t got = 0;

        do
            got = ::read (report[0], &error, sizeof (error));
        while (got < 0 && errno == EINTR);

        ::close (report[0]);
        return childSucceeded && got == 0;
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
