#include "DefaultProgram.h"

#if JUCE_LINUX || JUCE_BSD
#include <cerrno>
#include <fcntl.h>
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

    /** Waits for a child that ends at once, through interruptions; true when it exited with 0. */
    bool reapChild (pid_t child)
    {
        int status = 0;

        while (::waitpid (child, &status, 0) < 0)
            if (errno != EINTR)
                return false;

        return WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }
} // namespace
#endif

bool openWithDefaultProgram (const juce::String& pathOrUrl)
{
#if JUCE_LINUX || JUCE_BSD
    // The opener is started as a grandchild: the child in between ends at once and is reaped here,
    // so the opener belongs to the system's reaper from the start. However long it runs, it never
    // waits for this process to collect it, and nothing here waits for it.
    const auto opener = findOpener();

    if (opener.isEmpty())
        return false;

    // Everything the children use is made before the fork: after it only calls that are safe in
    // the child of a threaded process are made.
    const std::string program = opener.toStdString(), argument = pathOrUrl.toStdString();
    std::vector<char*> argv{ const_cast<char*> (program.c_str()), const_cast<char*> (argument.c_str()), nullptr };
    char** const environment = environ;

    // The exec's failure comes back through a pipe that the exec closes when it succeeds.
    int report[2] = { -1, -1 };

    if (::pipe2 (report, O_CLOEXEC) != 0)
        return false;

    const auto child = ::fork();

    if (child == 0)
    {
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

        ::_exit (grandchild > 0 ? 0 : 1);
    }

    ::close (report[1]);

    if (child < 0)
    {
        ::close (report[0]);
        return false;
    }

    const auto forked = reapChild (child);

    // The write end's last copy closes at the exec (or with the grandchild): then the read ends.
    int error = 0;
    ssize_t got = 0;

    do
        got = ::read (report[0], &error, sizeof (error));
    while (got < 0 && errno == EINTR);

    ::close (report[0]);
    return forked && got == 0;
#else
    if (juce::File::isAbsolutePath (pathOrUrl))
        return juce::File (pathOrUrl).startAsProcess();

    return juce::URL (pathOrUrl).launchInDefaultBrowser();
#endif
}
} // namespace kivane
