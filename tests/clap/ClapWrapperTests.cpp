// The wrapper built into the test program around a processor the test can reach, for what a
// host cannot cause from outside: edits made on the processor's side (its editor, undo, presets,
// linked instances) and how they travel to the host.

#include "ClapEditor.h"
#include "ClapPlugin.h"
#include "ClapTestHost.h"
#include "ParameterEventWriter.h"
#include "WrappedInstance.h"

#include "engine/KivaneProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <future>
#include <map>
#include <random>
#include <set>
#include <thread>

namespace kivane::clap::test
{
namespace
{
    /** One wrapped KivaneProcessor, initialised, with its host. */
    struct Wrapped
    {
        const clap_plugin_params& params() const
        {
            return *static_cast<const clap_plugin_params*> (plugin->get_extension (plugin, clapExtParams));
        }

        clap_id idOf (const char* parameterID) const
        {
            return ClapParameterMap::stableIdFor (*processor->parameters.getParameter (parameterID), 0);
        }

        std::vector<OutputEvents::Event> flush()
        {
            InputEvents none;
            OutputEvents out;
            params().flush (plugin, none.list(), out.list());
            return out.received;
        }

        /** A complete user gesture on one parameter, as the editor makes it. */
        void edit (const char* parameterID, std::initializer_list<float> normalisedValues)
        {
            auto* param = processor->parameters.getParameter (parameterID);
            param->beginChangeGesture();

            for (auto v : normalisedValues)
                param->setValueNotifyingHost (v);

            param->endChangeGesture();
        }

        TestHost host;
        WrappedInstance instance{ host };
        const clap_plugin* plugin = instance.plugin;
        KivaneProcessor* processor = instance.processor;
    };

    using Event = OutputEvents::Event;

    Event begin (clap_id id) { return { CLAP_EVENT_PARAM_GESTURE_BEGIN, 0, id, 0.0 }; }
    Event end (clap_id id) { return { CLAP_EVENT_PARAM_GESTURE_END, 0, id, 0.0 }; }
    Event value (clap_id id, double v) { return { CLAP_EVENT_PARAM_VALUE, 0, id, v }; }

    /** One process call on a block of a steady 0.1, in place, with these events in and out. */
    clap_process_status processBlock (const clap_plugin* plugin, uint32_t frames, const InputEvents& in,
                                      OutputEvents& out)
    {
        std::vector<float> left (frames, 0.1f), right (frames, 0.1f);
        float* pointers[2] = { left.data(), right.data() };
        clap_audio_buffer io{ pointers, nullptr, 2, 0, 0 };
        clap_process data{};
        data.frames_count = frames;
        data.audio_inputs = &io;
        data.audio_outputs = &io;
        data.audio_inputs_count = 1;
        data.audio_outputs_count = 1;
        data.in_events = in.list();
        data.out_events = out.list();
        return plugin->process (plugin, &data);
    }
} // namespace

TEST (ClapWrapper, AnEditWhileTheHostIsIdleAsksForAFlushAndComesOutAsAGesture)
{
    Wrapped w;
    const auto pan = w.idOf (paramIDs::pan), method = w.idOf (paramIDs::method);

    w.edit (paramIDs::pan, { 0.25f, 0.5f });
    w.edit (paramIDs::method, { 1.0f });
    EXPECT_EQ (w.host.flushRequests, 1); // one request until the host flushes

    const std::vector<Event> expected{ begin (pan),    value (pan, 0.25),   value (pan, 0.5), end (pan),
                                       begin (method), value (method, 2.0), end (method) };
    EXPECT_EQ (w.flush(), expected);
    EXPECT_TRUE (w.flush().empty());

    w.edit (paramIDs::pan, { 0.75f });
    EXPECT_EQ (w.host.flushRequests, 2);
    EXPECT_EQ (w.flush(), (std::vector<Event>{ begin (pan), value (pan, 0.75), end (pan) }));
}

TEST (ClapWrapper, AnEditWhileProcessingTravelsWithTheNextBlock)
{
    Wrapped w;
    const auto bypass = w.idOf (paramIDs::bypass);
    ASSERT_TRUE (w.plugin->activate (w.plugin, 48000.0, 1, 128));
    ASSERT_TRUE (w.plugin->start_processing (w.plugin));

    // A preset load or an undo sets each parameter inside its own gesture.
    w.processor->applyPresetValues ({ { paramIDs::pan, -1.0f } });
    w.edit (paramIDs::bypass, { 1.0f });
    EXPECT_EQ (w.host.flushRequests, 0);

    InputEvents in;
    in.addValue (64, w.idOf (paramIDs::mono), 1.0); // the host's own change is not sent back
    OutputEvents out;
    ASSERT_EQ (processBlock (w.plugin, 128, in, out), CLAP_PROCESS_CONTINUE);

    const auto pan = w.idOf (paramIDs::pan);
    EXPECT_EQ (out.received, (std::vector<Event>{ begin (pan), value (pan, 0.0), end (pan), begin (bypass),
                                                  value (bypass, 1.0), end (bypass) }));

    // Edits left over when the host stops processing are flushed from the main thread.
    w.edit (paramIDs::bypass, { 0.0f });
    w.plugin->stop_processing (w.plugin);
    EXPECT_EQ (w.host.flushRequests, 0);
    w.host.pump (w.plugin);
    EXPECT_EQ (w.host.flushRequests, 1);
    EXPECT_EQ (w.flush(), (std::vector<Event>{ begin (bypass), value (bypass, 0.0), end (bypass) }));
    w.plugin->deactivate (w.plugin);
}

TEST (ClapWrapper, TheLatestValueSurvivesABacklogTheHostNeverTookAndAFullEventList)
{
    Wrapped w;
    const auto pan = w.idOf (paramIDs::pan);
    auto* param = w.processor->parameters.getParameter (paramIDs::pan);
    const auto edits = static_cast<int> (ParameterEventWriter::capacity) + 500;

    for (int i = 0; i < edits; ++i)
        param->setValueNotifyingHost (static_cast<float> (i % 1000) / 1000.0f);

    const auto last = static_cast<double> (param->getValue());

    // The host's list takes only some events: the rest wait, and the final value arrives.
    InputEvents none;
    OutputEvents partial;
    partial.capacity = 10;
    w.params().flush (w.plugin, none.list(), partial.list());
    EXPECT_EQ (partial.received.size(), 10u);

    auto rest = w.flush();
    ASSERT_FALSE (rest.empty());
    EXPECT_EQ (rest.back(), value (pan, last));
    EXPECT_LE (rest.size() + 10, ParameterEventWriter::capacity + 1);
}

// A host whose list refuses everything during long edits, more events than the queue holds, then
// takes a few, then everything: every gesture it hears of ends (an end that found no room comes
// before the next begin on its parameter, or once the queue has drained), and it ends with the
// plug-in's value of every parameter. The rows move the point where the queue fills over a
// gesture's begin, value and end, with and without new gestures before the host takes the rest.
TEST (ClapWrapper, AFullQueueLosesNoGestureEndAndNoLastValue)
{
    for (const auto& [loneValues, editAgain] : { std::pair{ 0, true }, std::pair{ 1, true }, std::pair{ 2, true },
                                                 std::pair{ 0, false }, std::pair{ 1, false }, std::pair{ 2, false } })
    {
        SCOPED_TRACE (std::to_string (loneValues) + " values before the gestures"
                      + (editAgain ? ", edits after the host took some" : ""));
        Wrapped w;
        const char* const edited[] = { paramIDs::pan, paramIDs::xoverHz };
        std::map<clap_id, double> believed;
        std::vector<Event> heard;

        const auto take = [&] (int capacity)
        {
            InputEvents none;
            OutputEvents out;
            out.capacity = capacity;
            w.params().flush (w.plugin, none.list(), out.list());
            heard.insert (heard.end(), out.received.begin(), out.received.end());

            for (const auto& e : out.received)
                if (e.type == CLAP_EVENT_PARAM_VALUE)
                    believed[e.id] = e.value;

            return out.received.size();
        };

        for (const auto* id : edited)
        {
            double v = 0.0;
            ASSERT_TRUE (w.params().get_value (w.plugin, w.idOf (id), &v));
            believed[w.idOf (id)] = v;
        }

        for (int i = 0; i < loneValues; ++i)
            w.processor->parameters.getParameter (paramIDs::pan)->setValueNotifyingHost (0.3f + 0.1f * float (i));

        const auto gestures = static_cast<int> (ParameterEventWriter::capacity) / 3 + 100;

        for (int i = 0; i < gestures; ++i)
        {
            w.edit (edited[i % 2], { static_cast<float> (i % 100) / 100.0f });

            if (i % 500 == 0)
            {
                EXPECT_EQ (take (0), 0u);
            }
        }

        EXPECT_EQ (take (5), 5u);

        if (editAgain)
        {
            w.edit (paramIDs::pan, { 0.77f });
            w.edit (paramIDs::xoverHz, { 0.66f });
        }

        for (int call = 0; call < 100 && take (-1) > 0; ++call)
        {
        }

        std::set<clap_id> open;

        for (size_t i = 0; i < heard.size(); ++i)
        {
            const auto& e = heard[i];

            if (e.type == CLAP_EVENT_PARAM_GESTURE_BEGIN)
            {
                EXPECT_TRUE (open.insert (e.id).second) << "event " << i << " begins an open gesture: " << e;
            }
            else if (e.type == CLAP_EVENT_PARAM_GESTURE_END)
            {
                EXPECT_EQ (open.erase (e.id), 1u) << "event " << i << " ends no gesture: " << e;
            }
        }

        EXPECT_TRUE (open.empty()) << "a gesture on id " << *open.begin() << " never ends";

        for (const auto* id : edited)
        {
            double v = 0.0;
            ASSERT_TRUE (w.params().get_value (w.plugin, w.idOf (id), &v));
            EXPECT_EQ (believed[w.idOf (id)], v) << id;
        }
    }
}

namespace
{
    /** A saved state of a fresh instance with these parameters at these normalised values. */
    std::vector<char> stateWith (std::initializer_list<std::pair<const char*, float>> values)
    {
        Wrapped source;

        for (const auto& [id, value] : values)
            source.processor->parameters.getParameter (id)->setValueNotifyingHost (value);

        WriteStream out;
        const auto& state =
            *static_cast<const clap_plugin_state*> (source.plugin->get_extension (source.plugin, clapExtState));
        EXPECT_TRUE (state.save (source.plugin, &out.stream));
        return out.bytes;
    }

    /** A saved state of a fresh instance with Pan at the given value. */
    std::vector<char> stateWithPan (float pan) { return stateWith ({ { paramIDs::pan, pan } }); }

    /** Every gesture the host heard ends, and none begins while one on its parameter is open. */
    ::testing::AssertionResult balancedGestures (const std::vector<Event>& heard)
    {
        std::set<clap_id> open;

        for (size_t i = 0; i < heard.size(); ++i)
        {
            const auto& e = heard[i];

            if (e.type == CLAP_EVENT_PARAM_GESTURE_BEGIN && !open.insert (e.id).second)
                return ::testing::AssertionFailure() << "event " << i << " begins an open gesture: " << e;

            if (e.type == CLAP_EVENT_PARAM_GESTURE_END && open.erase (e.id) == 0)
                return ::testing::AssertionFailure() << "event " << i << " ends no gesture: " << e;
        }

        if (!open.empty())
            return ::testing::AssertionFailure() << "a gesture on id " << *open.begin() << " never ends";

        return ::testing::AssertionSuccess();
    }

    /** A host with an audio thread for each process or flush call (or the flush it serves while it
        is not processing) and a main thread that keeps its own record of every parameter's value:
        what it read back, then the values the plug-in sent, in the order it takes them. */
    struct RecordingHost
    {
        RecordingHost (Wrapped& wrapped, bool isProcessing) : w (wrapped), processing (isProcessing)
        {
            EXPECT_TRUE (w.plugin->activate (w.plugin, 48000.0, 1, 64));

            if (processing)
            {
                EXPECT_TRUE (w.plugin->start_processing (w.plugin));
            }

            readBack();
        }

        ~RecordingHost()
        {
            if (processing)
                w.plugin->stop_processing (w.plugin);

            w.plugin->deactivate (w.plugin);
        }

        /** The host's rescan of the values. */
        void readBack()
        {
            for (uint32_t i = 0; i < w.params().count (w.plugin); ++i)
            {
                clap_param_info info{};
                ASSERT_TRUE (w.params().get_info (w.plugin, i, &info));
                ASSERT_TRUE (w.params().get_value (w.plugin, info.id, &believed[info.id]));
            }
        }

        bool load (const std::vector<char>& saved) const
        {
            ReadStream in (saved, saved.size());
            return static_cast<const clap_plugin_state*> (w.plugin->get_extension (w.plugin, clapExtState))
                ->load (w.plugin, &in.stream);
        }

        /** One call on the audio thread, while the main thread does what it is given; the events
            are the host's to take afterwards. */
        void call (OutputEvents& out, const std::function<void()>& meanwhile = {},
                   const std::function<void()>& returned = {})
        {
            std::thread audio (
                [&]
                {
                    InputEvents none;

                    if (processing)
                        EXPECT_EQ (processBlock (w.plugin, 64, none, out), CLAP_PROCESS_CONTINUE);
                    else
                        w.params().flush (w.plugin, none.list(), out.list());

                    if (returned)
                        returned();
                });

            if (meanwhile)
                meanwhile();

            audio.join();
        }

        void take (const OutputEvents& out) { take (out.received); }

        void take (const std::vector<Event>& received)
        {
            heard.insert (heard.end(), received.begin(), received.end());

            for (const auto& e : received)
                if (e.type == CLAP_EVENT_PARAM_VALUE)
                    believed[e.id] = e.value;
        }

        /** What the host believes is what the plug-in has, and every gesture it heard of ended.
            Values are compared at the parameters' own precision: a parameter stores its real
            value, so the normalised value it reads back may differ from the one it was given, and
            announced, in the last bits of a float. */
        void expectToAgreeWithThePlugin() const
        {
            for (const auto& [id, value] : believed)
            {
                double actual = -1.0;
                ASSERT_TRUE (w.params().get_value (w.plugin, id, &actual));
                EXPECT_FLOAT_EQ (static_cast<float> (value), static_cast<float> (actual)) << "id " << id;
            }

            EXPECT_TRUE (balancedGestures (heard));
        }

        /** The host starts or stops processing, as it does on its audio thread. */
        void setProcessing (bool shouldProcess)
        {
            if (shouldProcess == processing)
                return;

            if (shouldProcess)
            {
                EXPECT_TRUE (w.plugin->start_processing (w.plugin));
            }
            else
            {
                w.plugin->stop_processing (w.plugin);
            }

            processing = shouldProcess;
        }

        Wrapped& w;
        bool processing;
        std::map<clap_id, double> believed;
        std::vector<Event> heard;
    };

    /** Runs a step when a parameter changes, once, on the thread that changes it. */
    struct OnFirstChange : juce::AudioProcessorParameter::Listener
    {
        std::function<void()> step;

        void parameterValueChanged (int, float) override
        {
            if (auto s = std::exchange (step, nullptr))
                s();
        }

        void parameterGestureChanged (int, bool) override {}
    };
} // namespace

// The host loads a state on its main thread around a call on its audio thread that sends a value
// from before the load: while the call writes the plug-in's events, just after it took that value,
// or after the call returned and before the host took its events. The host reads the loaded values
// back, then takes that call's events. The next call, a block or the flush the plug-in asks for,
// tells it the value the plug-in has.
TEST (ClapWrapper, AValueSentAroundAStateLoadIsFollowedByTheLoadedOne)
{
    const auto saved = stateWithPan (0.2f);

    for (const bool processing : { true, false })
    {
        for (const bool afterTheCall : { false, true })
        {
            SCOPED_TRACE (std::string (processing ? "processing" : "active, not processing")
                          + (afterTheCall ? ", the load after the call returned" : ", the load during the call"));
            Wrapped w;
            RecordingHost host (w, processing);
            const auto pan = w.idOf (paramIDs::pan);
            w.edit (paramIDs::pan, { 0.76f });

            const auto requests = w.host.flushRequests;
            const auto loadAndRescan = [&]
            {
                EXPECT_TRUE (host.load (saved));
                host.readBack();
            };
            OutputEvents during;

            if (afterTheCall)
            {
                host.call (during);
                loadAndRescan();
            }
            else
            {
                std::promise<void> valueTaken, loaded;
                bool tookValue = false;
                during.onTaken = [&] (const Event& e)
                {
                    if (e.type == CLAP_EVENT_PARAM_VALUE && e.id == pan)
                    {
                        tookValue = true;
                        valueTaken.set_value();
                        loaded.get_future().wait();
                    }
                };
                host.call (
                    during,
                    [&]
                    {
                        valueTaken.get_future().wait();
                        loadAndRescan();
                        loaded.set_value();
                    },
                    [&]
                    {
                        if (!tookValue)
                            valueTaken.set_value(); // then the load comes after the call
                    });
            }

            host.take (during);
            ASSERT_FLOAT_EQ (static_cast<float> (host.believed[pan]), 0.76f)
                << "the host took the value from before the load last";

            w.host.pump (w.plugin);

            if (!processing)
            {
                EXPECT_GT (w.host.flushRequests, requests) << "the plug-in asks for another flush";
            }

            OutputEvents after;
            host.call (after);
            host.take (after);
            host.expectToAgreeWithThePlugin();
        }
    }
}

// A whole call on the host's audio thread comes while the state is still being applied: after the
// first loaded value is set, before Pan's. Its events reach the host's main thread only after the
// load, behind the rescan: nothing in them may be from before the load, and what it sent halfway
// through is followed by the loaded value.
TEST (ClapWrapper, ACallWhileAStateIsLoadingSendsNothingFromBeforeIt)
{
    const auto saved = stateWithPan (0.2f);

    for (const bool processing : { true, false })
    {
        SCOPED_TRACE (processing ? "processing" : "active, not processing");
        Wrapped w;
        RecordingHost host (w, processing);

        // Edits the host has not heard of yet: a long gesture on Pan whose last values find the
        // queue full, so that the latest is sent as a value of its own.
        auto* pan = w.processor->parameters.getParameter (paramIDs::pan);
        pan->beginChangeGesture();

        for (size_t i = 0; i <= ParameterEventWriter::capacity; ++i)
            pan->setValueNotifyingHost (i % 2 == 0 ? 0.76f : 0.8f);

        pan->endChangeGesture();

        // The loaded lows pan differs from the current one, and is set before Pan.
        w.processor->parameters.getParameter (paramIDs::lowsPan)->setValueNotifyingHost (0.9f);
        OutputEvents during;
        OnFirstChange onFirstChange;
        onFirstChange.step = [&]
        {
            EXPECT_NE (pan->getValue(), 0.2f) << "Pan is not loaded yet";
            host.call (during);
        };

        for (auto* parameter : w.processor->getParameters())
            parameter->addListener (&onFirstChange);

        EXPECT_TRUE (host.load (saved));

        for (auto* parameter : w.processor->getParameters())
            parameter->removeListener (&onFirstChange);

        ASSERT_EQ (onFirstChange.step, nullptr) << "the call came while the state was loading";

        host.readBack(); // the host's rescan, then the events of the call the load overlapped
        host.take (during);

        w.host.pump (w.plugin);
        OutputEvents after;
        host.call (after);
        host.take (after);
        host.expectToAgreeWithThePlugin();
    }
}

// The user ends a gesture on Pan long enough to fill the queue, so that its end finds no room, and
// the host's list refuses from a point around that owed end: the last queued value, or the first
// or second event after the queued ones. Just then, while the host's audio thread is refusing, the
// user begins a new gesture on Pan, and ends it at once or after the host's next call. The host
// hears each gesture begin once and end once, never one inside another, and ends with the
// plug-in's value.
TEST (ClapWrapper, AGestureBegunWhileTheHostRefusesIsNeverNestedInTheOneItOwesAnEnd)
{
    constexpr auto queued = static_cast<int> (ParameterEventWriter::capacity);

    for (const auto taken : { queued - 1, queued, queued + 1 })
    {
        for (const bool endsAtOnce : { true, false })
        {
            SCOPED_TRACE ("the host takes " + std::to_string (taken) + " events, the new gesture ends "
                          + (endsAtOnce ? "at once" : "after the next call"));
            Wrapped w;
            RecordingHost host (w, false);
            auto* pan = w.processor->parameters.getParameter (paramIDs::pan);
            pan->beginChangeGesture();

            for (int i = 1; i < queued; ++i) // with the begin, as many as the queue holds
                pan->setValueNotifyingHost (i % 2 == 0 ? 0.6f : 0.7f);

            pan->endChangeGesture();

            std::promise<void> refused, begun;
            bool sawRefusal = false;
            OutputEvents first;
            first.capacity = taken;
            first.onRefused = [&] (const Event&)
            {
                if (!std::exchange (sawRefusal, true))
                {
                    refused.set_value();
                    begun.get_future().wait();
                }
            };
            host.call (
                first,
                [&]
                {
                    refused.get_future().wait();
                    pan->beginChangeGesture();
                    pan->setValueNotifyingHost (0.33f);

                    if (endsAtOnce)
                        pan->endChangeGesture();

                    begun.set_value();
                },
                [&]
                {
                    if (!sawRefusal)
                        refused.set_value(); // then the gesture begins after the call
                });
            host.take (first);

            for (int call = 0; call < 10; ++call)
            {
                if (call == 1 && !endsAtOnce)
                    pan->endChangeGesture();

                OutputEvents out;
                host.call (out);
                host.take (out);

                if (out.received.empty() && call >= 1)
                    break;
            }

            host.expectToAgreeWithThePlugin();
        }
    }
}

namespace
{
    /** A host's session with the plug-in, driven by a seeded random generator so that a failing one
        repeats: the user edits three parameters on the main thread, in gestures and alone, now and
        then faster than the host takes them (the queue fills); the host loads states, mid-drag or
        not, and reads them back; its lists refuse from random points; it starts and stops
        processing, and while it is not, flushes when it is asked and now and then of its own accord;
        it takes a call's events at once or only before its next call, after what came meanwhile;
        and its audio thread may stop inside a call, while the user edits or the host loads. */
    class Session
    {
    public:
        Session (Wrapped& wrapped, uint32_t seed) : w (wrapped), host (wrapped, false), random (seed)
        {
            for (int i = 0; i < 3; ++i)
                states.push_back (stateWith (
                    { { paramIDs::pan, value() }, { paramIDs::lowsPan, value() }, { paramIDs::xoverHz, value() } }));
        }

        void run (int steps)
        {
            for (int i = 0; i < steps; ++i)
            {
                const auto choice = pick (12);

                if (choice < 5)
                    edit();
                else if (choice == 5)
                    pick (3) == 0 ? fillTheQueue() : edit();
                else if (choice == 6)
                    loadAndRescan();
                else if (choice == 7)
                    host.setProcessing (!host.processing);
                else
                    call();
            }
        }

        /** The user lets go; the host takes what is left, as a host does: blocks until one brings
            nothing, or the flushes it is asked for. */
        void finish()
        {
            for (size_t p = 0; p < edited.size(); ++p)
                if (std::exchange (open[p], false))
                    parameter (p)->endChangeGesture();

            takeLate();

            if (host.processing)
            {
                for (int block = 0; block < 10; ++block)
                {
                    OutputEvents out;
                    host.call (out);
                    host.take (out);

                    if (out.received.empty())
                        break;
                }
            }
            else
            {
                // A host whose list refused is asked once; it flushes again of its own accord later.
                if (lastCallRefused)
                    serveFlush();

                for (int flush = 0; flush < 10; ++flush)
                {
                    w.host.pump (w.plugin);

                    if (w.host.flushRequests == flushesServed)
                        break;

                    serveFlush();
                }
            }

            host.expectToAgreeWithThePlugin();
        }

        // What the session went through.
        int loadsMidDrag = 0, loadsMidCall = 0, loadsBeforeALateTake = 0, fullQueues = 0, refusals = 0,
            interruptedCalls = 0;

    private:
        int pick (int n) { return std::uniform_int_distribution<int> (0, n - 1) (random); }
        float value() { return static_cast<float> (pick (101)) / 100.0f; }
        juce::RangedAudioParameter* parameter (size_t p) const
        {
            return w.processor->parameters.getParameter (edited[p]);
        }

        void edit()
        {
            const auto p = static_cast<size_t> (pick (3));
            auto* param = parameter (p);

            if (open[p])
            {
                if (pick (3) == 0)
                {
                    param->endChangeGesture();
                    open[p] = false;
                }
                else
                {
                    param->setValueNotifyingHost (value());
                }
            }
            else if (pick (4) == 0)
            {
                param->setValueNotifyingHost (value()); // a change of its own: a preset, an undo
            }
            else
            {
                param->beginChangeGesture();
                open[p] = true;
                param->setValueNotifyingHost (value());
            }
        }

        /** A drag faster than the host takes: more changes than the queue holds. */
        void fillTheQueue()
        {
            const auto p = static_cast<size_t> (pick (3));
            auto* param = parameter (p);

            if (!std::exchange (open[p], true))
                param->beginChangeGesture();

            for (size_t i = 0; i <= ParameterEventWriter::capacity; ++i)
                param->setValueNotifyingHost (value());

            ++fullQueues;
        }

        void loadAndRescan()
        {
            loadsMidDrag += std::any_of (open.begin(), open.end(), [] (bool o) { return o; }) ? 1 : 0;
            loadsBeforeALateTake += late.empty() ? 0 : 1;
            EXPECT_TRUE (host.load (states[static_cast<size_t> (pick (static_cast<int> (states.size())))]));
            host.readBack();
        }

        /** The events of the host's last call, taken before its next one. */
        void takeLate() { host.take (std::exchange (late, {})); }

        void serveFlush()
        {
            flushesServed = w.host.flushRequests;
            OutputEvents out;
            host.call (out);
            host.take (out);
        }

        void call()
        {
            takeLate();

            if (!host.processing)
            {
                w.host.pump (w.plugin);

                if (w.host.flushRequests == flushesServed && pick (4) != 0)
                    return;

                flushesServed = w.host.flushRequests;
            }

            OutputEvents out;
            constexpr int capacities[] = { -1, -1, -1, 0, 1, 2, 5 };
            out.capacity = capacities[pick (7)];
            bool refused = false;
            out.onRefused = [&refused] (const Event&) { refused = true; };

            // The audio thread stops after taking so many events, if it takes them, while the
            // main thread does what it is given.
            const auto stopAfter = pick (3) == 0 ? 1 + pick (4) : 0;
            int taken = 0;
            bool stopped = false;
            std::promise<void> stoppedOrReturned, goOn;
            out.onTaken = [&] (const Event&)
            {
                if (++taken == stopAfter)
                {
                    stopped = true;
                    stoppedOrReturned.set_value();
                    goOn.get_future().wait();
                }
            };

            host.call (
                out,
                [&]
                {
                    stoppedOrReturned.get_future().wait();

                    if (stopped)
                    {
                        ++interruptedCalls;

                        for (int i = pick (3); i > 0; --i)
                            edit();

                        if (pick (2) == 0)
                        {
                            ++loadsMidCall;
                            loadAndRescan();
                        }
                    }

                    goOn.set_value();
                },
                [&]
                {
                    if (!stopped)
                        stoppedOrReturned.set_value();
                });

            refusals += refused ? 1 : 0;
            lastCallRefused = refused;

            if (pick (3) == 0)
                late = out.received;
            else
                host.take (out);
        }

        Wrapped& w;
        RecordingHost host;
        std::mt19937 random;
        std::vector<std::vector<char>> states;
        const std::array<const char*, 3> edited{ paramIDs::pan, paramIDs::lowsPan, paramIDs::xoverHz };
        std::array<bool, 3> open{};
        std::vector<Event> late;
        int flushesServed = 0;
        bool lastCallRefused = false;
    };
} // namespace

// Sessions of a few hundred random steps: whatever came between, the host ends with every value the
// plug-in has, and heard every gesture begin and end in turn.
TEST (ClapWrapper, AHostSessionOfEditsLoadsAndRefusalsEndsAgreeingWithThePlugin)
{
    int loadsMidDrag = 0, loadsMidCall = 0, loadsBeforeALateTake = 0, fullQueues = 0, refusals = 0,
        interruptedCalls = 0;

    for (const uint32_t seed : { 1u, 2u, 3u })
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        Wrapped w;
        Session session (w, seed);
        session.run (250);
        session.finish();

        loadsMidDrag += session.loadsMidDrag;
        loadsMidCall += session.loadsMidCall;
        loadsBeforeALateTake += session.loadsBeforeALateTake;
        fullQueues += session.fullQueues;
        refusals += session.refusals;
        interruptedCalls += session.interruptedCalls;
    }

    // What the sessions went through.
    EXPECT_GT (loadsMidDrag, 0);
    EXPECT_GT (loadsMidCall, 0);
    EXPECT_GT (loadsBeforeALateTake, 0);
    EXPECT_GT (fullQueues, 0);
    EXPECT_GT (refusals, 0);
    EXPECT_GT (interruptedCalls, 0);
}

// The sizes the gui extension answers a host, with the editor's own size rules (its shape changes
// with the tray), at every display scale from 1 to 3 host pixels per editor pixel: whole editor
// pixels, each its own answer. (Under X11 a plug-in's display scale is always 1, so the others are
// given here.)
TEST (ClapWrapper, EverySizeAnswerIsWholeEditorPixelsAndItsOwnAnswer)
{
    Wrapped w;

    for (const auto withTray : { false, true })
    {
        w.processor->setTrayOpen (withTray);
        std::unique_ptr<juce::AudioProcessorEditor> editor (w.processor->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        ASSERT_NE (editor->getConstrainer(), nullptr);
        const auto& rules = *editor->getConstrainer();

        for (const auto scale : { 1.0, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0 })
        {
            SCOPED_TRACE ((withTray ? "tray, scale " : "no tray, scale ") + std::to_string (scale));
            int offPixels = 0, changedAnswers = 0, offShape = 0;

            for (uint32_t askedWidth = 300; askedWidth <= 2400; askedWidth += 23)
            {
                for (uint32_t askedHeight = 200; askedHeight <= 1600; askedHeight += 47)
                {
                    const auto [width, height] = ClapEditor::sizeFor (rules, askedWidth, askedHeight, scale);

                    // The editor's size that shows as the answer, when one does.
                    const auto editorWidth = juce::roundToInt (width / scale);
                    const auto editorHeight = juce::roundToInt (height / scale);
                    offPixels += juce::roundToInt (editorWidth * scale) == static_cast<int> (width)
                                         && juce::roundToInt (editorHeight * scale) == static_cast<int> (height)
                                     ? 0
                                     : 1;
                    changedAnswers +=
                        ClapEditor::sizeFor (rules, width, height, scale) == std::make_pair (width, height) ? 0 : 1;

                    offShape += editorWidth >= rules.getMinimumWidth() && editorWidth <= rules.getMaximumWidth()
                                        && editorHeight >= rules.getMinimumHeight()
                                        && editorHeight <= rules.getMaximumHeight()
                                        && std::abs (editorHeight * rules.getFixedAspectRatio() - editorWidth) <= 0.5
                                    ? 0
                                    : 1;
                }
            }

            EXPECT_EQ (offPixels, 0) << "answers the editor can't take in whole pixels";
            EXPECT_EQ (changedAnswers, 0) << "answers answered with another size";
            EXPECT_EQ (offShape, 0) << "answers off the editor's limits or shape";
        }

        w.processor->editorBeingDeleted (editor.get());
    }
}

TEST (ClapWrapper, AChangeOutsideTheParametersMarksTheProjectDirty)
{
    Wrapped w;
    w.processor->updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
    EXPECT_EQ (w.host.dirtyMarks, 0);
    w.host.pump (w.plugin);
    EXPECT_EQ (w.host.dirtyMarks, 1);
    EXPECT_EQ (w.host.flushRequests, 0);
}
} // namespace kivane::clap::test

namespace kivane::clap::test
{
namespace
{
    /** A processor whose editor notes, as it goes, whether the processor still holds it. */
    class EditorWatchingProcessor : public juce::AudioProcessor
    {
    public:
        EditorWatchingProcessor() :
            juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo()))
        {
        }

        struct WatchedEditor : juce::GenericAudioProcessorEditor
        {
            explicit WatchedEditor (EditorWatchingProcessor& p) : juce::GenericAudioProcessorEditor (p), owner (p) {}

            ~WatchedEditor() override
            {
                ++owner.editorsDeleted;
                owner.heldWhileDeleted += owner.getActiveEditor() == this ? 1 : 0;
            }

            EditorWatchingProcessor& owner;
        };

        int editorsDeleted = 0;
        int heldWhileDeleted = 0;

        const juce::String getName() const override { return "watching"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        using juce::AudioProcessor::processBlock;
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return new WatchedEditor (*this); }
        bool hasEditor() const override { return true; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}
    };
} // namespace

TEST (ClapWrapper, TheProcessorLetsGoOfItsEditorBeforeTheEditorGoes)
{
    TestHost host;
    EditorWatchingProcessor processor;

    for (int round = 1; round <= 2; ++round)
    {
        {
            ClapEditor editor (processor, *host.host());
            ASSERT_TRUE (editor.isValid()) << "a new editor after the last one went, round " << round;
            EXPECT_NE (processor.getActiveEditor(), nullptr);
        }

        EXPECT_EQ (processor.editorsDeleted, round);
        EXPECT_EQ (processor.heldWhileDeleted, 0) << "JUCE asserts on an editor deleted while still active";
        EXPECT_EQ (processor.getActiveEditor(), nullptr);
    }
}
} // namespace kivane::clap::test
