/*
 * Turns the arguments after the program name into a HostOptions value or a usage error, and holds
 * the help text. parseCommandLine reads the command word and the bundle path first. It then walks
 * the remaining arguments once, checking each option's name, the command it belongs to and its
 * value with the small readers above it, and fills the options. Editor steps are appended to
 * actions in the order given. The first problem ends parsing with a message in ParseResult::error,
 * and a help request returns with no error and the help command.
 */
#include "HostOptions.h"

namespace kivane::host
{
namespace
{
    // Resolves a relative path against the current working directory; getChildFile leaves an
    // absolute path as given, so both forms work wherever a file is named.
    juce::File fileFromArgument (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    /** Reads a whole decimal number; gives nothing for any other text. */
    std::optional<long long> readWholeNumber (const juce::String& text)
    {
        const auto t = text.trim();

        // Only plain digits count, so signs, inner spaces, decimal points and exponents are
        // refused. The cap of 12 digits keeps the value below 10^12, well inside long long, so
        // getLargeIntValue cannot overflow. For example, ' 512 ' trims to 512, while '-1', '5e3'
        // and '' give nothing.
        if (t.isEmpty() || !t.containsOnly ("0123456789") || t.length() > 12)
            return std::nullopt;

        return t.getLargeIntValue();
    }

    // Reads a decimal number with no sign or exponent and at most one point, such as '44100' or
    // '44.1'; callers apply their own range to the result.
    std::optional<double> readPositiveNumber (const juce::String& text)
    {
        const auto t = text.trim();

        // The first and last index of '.' are equal both when there is no point (both -1) and when
        // there is exactly one, so only two or more points fail, e.g. '4.4.1'.
        if (t.isEmpty() || !t.containsOnly ("0123456789.") || t.indexOfChar ('.') != t.lastIndexOfChar ('.'))
            return std::nullopt;

        return t.getDoubleValue();
    }

    /** Reads two whole numbers joined by the separator ("1060x624", "-40,25"); negative ones
        only when allowed. */
    std::optional<juce::Point<int>> readPair (const juce::String& text, const juce::String& separator,
                                              bool allowNegative)
    {
        const auto at = text.indexOf (separator);

        // at <= 0 refuses both a missing separator (-1) and one at the very start, which would
        // leave the first number empty.
        if (at <= 0)
            return std::nullopt;

        // Each half is trimmed, a leading minus is taken off only when negatives are allowed, and
        // the magnitude is capped at maxWindowSide. '-40' with allowNegative gives -40, while for
        // --size the '-' stays in the text and the digit check refuses it.
        const auto readOne = [allowNegative] (juce::String part) -> std::optional<int>
        {
            part = part.trim();
            const auto negative = allowNegative && part.startsWithChar ('-');
            const auto number = readWholeNumber (negative ? part.substring (1) : part);

            if (!number.has_value() || *number > HostOptions::maxWindowSide)
                return std::nullopt;

            return static_cast<int> (negative ? -*number : *number);
        };

        const auto x = readOne (text.substring (0, at));
        // The second half starts after the whole separator; a second separator in it fails the
        // digit check, so '1x2x3' gives nothing.
        const auto y = readOne (text.substring (at + separator.length()));

        if (!x.has_value() || !y.has_value())
            return std::nullopt;

        return juce::Point<int> (*x, *y);
    }

    /** Reads a key chord such as ctrl+z, ctrl+shift+z or escape. */
    std::optional<KeyChord> readKeyChord (const juce::String& text)
    {
        // Keys by the names a user types, and the X server's names of their key symbols.
        static const std::pair<const char*, const char*> namedKeys[] = {
            { "escape", "Escape" }, { "return", "Return" }, { "enter", "Return" },
            { "tab", "Tab" },       { "space", "space" },   { "backspace", "BackSpace" },
            { "delete", "Delete" }, { "left", "Left" },     { "right", "Right" },
            { "up", "Up" },         { "down", "Down" },     { "home", "Home" },
            { "end", "End" },
        };

        KeyChord chord;
        // chord.text keeps the text as typed, case and all, for printing back; only the copy that
        // is split is lowercased, so 'Ctrl+Z' reads as control with key z.
        chord.text = text;
        auto parts = juce::StringArray::fromTokens (text.toLowerCase(), "+", {});

        if (parts.isEmpty())
            return std::nullopt;

        // The last '+'-separated token is the key and every token before it must be a modifier:
        // 'ctrl+shift+z' gives control and shift with key 'z', and 'escape' alone is a key with no
        // modifiers.
        const auto key = parts[parts.size() - 1].trim();
        parts.remove (parts.size() - 1);

        for (const auto& part : parts)
        {
            const auto modifier = part.trim();

            // Any token that is not a known modifier refuses the whole chord, so a key in a
            // modifier position, as in 'z+ctrl', fails because 'z' is read as a modifier.
            if (modifier == "ctrl" || modifier == "control")
                chord.control = true;
            else if (modifier == "shift")
                chord.shift = true;
            else if (modifier == "alt")
                chord.alt = true;
            else
                return std::nullopt;
        }

        // A single lowercase letter or digit is taken as its own key symbol.
        if (key.length() == 1 && key.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789"))
            chord.keySymbol = key;

        // Named keys map to the symbol spelling in namedKeys, so 'enter' and 'return' both send
        // Return. A key that matches neither form leaves keySymbol empty and is refused below.
        for (const auto& [name, symbol] : namedKeys)
            if (key == name)
                chord.keySymbol = symbol;

        if (chord.keySymbol.isEmpty())
            return std::nullopt;

        return chord;
    }
} // namespace

ParseResult parseCommandLine (const juce::StringArray& args)
{
    ParseResult result;
    auto& options = result.options;

    // With no arguments or a help word, the result is ok() with command left at help; nothing else
    // is read.
    if (args.isEmpty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help")
        return result;

    if (args[0] == "info")
        options.command = HostOptions::Command::info;
    else if (args[0] == "render")
        options.command = HostOptions::Command::render;
    else if (args[0] == "editor")
        options.command = HostOptions::Command::editor;
    else
    {
        result.error = "unknown command '" + args[0] + "' (expected info, render or editor)";
        return result;
    }

    // The bundle must be the second argument, and an option there means it was left out. So
    // '--help' after a command is reported as a missing bundle, not shown as help.
    if (args.size() < 2 || args[1].startsWith ("--"))
    {
        result.error = "missing the path of the .vst3 bundle";
        return result;
    }

    options.bundle = fileFromArgument (args[1]);
    const auto isRender = options.command == HostOptions::Command::render;
    const auto isEditor = options.command == HostOptions::Command::editor;

    for (int i = 2; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        // These lists classify one argument. takesValue says whether the next argument is consumed
        // as its value, and the other three name the one command an option is limited to. Options
        // in none of the three (--set, --state-in, --state-out) go with any command.
        const auto takesValue = arg == "--set" || arg == "--state-in" || arg == "--state-out" || arg == "--in"
                                || arg == "--out" || arg == "--rate" || arg == "--block" || arg == "--format"
                                || arg == "--size" || arg == "--drag-corner" || arg == "--click"
                                || arg == "--right-click" || arg == "--click-item" || arg == "--key" || arg == "--png"
                                || arg == "--reload";
        const auto isRenderOnly = arg == "--in" || arg == "--out" || arg == "--rate" || arg == "--block"
                                  || arg == "--format" || arg == "--demo" || arg == "--vary-blocks"
                                  || arg == "--automate" || arg == "--realtime-check";
        const auto isEditorOnly = arg == "--size" || arg == "--drag-corner" || arg == "--click"
                                  || arg == "--right-click" || arg == "--click-item" || arg == "--key" || arg == "--png"
                                  || arg == "--busy";
        const auto isInfoOnly = arg == "--reload";

        // Every known option is in takesValue or isRenderOnly except --busy, so this refuses
        // anything the lists do not name.
        if (!takesValue && !isRenderOnly && arg != "--busy")
        {
            result.error = "unknown option '" + arg + "'";
            return result;
        }

        // The command checks come before the value is consumed, so a misplaced option is reported
        // by its name, not as a missing value.
        if (isRenderOnly && !isRender)
        {
            result.error = "option " + arg + " belongs to the render command";
            return result;
        }

        if (isEditorOnly && !isEditor)
        {
            result.error = "option " + arg + " belongs to the editor command";
            return result;
        }

        if (isInfoOnly && (isRender || isEditor))
        {
            result.error = "option " + arg + " belongs to the info command";
            return result;
        }

        juce::String value;

        if (takesValue)
        {
            // A value is the next argument whatever it looks like, so '--out --demo' takes
            // '--demo' as the file name. i is advanced past it so the loop does not read it again
            // as an option.
            if (i + 1 >= args.size())
            {
                result.error = "option " + arg + " needs a value";
                return result;
            }

            value = args[++i];
        }

        if (arg == "--set")
        {
            const auto equals = value.indexOfChar ('=');

            // equals <= 0 refuses text without '=' and an empty id such as '=5'. The id is trimmed
            // but the value is kept as given, so 'pan=L 40' keeps 'L 40' with its space.
            if (equals <= 0)
            {
                result.error = "--set takes id=value, not '" + value + "'";
                return result;
            }

            options.settings.push_back ({ value.substring (0, equals).trim(), value.substring (equals + 1) });
        }
        else if (arg == "--state-in")
            options.stateIn = fileFromArgument (value);
        else if (arg == "--state-out")
            options.stateOut = fileFromArgument (value);
        else if (arg == "--in")
            options.input = fileFromArgument (value);
        else if (arg == "--out")
            options.output = fileFromArgument (value);
        else if (arg == "--demo")
            options.demo = true;
        else if (arg == "--vary-blocks")
            options.varyBlocks = true;
        else if (arg == "--automate")
            options.automate = true;
        else if (arg == "--busy")
            options.busy = true;
        else if (arg == "--realtime-check")
            options.realtimeCheck = true;
        else if (arg == "--reload")
        {
            const auto count = readWholeNumber (value);

            // The message spells out maxReloads' value of 1000 rather than reading the constant,
            // so changing one means changing the other. Zero is refused here; reloads stays 0 only
            // when the option is absent.
            if (!count.has_value() || *count < 1 || *count > HostOptions::maxReloads)
            {
                result.error = "--reload takes a count from 1 to 1000, not '" + value + "'";
                return result;
            }

            options.reloads = static_cast<int> (*count);
        }
        else if (arg == "--rate")
        {
            const auto rate = readPositiveNumber (value);

            // Accepted rates run from minSampleRate to maxSampleRate inclusive, and sampleRate
            // stays unset unless given; '44.1' reads as a number but is below 1000 and is refused.
            if (!rate.has_value() || *rate < HostOptions::minSampleRate || *rate > HostOptions::maxSampleRate)
            {
                result.error = "--rate takes a sample rate in hertz from 1000 to 1536000, not '" + value + "'";
                return result;
            }

            options.sampleRate = rate;
        }
        else if (arg == "--block")
        {
            const auto size = readWholeNumber (value);

            // Block sizes from 1 to maxBlockSize (1 << 20 = 1048576) inclusive; as with --reload,
            // the message writes the bounds out as text.
            if (!size.has_value() || *size < 1 || *size > HostOptions::maxBlockSize)
            {
                result.error = "--block takes a block size from 1 to 1048576, not '" + value + "'";
                return result;
            }

            options.blockSize = static_cast<int> (*size);
        }
        else if (arg == "--size")
        {
            const auto size = readPair (value, "x", false);

            // readPair already caps each side at maxWindowSide and refuses negatives; this adds
            // that neither side may be 0, so '1060x624' passes while '0x624' and '1060x' fail.
            if (!size.has_value() || size->x < 1 || size->y < 1)
            {
                result.error = "--size takes a window size WIDTHxHEIGHT in pixels (e.g. 1060x624), not '" + value + "'";
                return result;
            }

            // Editor steps are kept in command-line order, each with only the fields its kind uses
            // filled in.
            options.actions.push_back ({ EditorAction::Kind::resize, *size, {}, {} });
        }
        else if (arg == "--drag-corner" || arg == "--click" || arg == "--right-click" || arg == "--click-item")
        {
            const auto isDrag = arg == "--drag-corner";
            // Only --drag-corner takes negative numbers, as a distance may shrink the editor; the
            // three click options read non-negative points in the editor's layout, e.g. 530,312.
            const auto point = readPair (value, ",", isDrag);

            if (!point.has_value())
            {
                result.error =
                    isDrag ? "--drag-corner takes a distance DX,DY in pixels (e.g. 200,118), not '" + value + "'"
                           : arg + " takes a point X,Y in the editor's layout (e.g. 530,312), not '" + value + "'";
                return result;
            }

            // The last branch can only be --click-item, since the enclosing test names just these
            // four options.
            const auto kind = isDrag                   ? EditorAction::Kind::dragCorner
                              : arg == "--click"       ? EditorAction::Kind::click
                              : arg == "--right-click" ? EditorAction::Kind::rightClick
                                                       : EditorAction::Kind::clickItem;
            options.actions.push_back ({ kind, *point, {}, {} });
        }
        else if (arg == "--key")
        {
            const auto chord = readKeyChord (value);

            if (!chord.has_value())
            {
                result.error =
                    "--key takes a key with optional modifiers (ctrl+z, ctrl+shift+z, escape), not '" + value + "'";
                return result;
            }

            options.actions.push_back ({ EditorAction::Kind::key, {}, *chord, {} });
        }
        else if (arg == "--png")
            options.actions.push_back ({ EditorAction::Kind::picture, {}, {}, fileFromArgument (value) });
        else if (arg == "--format")
        {
            // Only the exact lowercase words are accepted, so 'Float' fails; without the option
            // the format keeps its float32 default.
            if (value == "float")
                options.format = OutputFormat::float32;
            else if (value == "pcm24")
                options.format = OutputFormat::pcm24;
            else
            {
                result.error = "--format takes float or pcm24, not '" + value + "'";
                return result;
            }
        }
    }

    if (isRender)
    {
        // A render needs exactly one source. has_value() equals demo both when both are given and
        // when neither is, and those are the two cases refused. The output file is then required,
        // while rate and block size may keep their defaults.
        if (options.input.has_value() == options.demo)
        {
            result.error = "render needs exactly one source: --in file.wav or --demo";
            return result;
        }

        if (!options.output.has_value())
        {
            result.error = "render needs --out file.wav";
            return result;
        }
    }

    return result;
}

juce::String usageText()
{
    // The raw string literal prints as written, line breaks included. Its option names, ranges and
    // output keywords describe the parser above and the commands' output, so a new option needs an
    // entry here as well as in the parser's lists.
    return R"(kivane-host: loads a VST3 bundle as a host does, and reports, sets, renders, shows its editor
and saves.

Usage:
  kivane-host info <bundle.vst3> [--state-in FILE] [--set ID=VALUE]... [--reload N] [--state-out FILE]
  kivane-host render <bundle.vst3> (--in FILE.wav | --demo) --out FILE.wav
                     [--rate HZ] [--block N] [--vary-blocks] [--format float|pcm24]
                     [--automate] [--realtime-check]
                     [--state-in FILE] [--set ID=VALUE]... [--state-out FILE]
  kivane-host editor <bundle.vst3> [--state-in FILE] [--set ID=VALUE]...
                     [--size WxH] [--drag-corner DX,DY] [--click X,Y] [--right-click X,Y]
                     [--click-item X,Y] [--key KEYS] [--png FILE.png]... [--busy]
                     [--state-out FILE]

  info      prints the plug-in's identity, its program name, its buses and one line per parameter.
  render    runs a WAV file (mono or stereo) or the built-in demo signal through the plug-in and
            writes the result; prints the output file, its length and each channel's peak.
  editor    opens the plug-in's editor embedded in a window of its own on the X display, waits
            until it shows and prints its size; then does the --size, --drag-corner, --click,
            --right-click, --click-item, --key and --png steps in the order given, each through
            the X server as a person or a DAW would, and prints the outcome of each.
            Needs an X display (DISPLAY) with the XTest extension, e.g. under xvfb-run.

Options:
  --set ID=VALUE   sets a parameter. ID is the VST3 parameter id that info prints, or the plug-in's
                   own parameter id (e.g. pan). VALUE is what a host's value field takes: the text
                   the parameter parses (pan="L 40", xoverHz=800, maxDelay=1.2); a choice or switch
                   takes one of its value texts (method=Both, mono=On) or its index (method=1).
  --state-in FILE  restores the plug-in's state from FILE before anything else.
  --state-out FILE saves the plug-in's state to FILE at the end.
  --reload N       saves the state and restores it into a new instance, N times, as a project
                   closed and opened again; the last instance is the one reported. Prints how
                   many of the saved states differed from the one before.
  --in FILE.wav    the signal to render; resampled when --rate differs from the file's rate.
  --demo           a built-in 4-second test signal: a tone with noise bursts, centred.
  --out FILE.wav   the rendered file (stereo).
  --rate HZ        the sample rate to run at (default: the input file's, or 48000 for --demo).
  --block N        the block size (default 512); with --vary-blocks, the largest block.
  --vary-blocks    changes the block size on every call, 0 and 1 included.
  --format F       float (32-bit float WAV, the default) or pcm24 (24-bit WAV).
  --size WxH       (editor) the host sizes the editor to W x H pixels; the editor may adjust it.
  --drag-corner DX,DY
                   (editor) drags the editor's bottom-right corner by DX, DY pixels.
  --click X,Y      (editor) a left click at X, Y in the editor's layout: its pixels at scale 1,
                   1060 wide, scaled to the editor's current size.
  --right-click X,Y
                   (editor) a right click there, as opens a context menu.
  --click-item X,Y (editor) a left click there on an item of a menu that the step before opened,
                   as a person clicks what they see: once what the display shows at X, Y changed
                   from how it was before that step (up to 10 seconds), and the menu has been open
                   longer than it ignores clicks for.
  --key KEYS       (editor) presses a key with modifiers: ctrl+z, ctrl+shift+z, alt+y, escape,
                   a letter, a digit, return, tab, space, backspace, delete, left, right, up,
                   down, home, end.
  --png FILE.png   (editor) writes what the X server shows in the window (the part on the screen)
                   at that point of the steps; given more than once, one picture each time.
  --busy           (editor) clicks as a busy machine meets them: the host and the plug-in handle
                   no event from a click's press until its release has gone through the X server
                   (and a window manager that holds the click), and the host's window takes the
                   focus before the click and again once it is handled, stamped with the click's
                   time, as a window manager that focuses a window on a click does when it gets to
                   it before the plug-in handles the click or after.
  --automate       moves the pan, the lows pan and the crossover before every block, as host
                   automation does.
  --realtime-check runs the blocks on an audio thread of their own and counts the allocations,
                   frees and mutex locks made inside the plug-in's process calls.

Output lines are tab-separated, each led by a keyword:
  name, vendor, version, category, format, program: one value each
  bus          input|output, index, name, channel layout, channel count, enabled|disabled
  parameters   count
  param        index, id, name, default value, default text, current text, current value
  output, rate, frames, seconds, blocks: the render; peak: channel, dBFS, linear
  state-in, state-out: file, size in bytes
  editor, size, drag: the editor's width and height in pixels once it shows, after --size and
               after --drag-corner
  click        the point in the editor's layout, and where it was clicked on the display (a right
               click and a menu item's click too)
  key          the keys pressed
  changed      after a click or a key, one per parameter that it changed: index, id, current
               text, current value
  png          file, width, height
  param        (editor) at the end, one per parameter as info prints them
  reload       count, number of saved states that differed from the one before
  realtime     allocations, count, frees, count, locks, count, whether malloc is counted (malloc|new)

Exit code: 0 on success, 1 on any failure, 2 on a usage error.
)";
}
} // namespace kivane::host
