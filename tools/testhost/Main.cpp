// kivane-host: loads a VST3 bundle as a DAW does and reports on it, sets its parameters, runs
// audio through it, opens its editor and saves or restores its state. See usageText() for the
// command line.

#include "AudioFiles.h"
#include "DemoSignal.h"
#include "EditorWindow.h"
#include "HostOptions.h"
#include "HostedPlugin.h"
#include "OutputLines.h"
#include "ScreenConnection.h"

#include "support/RealtimeProbe.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <dlfcn.h>
#include <iostream>
#include <thread>

namespace kivane::host
{
namespace
{
    // Exit codes: 0 is success, 1 is any failure reported through fail(), and 2 is a command line
    // that did not parse.
    constexpr int exitFailure = 1;
    constexpr int exitUsage = 2;
    constexpr double demoSampleRate = 48000.0;

    // Writes the message to standard error and gives exitFailure, so callers can end with a single
    // `return fail (...)`.
    int fail (const juce::String& message)
    {
        std::cerr << "kivane-host: error: " << message << std::endl;
        return exitFailure;
    }

    // Flushes at once, so the report lines come out in order even when the process ends early
    // through fail().
    void print (const juce::String& text) { std::cout << text << std::flush; }

    /** Points the real-time probe at the bundle's loaded module. */
    bool countOnlyCallsFromModule (const juce::File& bundle)
    {
        for (const auto& library :
             bundle.getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "*.so"))
        {
            auto* handle = dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);

            if (handle == nullptr)
                continue;

            const auto* entry = dlsym (handle, "GetPluginFactory");
            // The short-circuit keeps the probe from being called with a null address.
            const auto found = entry != nullptr && testing::realtime::countOnlyCallsFrom (entry);
            // Balances the reference count that the successful dlopen added; the module stays
            // loaded because the plug-in instance still holds it.
            dlclose (handle);

            if (found)
                return true;
        }

        return false;
    }

    /** Restores the state and applies the --set options, in that order. */
    juce::Result applyStateAndSettings (HostedPlugin& plugin, const HostOptions& options)
    {
        // The state is restored first, so any --set option overrides a value the state file also
        // holds. The first failure stops the rest and is passed back unchanged.
        if (options.stateIn.has_value())
        {
            if (auto result = plugin.restoreState (*options.stateIn); result.failed())
                return result;

            print (outputLine (
                { "state-in", options.stateIn->getFullPathName(), juce::String (options.stateIn->getSize()) }));
        }

        for (const auto& setting : options.settings)
            if (auto result = plugin.setParameter (setting); result.failed())
                return result;

        return juce::Result::ok();
    }

    // Writes nothing and succeeds when no output state file was asked for. Otherwise the byte
    // count saveState reports goes into the state-out line.
    juce::Result saveStateIfAsked (HostedPlugin& plugin, const HostOptions& options)
    {
        if (!options.stateOut.has_value())
            return juce::Result::ok();

        size_t bytes = 0;

        if (auto result = plugin.saveState (*options.stateOut, bytes); result.failed())
            return result;

        print (outputLine ({ "state-out", options.stateOut->getFullPathName(), juce::String (bytes) }));
        return juce::Result::ok();
    }

    // Loads at a fixed 48 kHz, whatever the options say. It applies state and settings and hands
    // them to the plug-in. It can then round-trip the state, and it prints the description. The
    // state is saved last, so it reflects any reloads.
    int runInfo (const HostOptions& options)
    {
        constexpr double infoSampleRate = 48000.0;
        juce::String error;
        auto plugin = HostedPlugin::load (options.bundle, infoSampleRate, options.blockSize, error);

        if (plugin == nullptr)
            return fail (error);

        if (auto result = applyStateAndSettings (*plugin, options); result.failed())
            return fail (result.getErrorMessage());

        // The plug-in hears parameter changes with the next block it is given.
        plugin->prepare (infoSampleRate, options.blockSize);
        plugin->flushParameters();

        // Each round saves the state, destroys the instance, loads a fresh one, restores and
        // flushes. It counts the rounds in which the state read back differs byte for byte from
        // what was saved. For example, reloads=3 with a stable plug-in prints "reload 3 0".
        if (options.reloads > 0)
        {
            int changed = 0;

            for (int i = 0; i < options.reloads; ++i)
            {
                const auto saved = plugin->state();
                // The old instance is destroyed before the new one is loaded, so the two never
                // exist side by side.
                plugin.reset();
                plugin = HostedPlugin::load (options.bundle, infoSampleRate, options.blockSize, error);

                if (plugin == nullptr)
                    return fail (error);

                plugin->restoreState (saved);
                plugin->prepare (infoSampleRate, options.blockSize);
                plugin->flushParameters();

                if (plugin->state() != saved)
                    ++changed;
            }

            print (outputLine ({ "reload", juce::String (options.reloads), juce::String (changed) }));
        }

        print (plugin->describe());

        if (auto result = saveStateIfAsked (*plugin, options); result.failed())
            return fail (result.getErrorMessage());

        return 0;
    }

    // The source is either the demo signal or a WAV file. A WAV is resampled only when a rate was
    // given, and a demo is generated at that rate or at 48 kHz. The plug-in then runs at the
    // source's rate.
    int runRender (const HostOptions& options)
    {
        AudioClip source;

        if (options.demo)
        {
            source.sampleRate = options.sampleRate.value_or (demoSampleRate);
            source.samples = makeDemoSignal (source.sampleRate);
        }
        else
        {
            if (auto result = readWav (*options.input, source); result.failed())
                return fail (result.getErrorMessage());

            if (options.sampleRate.has_value())
                source = resampled (source, *options.sampleRate);
        }

        const auto sampleRate = source.sampleRate;
        auto blockSizes =
            options.varyBlocks ? BlockSizes::varying (options.blockSize) : BlockSizes::fixed (options.blockSize);

        juce::String error;
        // The plug-in is loaded and later prepared with the largest block the BlockSizes can give,
        // so a varying sequence never exceeds the prepared maximum.
        auto plugin = HostedPlugin::load (options.bundle, sampleRate, blockSizes.largest(), error);

        if (plugin == nullptr)
            return fail (error);

        // The main input bus is matched to the source's channel count before the state and the
        // --set values are applied.
        if (auto result = plugin->setInputChannels (source.samples.getNumChannels()); result.failed())
            return fail (result.getErrorMessage());

        if (auto result = applyStateAndSettings (*plugin, options); result.failed())
            return fail (result.getErrorMessage());

        // The signal is processed in place in a buffer wide enough for the input and the output.
        const auto numFrames = source.samples.getNumSamples();
        const auto numOutputs = plugin->numOutputChannels();
        // Width is the larger of the input and output counts. For example, a mono source into a
        // stereo output gives two channels. Channel 0 holds the source and channel 1 stays at the
        // zeros from clear().
        juce::AudioBuffer<float> audio (juce::jmax (source.samples.getNumChannels(), numOutputs), numFrames);
        audio.clear();

        for (int ch = 0; ch < source.samples.getNumChannels(); ++ch)
            audio.copyFrom (ch, 0, source.samples, ch, 0, numFrames);

        plugin->prepare (sampleRate, blockSizes.largest());
        const HostedPlugin::ProcessOptions processOptions{ options.automate, options.realtimeCheck };
        int calls = 0;

        // The probe is aimed at the module before the counters are reset, so the counts cover only
        // the process calls on the new thread.
        if (options.realtimeCheck)
        {
            // As a DAW does: the blocks come from an audio thread, not the message thread.
            // Only what the module's own code does counts, not this host's side of the calls.
            if (!countOnlyCallsFromModule (options.bundle))
                return fail ("cannot find the loaded module of " + options.bundle.getFullPathName());

            testing::realtime::resetCounts();
            // The thread captures by reference. join() comes before anything reads calls or audio,
            // so the buffer and the count are not shared while the thread runs.
            std::thread audioThread ([&] { calls = plugin->process (audio, blockSizes, processOptions); });
            audioThread.join();
        }
        else
        {
            calls = plugin->process (audio, blockSizes, processOptions);
        }

        // Deactivated before the output is written and before any state save.
        plugin->release();

        // Wraps the first numOutputs channels of the working buffer without copying them. Any
        // wider input channels are left out of the file.
        const juce::AudioBuffer<float> output (audio.getArrayOfWritePointers(), numOutputs, numFrames);

        if (auto result = writeWav (*options.output, output, sampleRate, options.format); result.failed())
            return fail (result.getErrorMessage());

        print (outputLine ({ "output", options.output->getFullPathName(),
                             options.format == OutputFormat::pcm24 ? "pcm24" : "float" }));
        print (outputLine ({ "rate", fixedDecimals (sampleRate, 0) }));
        print (outputLine ({ "frames", juce::String (numFrames) }));
        print (outputLine ({ "seconds", fixedDecimals (numFrames / sampleRate, 6) }));
        print (outputLine ({ "blocks", juce::String (calls), blockSizes.isVarying() ? "varying" : "fixed",
                             juce::String (blockSizes.largest()) }));

        // The peak line prints dBFS as 20·log10(peak). For example, a peak of 0.5 gives -6.02, and
        // a silent channel prints -inf instead of taking the log of zero.
        int nonFinite = 0;
        const auto peaks = measurePeaks (output);

        for (size_t ch = 0; ch < peaks.size(); ++ch)
        {
            const auto peak = peaks[ch].peak;
            nonFinite += peaks[ch].nonFinite;
            print (outputLine ({ "peak", juce::String (static_cast<int> (ch)),
                                 peak > 0.0f ? fixedDecimals (20.0 * std::log10 (peak), 2) : juce::String ("-inf"),
                                 fixedDecimals (peak, 6) }));
        }

        // The allocation, free and lock counts are the ones gathered during the audio-thread run.
        // The last field names which allocation path the probe counts.
        if (options.realtimeCheck)
            print (outputLine ({ "realtime", "allocations", juce::String (testing::realtime::allocations.load()),
                                 "frees", juce::String (testing::realtime::frees.load()), "locks",
                                 juce::String (testing::realtime::locks.load()),
                                 testing::realtime::countsMalloc() ? "malloc" : "new" }));

        if (auto result = saveStateIfAsked (*plugin, options); result.failed())
            return fail (result.getErrorMessage());

        // Checked last, so the WAV, the report and any state file are still written before a
        // non-finite output turns into a failure.
        if (nonFinite > 0)
            return fail ("the output holds " + juce::String (nonFinite) + " samples that are not finite");

        return 0;
    }

    /** Prints a line for each parameter whose value differs from before. */
    void printChanges (const HostedPlugin& plugin, const std::vector<float>& before)
    {
        const auto after = plugin.parameterValues();

        // Compares only up to the shorter of the two lists, so a change in the parameter count
        // cannot index past either one.
        for (size_t i = 0; i < after.size() && i < before.size(); ++i)
        {
            if (after[i] != before[i])
            {
                auto fields = plugin.parameterState (static_cast<int> (i));
                fields.insert (0, "changed");
                print (outputLine (fields));
            }
        }
    }

    // Prints the editor's initial size, then performs each action in order and stops at the first
    // failure. Clicks and keys report which parameters moved, by comparing values taken just
    // before the action.
    juce::Result runEditorActions (HostedPlugin& plugin, EditorWindow& window, const HostOptions& options)
    {
        const auto printSize = [&window] (const juce::String& keyword)
        {
            const auto area = window.pluginArea();
            print (outputLine ({ keyword, juce::String (area.getWidth()), juce::String (area.getHeight()) }));
        };

        printSize ("editor");

        // What the display showed where a menu item is clicked, before the step that opens the menu.
        juce::Image itemShownBefore;

        for (size_t index = 0; index < options.actions.size(); ++index)
        {
            const auto& action = options.actions[index];
            const auto before = plugin.parameterValues();
            const auto next = index + 1;
            // When the next action is a menu-item click, the display around its point is captured
            // now, before the current action opens the menu. clickMenuItem can then compare
            // against what was there beforehand.
            auto nextItemShownBefore =
                next < options.actions.size() && options.actions[next].kind == EditorAction::Kind::clickItem
                    ? window.captureAround (options.actions[next].point)
                    : juce::Image();

            switch (action.kind)
            {
                case EditorAction::Kind::resize:
                    if (auto result = window.resizeTo (action.point); result.failed())
                        return result;

                    printSize ("size");
                    break;

                case EditorAction::Kind::dragCorner:
                    if (auto result = window.dragCorner (action.point); result.failed())
                        return result;

                    printSize ("drag");
                    break;

                case EditorAction::Kind::click:
                case EditorAction::Kind::rightClick:
                case EditorAction::Kind::clickItem:
                {
                    juce::Point<int> at;
                    // X numbers the left button 1 and the right button 3.
                    const auto button = action.kind == EditorAction::Kind::rightClick ? 3 : 1;
                    const auto result = action.kind == EditorAction::Kind::clickItem
                                            ? window.clickMenuItem (action.point, itemShownBefore, at)
                                            : window.click (action.point, at, button);

                    if (result.failed())
                        return result;

                    // Prints both the requested point and the point the window reports it actually
                    // clicked.
                    print (outputLine ({ "click", juce::String (action.point.x), juce::String (action.point.y),
                                         juce::String (at.x), juce::String (at.y) }));
                    printChanges (plugin, before);
                    break;
                }

                case EditorAction::Kind::key:
                    if (auto result = window.pressKeys (action.key); result.failed())
                        return result;

                    print (outputLine ({ "key", action.key.text }));
                    printChanges (plugin, before);
                    break;

                case EditorAction::Kind::picture:
                {
                    const auto image = window.capture();

                    if (!image.isValid())
                        return juce::Result::fail ("the display gave no picture of the window");

                    // Removed first because a JUCE FileOutputStream appends to an existing file,
                    // which would leave the old bytes in front of the new PNG.
                    action.file.deleteFile();
                    juce::FileOutputStream stream (action.file);
                    juce::PNGImageFormat png;

                    if (!stream.openedOk() || !png.writeImageToStream (image, stream))
                        return juce::Result::fail ("cannot write " + action.file.getFullPathName());

                    print (outputLine ({ "png", action.file.getFullPathName(), juce::String (image.getWidth()),
                                         juce::String (image.getHeight()) }));
                    break;
                }
            }

            // Moved in only after the action has run, so the following clickItem sees the picture
            // taken before its menu was opened.
            itemShownBefore = std::move (nextItemShownBefore);
        }

        return juce::Result::ok();
    }

    int runEditor (const HostOptions& options, ScreenConnection& screen)
    {
        // Fails early when the screen connection cannot be used, before any plug-in is loaded.
        if (!screen.isUsable())
            return fail ("the editor needs an X display with the XTest extension (DISPLAY; e.g. run under xvfb-run)");

        constexpr double editorSampleRate = 48000.0;
        juce::String error;
        auto plugin = HostedPlugin::load (options.bundle, editorSampleRate, options.blockSize, error);

        if (plugin == nullptr)
            return fail (error);

        if (auto result = applyStateAndSettings (*plugin, options); result.failed())
            return fail (result.getErrorMessage());

        // As a DAW's plug-in is: ready to play, the values set so far handed over.
        plugin->prepare (editorSampleRate, options.blockSize);
        plugin->flushParameters();

        // The editor may be null; the plug-in stays alive and must outlive it.
        auto editor = plugin->createEditor();

        if (editor == nullptr)
            return fail ("the plug-in has no editor");

        auto result = juce::Result::ok();

        {
            EditorWindow window (std::move (editor), plugin->name(), screen);
            window.setBusy (options.busy);
            result = window.show();

            if (result.wasOk())
                result = runEditorActions (*plugin, window, options);
        }

        // What the closed window and editor posted is delivered before the plug-in goes, however
        // the actions ended.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

        // Checked only after the window is gone and pending messages have been run, so a failed
        // action still tears down in the same order.
        if (result.failed())
            return fail (result.getErrorMessage());

        // The final parameter table and state reflect every change the editor actions made.
        print (plugin->describeParameters());

        if (auto saved = saveStateIfAsked (*plugin, options); saved.failed())
            return fail (saved.getErrorMessage());

        return 0;
    }
} // namespace

// A parse error prints the reason and the usage to standard error and returns 2, before any
// display or JUCE set-up.
static int run (const juce::StringArray& args)
{
    const auto parsed = parseCommandLine (args);

    if (!parsed.ok())
    {
        std::cerr << "kivane-host: " << parsed.error << "\n\n" << usageText() << std::flush;
        return exitUsage;
    }

    // The editor's display is opened before JUCE connects to it (see ScreenConnection).
    std::unique_ptr<ScreenConnection> screen;

    // Only the editor command gets a ScreenConnection. The editor case below dereferences it, and
    // that is valid only because both use the same condition.
    if (parsed.options.command == HostOptions::Command::editor)
        screen = std::make_unique<ScreenConnection>();

    // A VST3 host runs its plug-ins' set-up and parameter traffic on its message thread: this one.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // help falls through to print the usage on standard output and return 0.
    switch (parsed.options.command)
    {
        case HostOptions::Command::info:
            return runInfo (parsed.options);
        case HostOptions::Command::render:
            return runRender (parsed.options);
        case HostOptions::Command::editor:
            return runEditor (parsed.options, *screen);
        case HostOptions::Command::help:
            break;
    }

    print (usageText());
    return 0;
}
} // namespace kivane::host

int main (int argc, char* argv[])
{
    // argv[0] is skipped, so args holds only the options, each decoded as UTF-8.
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    return kivane::host::run (args);
}
