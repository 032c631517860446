#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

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

/** A key pressed with modifiers, as the editor command sends it: the key is named as the X server
    names its key symbols (z, Escape, Return). */
struct KeyChord
{
    bool control = false;
    bool shift = false;
    bool alt = false;
    juce::String keySymbol;
    /** The text given on the command line, printed back. */
    juce::String text;
};

/** One step of the editor command, done in the order given. */
struct EditorAction
{
    enum class Kind
    {
        resize,     // --size: the host sizes the editor's window to (x, y) pixels
        dragCorner, // --drag-corner: the editor's bottom-right corner dragged by (x, y) pixels
        click,      // --click: a left click at (x, y) in the editor's own layout
        rightClick, // --right-click: a right click there, as opens a context menu
        clickItem,  // --click-item: a left click there on an item of the menu the step before opened
        key,        // --key: a key pressed through the X server
        picture     // --png: what the display shows in the window, written to a file
    };

    Kind kind = Kind::resize;
    juce::Point<int> point;
    KeyChord key;
    juce::File file;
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
        render,
        editor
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

    // editor only
    std::vector<EditorAction> actions;
    /** Clicks whose press and release both go through before the host handles any event, with
        the host's window taking the focus before each click and after it. */
    bool busy = false;

    /** The block size when none is given. */
    static constexpr int defaultBlockSize = 512;
    /** The largest block size accepted. */
    static constexpr int maxBlockSize = 1 << 20;
    /** The range of sample rates accepted, in hertz. */
    static constexpr double minSampleRate = 1000.0;
    static constexpr double maxSampleRate = 1536000.0;
    /** The largest window side the editor command asks for, and the largest corner drag. */
    static constexpr int maxWindowSide = 8192;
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
