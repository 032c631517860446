#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace kivane::host
{
/** One --set option: a parameter id and the value given for it. */
struct ParameterSetting
{
    juce::String id;
    juce::String value;
};

/** The format of the rendered WAV file. */
enum class OutputFormat
{
    float32,
    pcm24
};

/** What the command line asks for. */
struct HostOptions
{
    enum class Command
    {
        help,
        info,
        render
    };

    Command command = Command::help;
    juce::File bundle;

    std::vector<ParameterSetting> settings;
    std::optional<juce::File> stateIn, stateOut;

    /** How many times the state is saved and restored into a new instance (info only). */
    int reloads = 0;

    // render only
    std::optional<juce::File> input;
    bool demo = false;
    std::optional<juce::File> output;
    std::optional<double> sampleRate;
    int blockSize = 512;
    bool varyBlocks = false;
    OutputFormat format = OutputFormat::float32;
    bool automate = false;
    bool realtimeCheck = false;

    /** The most reloads accepted. */
    static constexpr int maxReloads = 1000;

    /** The block size when none is given. */
    static constexpr int defaultBlockSize = 512;
    /** The largest block size accepted. */
    static constexpr int maxBlockSize = 1 << 20;
    /** The range of sample rates accepted, in hertz. */
    static constexpr double minSampleRate = 1000.0;
    static constexpr double maxSampleRate = 1536000.0;
};

/** The outcome of parsing: the options, or a message saying what is wrong. */
struct ParseResult
{
    HostOptions options;
    juce::String error;

    bool ok() const { return error.isEmpty(); }
};

/** Reads the arguments that follow the program name. Relative paths are taken from the current
    working directory. */
ParseResult parseCommandLine (const juce::StringArray& args);

/** The usage text printed by --help and after a usage error. */
juce::String usageText();
} // namespace kivane::host
