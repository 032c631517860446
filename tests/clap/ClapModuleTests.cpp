// The built Kivane.clap, loaded with dlopen and driven as a CLAP host drives it. The in-process
// processor of the tests' own build is the reference for names, texts and sound.

#include "ClapTestHost.h"

#include "engine/KivaneProcessor.h"
#include "support/ScopedEnvironment.h"
#include "support/TextRoundTrip.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include "support/XTestDisplay.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cmath>
#include <functional>
#include <poll.h>
#include <thread>

namespace kivane::clap::test
{
namespace
{
    const clap_plugin_factory& factory()
    {
        const auto* f = ClapModule::kivane().factory();

        if (f == nullptr)
            throw std::runtime_error ("no plug-in factory");

        return *f;
    }

    juce::AudioProcessorParameter& referenceParameter (KivaneProcessor& p, const char* id)
    {
        return *p.parameters.getParameter (id);
    }

    int indexOf (const char* id)
    {
        for (int i = 0; i < paramIDs::count; ++i)
            if (std::strcmp (paramIDs::all[i], id) == 0)
                return i;
        return -1;
    }

    /** A test signal: a sine in one channel, noise in the other, fixed by its seed. */
    void makeSignal (std::vector<float>& left, std::vector<float>& right, size_t length, double rate)
    {
        juce::Random random (1234);
        left.resize (length);
        right.resize (length);

        for (size_t i = 0; i < length; ++i)
        {
            left[i] = 0.5f
                      * static_cast<float> (
                          std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * static_cast<double> (i) / rate));
            right[i] = random.nextFloat() * 0.6f - 0.3f;
        }
    }

    /** Real values for some parameters. */
    using Settings = std::vector<std::pair<const char*, float>>;

    /** The reference: the in-process processor at the same rate, settings applied, processing the
        same signal; a value may change at one sample position. */
    void renderReference (std::vector<float>& left, std::vector<float>& right, double rate, const Settings& settings,
                          uint32_t blockSize, const Settings& later = {}, size_t laterAt = 0)
    {
        KivaneProcessor processor;

        for (const auto& [id, value] : settings)
        {
            auto& param = referenceParameter (processor, id);
            param.setValueNotifyingHost (processor.parameters.getParameterRange (id).convertTo0to1 (value));
        }

        processor.setRateAndBufferSizeDetails (rate, static_cast<int> (blockSize));
        processor.prepareToPlay (rate, static_cast<int> (blockSize));
        juce::MidiBuffer midi;

        const auto run = [&] (size_t from, size_t to)
        {
            for (auto pos = from; pos < to;)
            {
                const auto n = std::min<size_t> (blockSize, to - pos);
                float* channels[2] = { left.data() + pos, right.data() + pos };
                juce::AudioBuffer<float> buffer (channels, 2, static_cast<int> (n));
                processor.processBlock (buffer, midi);
                pos += n;
            }
        };

        if (later.empty())
        {
            run (0, left.size());
            return;
        }

        run (0, laterAt);

        for (const auto& [id, value] : later)
            referenceParameter (processor, id)
                .setValueNotifyingHost (processor.parameters.getParameterRange (id).convertTo0to1 (value));

        run (laterAt, left.size());
    }

    /** The host's value for a real parameter value: stepped parameters take their index. */
    double clapValueFor (const char* id, float real)
    {
        KivaneProcessor processor;
        auto& param = referenceParameter (processor, id);
        const auto normalised = processor.parameters.getParameterRange (id).convertTo0to1 (real);
        return param.isDiscrete() || param.isBoolean()
                   ? std::round (normalised * static_cast<float> (param.getNumSteps() - 1))
                   : static_cast<double> (normalised);
    }

    void addSettings (InputEvents& events, const Instance& instance, const Settings& settings, uint32_t time = 0)
    {
        for (const auto& [id, value] : settings)
            events.addValue (time, instance.paramId (static_cast<uint32_t> (indexOf (id))), clapValueFor (id, value));
    }

    const Settings panBoth{ { paramIDs::pan, -0.6f },
                            { paramIDs::method, 1.0f },
                            { paramIDs::maxDelay, 0.7f },
                            { paramIDs::xover, 1.0f },
                            { paramIDs::lowsPan, 0.3f } };

    void expectSameAudio (const std::vector<float>& actual, const std::vector<float>& expected)
    {
        ASSERT_EQ (actual.size(), expected.size());

        for (size_t i = 0; i < actual.size(); ++i)
            ASSERT_FLOAT_EQ (actual[i], expected[i]) << "at sample " << i;
    }
} // namespace

//==============================================================================
TEST (ClapModule, ExportsOneDescriptorWithKivanesIdentity)
{
    const auto& entry = ClapModule::kivane().entry();
    EXPECT_EQ (entry.clap_version.major, 1u);
    EXPECT_EQ (entry.clap_version.minor, 2u);
    EXPECT_EQ (entry.clap_version.revision, 7u);

    const auto& f = factory();
    ASSERT_EQ (f.get_plugin_count (&f), 1u);
    EXPECT_EQ (f.get_plugin_descriptor (&f, 1), nullptr);

    const auto* d = f.get_plugin_descriptor (&f, 0);
    ASSERT_NE (d, nullptr);
    EXPECT_EQ (d->clap_version.major, 1u);
    EXPECT_EQ (d->clap_version.minor, 2u);
    EXPECT_EQ (d->clap_version.revision, 7u);
    EXPECT_STREQ (d->id, "com.tolvarin.kivane");
    EXPECT_STREQ (d->name, "Kivane");
    EXPECT_STREQ (d->vendor, "Tolvarin");
    EXPECT_STREQ (d->url, KIVANE_MAKER_URL);
    EXPECT_STREQ (d->manual_url, KIVANE_PRODUCT_URL);
    EXPECT_STREQ (d->support_url, KIVANE_MAKER_URL);
    EXPECT_STREQ (d->version, "0.1.0");
    EXPECT_STREQ (d->description, "A pan knob that sounds natural on headphones");

    std::vector<std::string> features;

    for (auto* const* feature = d->features; *feature != nullptr; ++feature)
        features.emplace_back (*feature);

    EXPECT_EQ (features, (std::vector<std::string>{ "audio-effect", "utility", "stereo", "mono" }));
    EXPECT_EQ (entry.get_factory ("clap.preset-discovery-factory"), nullptr);
}

TEST (ClapModule, CreatesNothingForAnyOtherId)
{
    const auto& f = factory();
    TestHost host;

    for (const auto* id : { "com.tolvarin.kivane2", "com.tolvarin.kivane ", "com.tolvarin.kivan", "COM.TOLVARIN.KIVANE",
                            "", "com.tolvarin" })
        EXPECT_EQ (f.create_plugin (&f, host.host(), id), nullptr) << '"' << id << '"';

    EXPECT_EQ (f.create_plugin (&f, host.host(), nullptr), nullptr);
    EXPECT_EQ (f.create_plugin (&f, nullptr, "com.tolvarin.kivane"), nullptr);
}

TEST (ClapModule, LifecycleRunsTwiceAndLeavesNothingRegistered)
{
    const auto& f = factory();
    TestHost host;

    for (int round = 0; round < 2; ++round)
    {
        {
            Instance a (f, host);
            Instance b (f, host);
            EXPECT_FALSE (host.timers.empty());
            EXPECT_FALSE (host.fds.empty());

            for (const auto* p : { a.get(), b.get() })
            {
                for (int activation = 0; activation < 2; ++activation)
                {
                    ASSERT_TRUE (p->activate (p, 48000.0, 1, 512));
                    EXPECT_FALSE (p->activate (p, 48000.0, 1, 512)); // already active
                    ASSERT_TRUE (p->start_processing (p));
                    std::vector<float> l (1000, 0.25f), r (1000, -0.25f);
                    (p == a.get() ? a : b).process (l, r, { 512 });
                    EXPECT_TRUE (std::isfinite (l[999]) && l[999] != 99.0f);
                    p->stop_processing (p);
                    p->reset (p);
                    p->deactivate (p);
                }
            }

            EXPECT_FALSE (a->activate (a.get(), 0.0, 1, 512));
            EXPECT_FALSE (a->activate (a.get(), 48000.0, 1, 0));
            host.pump (a.get(), 50);
        }

        EXPECT_TRUE (host.timers.empty());
        EXPECT_TRUE (host.fds.empty());
    }

    // A plug-in that is destroyed while active and processing shuts down on its own.
    {
        Instance c (f, host);
        ASSERT_TRUE (c->activate (c.get(), 44100.0, 1, 64));
        ASSERT_TRUE (c->start_processing (c.get()));
    }

    // deinit balances init: the factory is gone once the last user let go, and comes back.
    const auto& entry = ClapModule::kivane().entry();
    ASSERT_TRUE (entry.init (ClapModule::kivane().path.c_str()));
    entry.deinit();
    EXPECT_NE (entry.get_factory (clapPluginFactoryId), nullptr);
    entry.deinit();
    EXPECT_EQ (entry.get_factory (clapPluginFactoryId), nullptr);
    ASSERT_TRUE (entry.init (ClapModule::kivane().path.c_str()));
    Instance again (factory(), host);
    EXPECT_EQ (again.params().count (again.get()), 11u);
}

TEST (ClapModule, OffersTheExtensionsOfAGenericWrapper)
{
    TestHost host;
    Instance p (factory(), host);

    for (const auto* id : { clapExtAudioPorts, clapExtNotePorts, clapExtParams, clapExtState, clapExtLatency,
                            clapExtTail, clapExtRender, clapExtGui, clapExtTimerSupport, clapExtPosixFdSupport })
        EXPECT_NE (p->get_extension (p.get(), id), nullptr) << id;

    EXPECT_EQ (p->get_extension (p.get(), "clap.voice-info"), nullptr);

    const auto& ports = *p.extension<clap_plugin_audio_ports> (clapExtAudioPorts);

    for (const bool isInput : { true, false })
    {
        ASSERT_EQ (ports.count (p.get(), isInput), 1u);
        clap_audio_port_info info{};
        ASSERT_TRUE (ports.get (p.get(), 0, isInput, &info));
        EXPECT_STREQ (info.name, isInput ? "Input" : "Output");
        EXPECT_EQ (info.channel_count, 2u);
        EXPECT_STREQ (info.port_type, clapPortStereo);
        EXPECT_EQ (info.flags & CLAP_AUDIO_PORT_IS_MAIN, CLAP_AUDIO_PORT_IS_MAIN);
        EXPECT_EQ (info.in_place_pair, info.id);
        EXPECT_FALSE (ports.get (p.get(), 1, isInput, &info));
    }

    const auto& notes = *p.extension<clap_plugin_note_ports> (clapExtNotePorts);
    EXPECT_EQ (notes.count (p.get(), true), 0u);
    EXPECT_EQ (notes.count (p.get(), false), 0u);

    EXPECT_EQ (p.extension<clap_plugin_latency> (clapExtLatency)->get (p.get()), 0u);
    ASSERT_TRUE (p->activate (p.get(), 96000.0, 1, 256));
    EXPECT_EQ (p.extension<clap_plugin_tail> (clapExtTail)->get (p.get()), 0u);
    p->deactivate (p.get());

    const auto& render = *p.extension<clap_plugin_render> (clapExtRender);
    EXPECT_FALSE (render.has_hard_realtime_requirement (p.get()));
    EXPECT_TRUE (render.set (p.get(), CLAP_RENDER_OFFLINE));
    EXPECT_TRUE (render.set (p.get(), CLAP_RENDER_REALTIME));
    EXPECT_FALSE (render.set (p.get(), 7));
}

//==============================================================================
TEST (ClapModule, ParametersMatchTheProcessorsNamesTextsAndIds)
{
    TestHost host;
    Instance p (factory(), host);
    KivaneProcessor reference;
    const auto& params = p.params();

    // The ids hosts store in their projects: they must never change.
    const std::pair<const char*, clap_id> stableIds[] = {
        { "pan", 0x0001b09d },       { "lowsPan", 0x154d587e }, { "method", 0x3fc5d0e1 },  { "mode", 0x003339a3 },
        { "law", 0x0001a1a2 },       { "xover", 0x06cf414c },   { "xoverHz", 0x1004277e }, { "maxDelay", 0x16cfe27f },
        { "delayBand", 0x6401ba58 }, { "mono", 0x00333ae3 },    { "bypass", 0x2e186ce8 },
    };

    ASSERT_EQ (params.count (p.get()), 11u);
    clap_param_info info{};
    EXPECT_FALSE (params.get_info (p.get(), 11, &info));

    for (uint32_t i = 0; i < 11; ++i)
    {
        SCOPED_TRACE (paramIDs::all[i]);
        ASSERT_TRUE (params.get_info (p.get(), i, &info));
        auto& ref = referenceParameter (reference, paramIDs::all[i]);
        const bool stepped = ref.isDiscrete() || ref.isBoolean();

        EXPECT_EQ (info.id, stableIds[i].second);
        EXPECT_STREQ (info.name, ref.getName (255).toRawUTF8());
        EXPECT_STREQ (info.module, "");
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, stepped);
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_BYPASS) != 0, std::strcmp (paramIDs::all[i], "bypass") == 0);
        EXPECT_NE (info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u);
        EXPECT_EQ (info.flags & CLAP_PARAM_IS_MODULATABLE, 0u);
        EXPECT_EQ (info.min_value, 0.0);
        EXPECT_EQ (info.max_value, stepped ? ref.getNumSteps() - 1 : 1.0);

        const auto toClap = [&] (float normalised)
        {
            return stepped ? std::round (normalised * static_cast<float> (ref.getNumSteps() - 1))
                           : static_cast<double> (normalised);
        };

        EXPECT_DOUBLE_EQ (info.default_value, toClap (ref.getDefaultValue()));
        EXPECT_DOUBLE_EQ (p.value (info.id), toClap (ref.getValue()));

        // Texts both ways, through the parameter's own functions, across the range.
        for (const auto normalised : { 0.0f, 0.13f, 0.3f, 0.5f, 0.625f, 0.87f, 1.0f })
        {
            const auto value = toClap (normalised);
            char text[64]{};
            ASSERT_TRUE (params.value_to_text (p.get(), info.id, value, text, sizeof (text)));
            const auto expectedNormalised = stepped ? static_cast<float> (value / (ref.getNumSteps() - 1)) : normalised;
            EXPECT_STREQ (text, ref.getText (expectedNormalised, 63).toRawUTF8());

            double parsed = -1.0;
            ASSERT_TRUE (params.text_to_value (p.get(), info.id, text, &parsed));
            EXPECT_NEAR (parsed, toClap (ref.getValueForText (text)), 1.0e-6) << text;
        }
    }

    const auto pan = stableIds[0].second, xoverHz = stableIds[6].second, maxDelay = stableIds[7].second,
               method = stableIds[2].second;

    char text[64]{};
    ASSERT_TRUE (params.value_to_text (p.get(), pan, 0.3, text, sizeof (text)));
    EXPECT_STREQ (text, "L 40%");
    ASSERT_TRUE (params.value_to_text (p.get(), method, 2.0, text, sizeof (text)));
    EXPECT_STREQ (text, "Delay");
    char tiny[4]{};
    ASSERT_TRUE (params.value_to_text (p.get(), xoverHz, 1.0, tiny, sizeof (tiny)));
    EXPECT_STREQ (tiny, "20."); // cut to the host's buffer, always terminated

    double value = 0.0;
    ASSERT_TRUE (params.text_to_value (p.get(), pan, "R 25%", &value));
    EXPECT_NEAR (value, 0.625, 1.0e-6);
    ASSERT_TRUE (params.text_to_value (p.get(), xoverHz, "1.5k", &value));
    EXPECT_NEAR (value, xoverRange().convertTo0to1 (1500.0f), 1.0e-6);
    ASSERT_TRUE (params.text_to_value (p.get(), maxDelay, "5", &value));
    EXPECT_NEAR (value, 1.0, 1.0e-6);
    ASSERT_TRUE (params.text_to_value (p.get(), method, "Both", &value));
    EXPECT_EQ (value, 1.0);

    EXPECT_FALSE (params.value_to_text (p.get(), 12345, 0.5, text, sizeof (text)));
    EXPECT_FALSE (params.text_to_value (p.get(), 12345, "1", &value));
    EXPECT_FALSE (params.get_value (p.get(), 12345, &value));
}

// A host's parameter field shows value_to_text and reads what the user confirms with
// text_to_value: no text may move the value to another text, a choice's or a switch's index
// included.
TEST (ClapModule, EveryParameterTextReadsBackAsItself)
{
    TestHost host;
    Instance p (factory(), host);
    const auto& params = p.params();

    for (const auto& boundaries : kivane::testing::boundaryTexts())
    {
        SCOPED_TRACE (boundaries.id);
        clap_param_info info{};
        ASSERT_TRUE (params.get_info (p.get(), static_cast<uint32_t> (indexOf (boundaries.id)), &info));
        ASSERT_STREQ (info.name, boundaries.name);

        const kivane::testing::TextRoad road{
            [&] (double value)
            {
                char text[256]{};
                EXPECT_TRUE (params.value_to_text (p.get(), info.id, value, text, sizeof (text)));
                return std::string (text);
            },
            [&] (const std::string& text)
            {
                double value = -1.0;
                EXPECT_TRUE (params.text_to_value (p.get(), info.id, text.c_str(), &value)) << text;
                return value;
            },
            info.max_value
        };

        EXPECT_EQ (kivane::testing::checkParameter (road, boundaries, 20000), "");
    }
}

TEST (ClapModule, FlushedValuesReachTheProcessorWithoutEcho)
{
    TestHost host;
    Instance p (factory(), host);
    InputEvents in;
    addSettings (in, p, panBoth);
    in.addValue (0, 0x7777, 0.5); // unknown: ignored
    OutputEvents out;
    p.flush (in, &out);

    EXPECT_TRUE (out.received.empty());
    EXPECT_EQ (host.flushRequests, 0);
    EXPECT_NEAR (p.value (p.paramId (0)), clapValueFor (paramIDs::pan, -0.6f), 1.0e-6);
    EXPECT_EQ (p.value (p.paramId (2)), 1.0);
    EXPECT_EQ (p.value (p.paramId (5)), 1.0);
}

//==============================================================================
TEST (ClapModule, RendersWhatTheProcessorRendersAtEveryRate)
{
    for (const auto rate : { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 })
    {
        SCOPED_TRACE (rate);
        TestHost host;
        Instance p (factory(), host);
        InputEvents in;
        addSettings (in, p, panBoth);
        p.flush (in);

        std::vector<float> left, right;
        makeSignal (left, right, static_cast<size_t> (rate / 10), rate);
        auto refLeft = left, refRight = right;
        renderReference (refLeft, refRight, rate, panBoth, 512);

        ASSERT_TRUE (p->activate (p.get(), rate, 1, 512));
        ASSERT_TRUE (p->start_processing (p.get()));
        p.process (left, right, { 512 });
        p->stop_processing (p.get());
        p->deactivate (p.get());

        expectSameAudio (left, refLeft);
        expectSameAudio (right, refRight);
        EXPECT_NE (left, std::vector<float> (left.size(), 0.0f));
    }
}

TEST (ClapModule, AnyBlockSizeGivesTheSameSound)
{
    const double rate = 48000.0;
    std::vector<float> refLeft, refRight;
    makeSignal (refLeft, refRight, 40000, rate);
    const auto inLeft = refLeft, inRight = refRight;
    renderReference (refLeft, refRight, rate, panBoth, 512);

    const std::vector<std::vector<uint32_t>> patterns{
        { 1 }, { 7 }, { 64 }, { 8192 }, { 1, 8192, 3, 511, 2048, 17, 1000, 4096 },
    };

    for (const auto& pattern : patterns)
    {
        SCOPED_TRACE (::testing::PrintToString (pattern));
        TestHost host;
        Instance p (factory(), host);
        InputEvents in;
        addSettings (in, p, panBoth);

        auto left = inLeft, right = inRight;
        ASSERT_TRUE (p->activate (p.get(), rate, 1, 8192));
        ASSERT_TRUE (p->start_processing (p.get()));
        p.process (left, right, pattern, &in);
        p->stop_processing (p.get());
        p->deactivate (p.get());

        expectSameAudio (left, refLeft);
        expectSameAudio (right, refRight);
    }
}

TEST (ClapModule, ParameterEventsTakeEffectAtTheirSample)
{
    const double rate = 44100.0;
    const Settings later{ { paramIDs::pan, 0.9f }, { paramIDs::mono, 1.0f } };

    for (const size_t at : { size_t (0), size_t (1), size_t (333), size_t (511) })
    {
        SCOPED_TRACE (at);
        std::vector<float> refLeft, refRight;
        makeSignal (refLeft, refRight, 2048, rate);
        const auto inLeft = refLeft, inRight = refRight;
        renderReference (refLeft, refRight, rate, panBoth, 512, later, at);

        // Without the change, the first block's tail would differ: the event has to split it.
        std::vector<float> unchangedLeft = inLeft, unchangedRight = inRight;
        renderReference (unchangedLeft, unchangedRight, rate, panBoth, 512);
        ASSERT_NE (refLeft[at + 5], unchangedLeft[at + 5]);

        TestHost host;
        Instance p (factory(), host);
        InputEvents in;
        addSettings (in, p, panBoth, 0);
        addSettings (in, p, later, static_cast<uint32_t> (at));
        in.addGesture (static_cast<uint32_t> (at), p.paramId (0), true);

        auto left = inLeft, right = inRight;
        ASSERT_TRUE (p->activate (p.get(), rate, 1, 512));
        ASSERT_TRUE (p->start_processing (p.get()));
        OutputEvents out;
        p.process (left, right, { 512 }, &in, &out);

        expectSameAudio (left, refLeft);
        expectSameAudio (right, refRight);
        EXPECT_TRUE (out.received.empty()); // the host's own changes are not echoed
    }
}

TEST (ClapModule, ProcessesInPlaceAndWithoutInput)
{
    const double rate = 48000.0;
    std::vector<float> left, right;
    makeSignal (left, right, 256, rate);
    auto refLeft = left, refRight = right;
    renderReference (refLeft, refRight, rate, {}, 256);

    TestHost host;
    Instance p (factory(), host);
    ASSERT_TRUE (p->activate (p.get(), rate, 1, 256));
    ASSERT_TRUE (p->start_processing (p.get()));

    float* pointers[2] = { left.data(), right.data() };
    clap_audio_buffer io{ pointers, nullptr, 2, 0, 0 };
    InputEvents none;
    OutputEvents out;
    clap_process data{};
    data.frames_count = 256;
    data.audio_inputs = &io;
    data.audio_outputs = &io;
    data.audio_inputs_count = 1;
    data.audio_outputs_count = 1;
    data.in_events = none.list();
    data.out_events = out.list();
    EXPECT_EQ (p->process (p.get(), &data), CLAP_PROCESS_CONTINUE);
    expectSameAudio (left, refLeft);
    expectSameAudio (right, refRight);

    // A host that gives no input (or only one channel) gets no stale output.
    p->reset (p.get());
    data.audio_inputs_count = 0;
    data.audio_inputs = nullptr;
    EXPECT_EQ (p->process (p.get(), &data), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ (left, std::vector<float> (256, 0.0f));

    // Not active: nothing is processed.
    p->stop_processing (p.get());
    p->deactivate (p.get());
    EXPECT_EQ (p->process (p.get(), &data), CLAP_PROCESS_ERROR);
}

TEST (ClapModule, ResetBetweenTwoProcessCallsLeavesNothingOfTheOldAudio)
{
    // Method Delay at 2 ms with the crossover on: when the host resets (a jump, a loop start), or
    // activates the instance again at another rate, the rings and the band split hold the end of a
    // 0.3 tone. After either, silence gives exact silence at once and new input comes out as from a
    // freshly activated instance.
    const Settings delay{ { paramIDs::method, 2.0f },
                          { paramIDs::maxDelay, 2.0f },
                          { paramIDs::pan, 0.8f },
                          { paramIDs::xover, 1.0f },
                          { paramIDs::lowsPan, -0.5f } };

    for (const auto& [rate, playedRate] : { std::pair{ 44100.0, 44100.0 }, { 96000.0, 96000.0 }, { 96000.0, 44100.0 } })
    {
        const auto newRate = rate != playedRate;
        SCOPED_TRACE (juce::String (rate)
                      + (newRate ? ", activated again after " + juce::String (playedRate) : ", reset"));
        TestHost host;
        Instance p (factory(), host);
        ASSERT_TRUE (p->activate (p.get(), playedRate, 1, 512));
        ASSERT_TRUE (p->start_processing (p.get()));

        std::vector<float> toneLeft (4000), toneRight (4000);
        for (size_t i = 0; i < toneLeft.size(); ++i)
            toneLeft[i] = toneRight[i] = 0.3f
                                         * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0
                                                                         * static_cast<double> (i) / playedRate));
        InputEvents in;
        addSettings (in, p, delay);
        p.process (toneLeft, toneRight, { 512 }, &in);
        ASSERT_GT (std::abs (toneLeft.back()) + std::abs (toneRight.back()), 0.0f);

        if (newRate)
        {
            p->stop_processing (p.get());
            p->deactivate (p.get());
            ASSERT_TRUE (p->activate (p.get(), rate, 1, 512));
            ASSERT_TRUE (p->start_processing (p.get()));
        }
        else
        {
            p->reset (p.get());
        }

        constexpr size_t silent = 512;
        std::vector<float> left, right;
        makeSignal (left, right, 2048, rate);
        left.insert (left.begin(), silent, 0.0f);
        right.insert (right.begin(), silent, 0.0f);
        auto refLeft = left, refRight = right;
        renderReference (refLeft, refRight, rate, delay, 512);

        p.process (left, right, { 512 });
        p->stop_processing (p.get());
        p->deactivate (p.get());

        const std::vector<float> silence (silent, 0.0f);
        EXPECT_EQ (std::vector<float> (left.begin(), left.begin() + silent), silence);
        EXPECT_EQ (std::vector<float> (right.begin(), right.begin() + silent), silence);
        expectSameAudio (left, refLeft);
        expectSameAudio (right, refRight);
    }
}

//==============================================================================
TEST (ClapModule, StateMovesBetweenInstances)
{
    TestHost host;
    Instance a (factory(), host);
    InputEvents in;
    addSettings (in, a, panBoth);
    addSettings (in, a, { { paramIDs::law, 3.0f }, { paramIDs::xoverHz, 250.0f }, { paramIDs::bypass, 1.0f } });
    a.flush (in);
    const auto saved = a.save();
    ASSERT_GT (saved.size(), 8u);

    for (const size_t piece : { size_t (1), size_t (3), size_t (7), size_t (4096), saved.size() })
    {
        SCOPED_TRACE (piece);
        TestHost otherHost;
        Instance b (factory(), otherHost);
        ASSERT_NE (b.allValues(), a.allValues());
        ASSERT_TRUE (b.load (saved, piece));
        EXPECT_EQ (b.allValues(), a.allValues());
        EXPECT_EQ (b.save(), saved);
        EXPECT_EQ (otherHost.rescans, 1);
        EXPECT_NE (otherHost.lastRescanFlags & CLAP_PARAM_RESCAN_VALUES, 0u);
        EXPECT_EQ (otherHost.flushRequests, 0); // restored values are read back, not reported as edits
    }
}

TEST (ClapModule, RefusesEmptyOrInvalidStateAndKeepsItsOwn)
{
    TestHost host;
    Instance source (factory(), host);
    const auto valid = source.save();

    std::vector<char> otherRoot;
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SOMETHING"), block);
        otherRoot.assign (static_cast<const char*> (block.getData()),
                          static_cast<const char*> (block.getData()) + block.getSize());
    }

    std::vector<char> garbage (300);
    juce::Random random (99);

    for (auto& c : garbage)
        c = static_cast<char> (random.nextInt (256));

    const std::vector<std::pair<const char*, std::vector<char>>> refused{
        { "empty", {} },
        { "garbage", garbage },
        { "header only", std::vector<char> (valid.begin(), valid.begin() + 8) },
        { "another root", otherRoot },
        { "text", { 'h', 'e', 'l', 'l', 'o' } },
    };

    Instance p (factory(), host);
    InputEvents in;
    addSettings (in, p, panBoth);
    p.flush (in);
    const auto before = p.save();
    const auto valuesBefore = p.allValues();

    for (const auto& [name, data] : refused)
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (p.load (data, 5));
        EXPECT_EQ (p.allValues(), valuesBefore);
        EXPECT_EQ (p.save(), before);
    }

    // A stream that fails half-way is refused too.
    ReadStream failing (valid, 16);
    failing.failAfter = static_cast<long> (valid.size() / 2);
    EXPECT_FALSE (p.state().load (p.get(), &failing.stream));
    EXPECT_EQ (p.save(), before);
}

//==============================================================================
TEST (ClapModule, RunsWithoutTheHostsTimerOrDescriptors)
{
    for (const auto& [timers, fds] : { std::pair{ true, false }, std::pair{ false, true }, std::pair{ false, false } })
    {
        TestHost host;
        host.offerTimers = timers;
        host.offerFds = fds;
        Instance p (factory(), host);
        EXPECT_EQ (host.timers.empty(), !timers);
        EXPECT_EQ (host.fds.empty(), !fds);
        host.pump (p.get(), 20);
    }
}

TEST (ClapModule, EmbedsItsEditorInTheHostsWindow)
{
    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        GTEST_SKIP() << "no X display";

    // Like any GUI host, this one survives X errors (the default handler would end the process:
    // JUCE asks for window-manager properties that a bare X server never created).
    const auto previousHandler = XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    TestHost host;
    Instance p (factory(), host);
    const auto& gui = *p.extension<clap_plugin_gui> (clapExtGui);

    EXPECT_TRUE (gui.is_api_supported (p.get(), clapWindowApiX11, false));
    EXPECT_FALSE (gui.is_api_supported (p.get(), clapWindowApiX11, true));
    EXPECT_FALSE (gui.is_api_supported (p.get(), "win32", false));
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE (gui.get_preferred_api (p.get(), &api, &floating));
    EXPECT_STREQ (api, clapWindowApiX11);
    EXPECT_FALSE (floating);

    EXPECT_FALSE (gui.create (p.get(), clapWindowApiX11, true));

    const auto fdsBeforeEditor = host.fds.size();

    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE (gui.create (p.get(), clapWindowApiX11, false));
        EXPECT_FALSE (gui.create (p.get(), clapWindowApiX11, false)); // one at a time

        uint32_t width = 0, height = 0;
        ASSERT_TRUE (gui.get_size (p.get(), &width, &height));
        EXPECT_GT (width, 50u);
        EXPECT_GT (height, 50u);

        const auto parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, width, height, 0, 0, 0);
        XMapWindow (display, parent);
        XSync (display, False);

        clap_window window{};
        window.api = clapWindowApiX11;
        window.x11 = parent;
        ASSERT_TRUE (gui.set_parent (p.get(), &window));
        ASSERT_TRUE (gui.show (p.get()));
        host.pump (p.get(), 200);

        Window root = 0, parentOfParent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        XSync (display, False);
        ASSERT_NE (XQueryTree (display, parent, &root, &parentOfParent, &children, &count), 0);
        EXPECT_EQ (count, 1u) << "the editor's window lives inside the host's";

        if (count > 0)
        {
            XWindowAttributes attributes{};
            XGetWindowAttributes (display, children[0], &attributes);
            EXPECT_EQ (static_cast<uint32_t> (attributes.width), width);
            EXPECT_EQ (static_cast<uint32_t> (attributes.height), height);
        }

        if (children != nullptr)
            XFree (children);

        if (gui.can_resize (p.get()))
        {
            clap_gui_resize_hints hints{};
            EXPECT_TRUE (gui.get_resize_hints (p.get(), &hints));
            uint32_t w = width + 100, h = height + 60;
            ASSERT_TRUE (gui.adjust_size (p.get(), &w, &h));
            ASSERT_TRUE (gui.set_size (p.get(), w, h));
            uint32_t newWidth = 0, newHeight = 0;
            ASSERT_TRUE (gui.get_size (p.get(), &newWidth, &newHeight));
            EXPECT_EQ (newWidth, w);
            EXPECT_EQ (newHeight, h);
            EXPECT_TRUE (host.resizeRequests.empty()); // the host's own size is not asked back
        }

        // The host's descriptors drive JUCE: right after a pump, nothing JUCE waits on is left
        // unread (its timers refill the queue now and then, so this is looked for, not demanded
        // at one instant).
        const auto allRead = [&host]
        {
            for (auto fd : host.fds)
            {
                pollfd ready{ fd, POLLIN, 0 };

                if (poll (&ready, 1, 0) != 0)
                    return false;
            }

            return true;
        };

        bool drained = false;

        for (int attempt = 0; attempt < 200 && !drained; ++attempt)
        {
            host.pump (p.get());
            drained = allRead();
            std::this_thread::sleep_for (std::chrono::milliseconds (drained ? 0 : 5));
        }

        EXPECT_TRUE (drained);
        EXPECT_GE (host.fds.size(), fdsBeforeEditor + (round == 0 ? 1 : 0)) << "the X display is watched too";

        EXPECT_TRUE (gui.hide (p.get()));
        gui.destroy (p.get());
        XDestroyWindow (display, parent);
        XSync (display, False);
        EXPECT_FALSE (gui.get_size (p.get(), &width, &height));
    }

    XCloseDisplay (display);
    XSetErrorHandler (previousHandler);
}

//==============================================================================
namespace
{
    /** A host's window on the X display with the plug-in's editor embedded in it, as a CLAP host
        makes one: create, ask the size, a window of that size, set_parent, show. Input goes
        through the X server (XTest). */
    class EmbeddedEditor
    {
    public:
        EmbeddedEditor (Display* displayToUse, TestHost& hostToUse, const Instance& instance) :
            display (displayToUse),
            host (hostToUse),
            plugin (instance),
            gui (*instance.extension<clap_plugin_gui> (clapExtGui))
        {
            created = gui.create (plugin.get(), clapWindowApiX11, false);

            if (!created)
                return;

            uint32_t width = 0, height = 0;
            gui.get_size (plugin.get(), &width, &height);
            parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, width, height, 0, 0, 0);
            XSelectInput (display, parent, PropertyChangeMask); // for the server's time
            XMapWindow (display, parent);
            XSync (display, False);
            // Under a window manager the window shows once the manager has framed it.
            waitUntilViewable();

            clap_window window{};
            window.api = clapWindowApiX11;
            window.x11 = parent;
            shows = gui.set_parent (plugin.get(), &window) && gui.show (plugin.get());
            host.pump (plugin.get(), 300);
        }

        void waitUntilViewable() const
        {
            for (int attempt = 0; attempt < 500; ++attempt)
            {
                XWindowAttributes attributes{};

                if (XGetWindowAttributes (display, parent, &attributes) != 0 && attributes.map_state == IsViewable)
                    return;

                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
        }

        /** A point of the host's window on the screen (the window manager's frame may move it). */
        std::pair<int, int> onScreen (int x, int y) const
        {
            int screenX = x, screenY = y;
            Window child = 0;
            XTranslateCoordinates (display, parent, DefaultRootWindow (display), x, y, &screenX, &screenY, &child);
            return { screenX, screenY };
        }

        ~EmbeddedEditor()
        {
            if (!created)
                return;

            gui.hide (plugin.get());
            gui.destroy (plugin.get());
            XDestroyWindow (display, parent);
            XSync (display, False);
        }

        EmbeddedEditor (const EmbeddedEditor&) = delete;
        EmbeddedEditor& operator= (const EmbeddedEditor&) = delete;

        std::pair<uint32_t, uint32_t> size() const
        {
            uint32_t width = 0, height = 0;
            EXPECT_TRUE (gui.get_size (plugin.get(), &width, &height));
            return { width, height };
        }

        /** The size of the plug-in's window inside the host's, as the X server has it. */
        std::pair<uint32_t, uint32_t> windowSize() const
        {
            XSync (display, False);
            Window root = 0, parentOfParent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            std::pair<uint32_t, uint32_t> found{ 0, 0 };

            if (XQueryTree (display, parent, &root, &parentOfParent, &children, &count) != 0 && count > 0)
            {
                XWindowAttributes attributes{};
                XGetWindowAttributes (display, children[count - 1], &attributes);
                found = { static_cast<uint32_t> (attributes.width), static_cast<uint32_t> (attributes.height) };
            }

            if (children != nullptr)
                XFree (children);

            return found;
        }

        /** The host resizes its window, then the editor, as after the user dragged its frame; returns
            once the plug-in's window has the size that the editor took. */
        bool setSize (uint32_t width, uint32_t height)
        {
            XResizeWindow (display, parent, width, height);
            XSync (display, False);
            const auto result = gui.set_size (plugin.get(), width, height);
            host.pump (plugin.get(), 100);

            // The plug-in's window takes its new size on the server once the plug-in's requests
            // reach it, which it sends as it handles its events: a person sees the new size, and
            // clicks on what it shows, only then.
            EXPECT_TRUE (waitFor ([&] { return windowSize() == size(); })) << "the plug-in's window kept its size";
            return result;
        }

        /** A click of the button (1 the left one, 3 the right one) at a point of the host's window.
            With `busy` set, as a busy machine meets it: the plug-in handles no event until the
            release has gone through the X server (and a window manager that holds the click), and
            the host's window takes the focus before the click and again once it is handled,
            stamped with the click's time, as a window manager that focuses a window on a click
            does when it gets to it before the plug-in handles the click or after. */
        void click (int x, int y, unsigned int button = 1)
        {
            const auto [screenX, screenY] = onScreen (x, y);
            XTestFakeMotionEvent (display, -1, screenX, screenY, CurrentTime);
            XSync (display, False);
            host.pump (plugin.get(), 50);

            // A window manager that focuses the host's window on the click may get to it before
            // the plug-in handles the click, or after: on a busy machine, both. It stamps the
            // change with the click's time (here one taken just before the press).
            const auto clickTime = busy ? serverTime() : CurrentTime;

            if (busy)
                XSetInputFocus (display, parent, RevertToParent, clickTime);

            XTestFakeButtonEvent (display, button, True, CurrentTime);
            XSync (display, False);

            if (busy)
            {
                XTestFakeButtonEvent (display, button, False, CurrentTime);
                XSync (display, False);
                waitUntilNoButtonIsDown();
                host.pump (plugin.get(), 200);
                XSetInputFocus (display, parent, RevertToParent, clickTime);
                XSync (display, False);
            }
            else
            {
                // The release goes with the press, and the server passes it on once the click has
                // been held for its hold: the events the plug-in reads are stamped by the server,
                // so the click is as short however long the plug-in takes over the press meanwhile.
                XTestFakeButtonEvent (display, button, False, inputHoldMilliseconds);
                XFlush (display);
                host.pump (plugin.get(), 50);
                XSync (display, False);
            }

            host.pump (plugin.get(), 200);
        }

        /** The X server's time now, from a change to a property of the host's window. */
        Time serverTime() const
        {
            const auto atom = XInternAtom (display, "KIVANE_TEST_TIME", False);
            XChangeProperty (display, parent, atom, XA_INTEGER, 32, PropModeAppend, nullptr, 0);
            XEvent event{};
            XIfEvent (
                display, &event,
                [] (Display*, XEvent* e, XPointer arg) {
                    return e->type == PropertyNotify && e->xproperty.atom == *reinterpret_cast<Atom*> (arg) ? True
                                                                                                            : False;
                },
                reinterpret_cast<XPointer> (const_cast<Atom*> (&atom)));
            return event.xproperty.time;
        }

        /** How long a click holds its button, and a key its key, on the server's clock: quick, well
            under the 300 ms after which JUCE takes a press for a long press (a card then opens no
            menu) and the 660 ms after which the server repeats a key held. */
        static constexpr unsigned long inputHoldMilliseconds = 80;

        /** Waits, handling nothing, until the server has no button of the pointer down: a window
            manager that holds a click keeps its release from the server until it let it go. */
        void waitUntilNoButtonIsDown() const
        {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

            for (;;)
            {
                Window root = 0, child = 0;
                int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
                unsigned int mask = 0;
                XQueryPointer (display, DefaultRootWindow (display), &root, &child, &rootX, &rootY, &windowX, &windowY,
                               &mask);

                if ((mask & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask)) == 0)
                    return;

                ASSERT_LT (std::chrono::steady_clock::now(), deadline) << "a click was held for 10 seconds";
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
        }

        /** The colours of a small square around a point of the host's window, as the screen shows it. */
        std::vector<juce::Colour> shownAround (int x, int y) const
        {
            constexpr int side = 9;
            const auto [screenX, screenY] = onScreen (x, y);
            std::vector<juce::Colour> colours;
            XSync (display, False);

            if (auto* image = XGetImage (display, DefaultRootWindow (display), screenX - side / 2, screenY - side / 2,
                                         side, side, AllPlanes, ZPixmap))
            {
                for (int row = 0; row < side; ++row)
                    for (int column = 0; column < side; ++column)
                        colours.push_back (
                            juce::Colour (static_cast<juce::uint32> (0xff000000u | XGetPixel (image, column, row))));

                XDestroyImage (image);
            }

            return colours;
        }

        /** Whether a menu shows at a point of the host's window: the square around it shows the menus' face. */
        bool menuShowsAt (int x, int y) const
        {
            const auto shown = shownAround (x, y);
            return std::find (shown.begin(), shown.end(), theme::popup) != shown.end();
        }

        /** Whether a text field with the keyboard focus shows at a point of its top edge: the square
            around it shows the focus ring, the accent laid over the field's face in some strength. */
        bool focusedFieldShowsAt (int x, int y) const
        {
            const auto ringOverWell = [] (juce::Colour c)
            {
                const auto strength = (c.getFloatGreen() - theme::well.getFloatGreen())
                                      / (theme::accent.getFloatGreen() - theme::well.getFloatGreen());
                const auto expected = theme::well.interpolatedWith (theme::accent, strength);
                const auto near = [] (juce::uint8 a, juce::uint8 b) { return std::abs (int (a) - int (b)) <= 3; };
                return strength > 0.25f && strength <= 1.0f && near (c.getRed(), expected.getRed())
                       && near (c.getBlue(), expected.getBlue());
            };

            const auto shown = shownAround (x, y);
            return std::any_of (shown.begin(), shown.end(), ringOverWell);
        }

        /** Handles the plug-in's events until what a person waits for is there (on the screen, or
            in the plug-in's state); false when it did not come within a time no machine takes. */
        template <typename Condition>
        [[nodiscard]] bool waitFor (Condition isThere)
        {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

            while (!isThere())
            {
                if (std::chrono::steady_clock::now() > deadline)
                    return false;

                host.pump (plugin.get(), 20);
            }

            return true;
        }

        /** A left click on an item of a menu that the step before opened, as a person clicks what
            they see: once the menu shows at the point, and has been open longer than a menu ignores
            clicks for. False when no menu showed there. */
        [[nodiscard]] bool clickMenuItem (int x, int y)
        {
            // JUCE's menus take no click released within 250 ms of their opening.
            constexpr auto menuOpenGuard = std::chrono::milliseconds (300);

            if (!waitFor ([&] { return menuShowsAt (x, y); }))
                return false;

            host.pump (plugin.get(), static_cast<int> (menuOpenGuard.count()));
            click (x, y);
            return true;
        }

        /** Presses at a point of the host's window, moves by the distance in steps, releases. */
        void drag (int x, int y, int dx, int dy)
        {
            hold (x, y, dx, dy);
            releaseButton (display);
            host.pump (plugin.get(), 200);
        }

        /** Presses at a point of the host's window and moves by the distance in steps, keeping the
            button down. */
        void hold (int windowX, int windowY, int dx, int dy)
        {
            const auto [x, y] = onScreen (windowX, windowY);
            XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
            XSync (display, False);
            host.pump (plugin.get(), 50);
            XTestFakeButtonEvent (display, 1, True, CurrentTime);
            XSync (display, False);
            host.pump (plugin.get(), 50);

            constexpr int steps = 10;

            for (int i = 1; i <= steps; ++i)
            {
                XTestFakeMotionEvent (display, -1, x + dx * i / steps, y + dy * i / steps, CurrentTime);
                XSync (display, False);
                host.pump (plugin.get(), 30);
            }
        }

        static void releaseButton (Display* display)
        {
            XTestFakeButtonEvent (display, 1, False, CurrentTime);
            XSync (display, False);
        }

        /** Presses the keys in order and releases them in reverse. */
        void press (std::initializer_list<KeySym> keys)
        {
            for (auto key : keys)
                XTestFakeKeyEvent (display, XKeysymToKeycode (display, key), True, CurrentTime);

            // The releases go with the presses, the first held back by the server for the keys'
            // hold, as with a click: the keys are as short however long the plug-in takes.
            auto hold = inputHoldMilliseconds;

            for (auto key = std::rbegin (keys); key != std::rend (keys); ++key)
                XTestFakeKeyEvent (display, XKeysymToKeycode (display, *key), False, std::exchange (hold, 0ul));

            XFlush (display);
            host.pump (plugin.get(), 30);
            XSync (display, False);
            host.pump (plugin.get(), 200);
        }

        Display* display;
        TestHost& host;
        const Instance& plugin;
        const clap_plugin_gui& gui;
        Window parent = 0;
        bool created = false, shows = false;
        /** Clicks as a busy machine meets them. */
        bool busy = false;
    };

    /** The plug-in's saved session inside its CLAP state. */
    std::unique_ptr<juce::XmlElement> stateXml (const std::vector<char>& state)
    {
        return juce::AudioProcessor::getXmlFromBinary (state.data(), static_cast<int> (state.size()));
    }

    double savedScale (const Instance& p)
    {
        const auto xml = stateXml (p.save());
        const auto* session = xml != nullptr ? xml->getChildByName ("Session") : nullptr;
        return session != nullptr ? session->getDoubleAttribute ("scale") : -1.0;
    }

    /** Restores the instance's own state with another UI scale in its session. */
    void setSavedScale (const Instance& p, double scale)
    {
        auto xml = stateXml (p.save());
        ASSERT_NE (xml, nullptr);
        auto* session = xml->getChildByName ("Session");
        ASSERT_NE (session, nullptr);
        session->setAttribute ("scale", scale);

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
        ASSERT_TRUE (p.load ({ static_cast<const char*> (block.getData()),
                               static_cast<const char*> (block.getData()) + block.getSize() }));
    }

    /** The height that keeps the editor's shape at this width. */
    double heightForWidth (uint32_t width) { return width * 624.0 / 1060.0; }
} // namespace

TEST (ClapModule, EditorOpensAtTheStoredScaleAndTakesTheHostsSizes)
{
    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        GTEST_SKIP() << "no X display";

    const auto previousHandler = XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    {
        TestHost host;
        Instance p (factory(), host);
        setSavedScale (p, 1.5);

        EmbeddedEditor editor (display, host, p);
        ASSERT_TRUE (editor.created);
        ASSERT_TRUE (editor.shows);
        EXPECT_EQ (editor.size(), (std::pair<uint32_t, uint32_t> (1590, 936)));
        EXPECT_EQ (editor.windowSize(), (std::pair<uint32_t, uint32_t> (1590, 936)));
        EXPECT_DOUBLE_EQ (savedScale (p), 1.5);

        const auto& gui = editor.gui;
        ASSERT_TRUE (gui.can_resize (p.get()));
        clap_gui_resize_hints hints{};
        ASSERT_TRUE (gui.get_resize_hints (p.get(), &hints));
        EXPECT_TRUE (hints.can_resize_horizontally);
        EXPECT_TRUE (hints.can_resize_vertically);
        EXPECT_TRUE (hints.preserve_aspect_ratio);
        ASSERT_GT (hints.aspect_ratio_height, 0u);
        EXPECT_NEAR (hints.aspect_ratio_width / static_cast<double> (hints.aspect_ratio_height), 1060.0 / 624.0, 0.001);

        // Whatever size a host proposes, the adjusted one keeps the shape and the limits, and the
        // editor then takes exactly that size.
        const std::pair<uint32_t, uint32_t> proposals[] = { { 2120, 1248 }, { 1700, 936 },  { 1590, 1100 },
                                                            { 1200, 500 },  { 5000, 5000 }, { 100, 100 },
                                                            { 1061, 625 },  { 900, 900 } };

        for (const auto& [w, h] : proposals)
        {
            SCOPED_TRACE (std::to_string (w) + " x " + std::to_string (h));
            uint32_t width = w, height = h;
            ASSERT_TRUE (gui.adjust_size (p.get(), &width, &height));
            EXPECT_GE (width, 742u);
            EXPECT_LE (width, 2120u);
            EXPECT_NEAR (height, heightForWidth (width), 1.0);

            uint32_t again = width, againHeight = height;
            ASSERT_TRUE (gui.adjust_size (p.get(), &again, &againHeight));
            EXPECT_EQ (again, width) << "an adjusted size is kept as it is";
            EXPECT_EQ (againHeight, height);

            EXPECT_TRUE (editor.setSize (width, height));
            EXPECT_EQ (editor.size(), std::make_pair (width, height));
            EXPECT_EQ (editor.windowSize(), std::make_pair (width, height));
        }

        const std::pair<uint32_t, uint32_t> limits[][2] = {
            { { 5000, 5000 }, { 2120, 1248 } },
            { { 100, 100 }, { 742, 437 } },
        };

        for (const auto& [asked, expected] : limits)
        {
            auto [width, height] = asked;
            ASSERT_TRUE (gui.adjust_size (p.get(), &width, &height));
            EXPECT_EQ (std::make_pair (width, height), expected);
        }

        // The host's size is the editor's scale, saved with the state.
        EXPECT_TRUE (editor.setSize (2120, 1248));
        EXPECT_DOUBLE_EQ (savedScale (p), 2.0);
        EXPECT_TRUE (editor.setSize (1590, 936));
        EXPECT_NEAR (savedScale (p), 1.5, 0.001);

        // A size off the editor's shape is not taken as it is: the editor keeps to its shape and
        // says that it could not take the size.
        EXPECT_FALSE (editor.setSize (1500, 624));
        const auto [width, height] = editor.size();
        EXPECT_NEAR (height, heightForWidth (width), 1.0);
        EXPECT_EQ (editor.windowSize(), editor.size());
        EXPECT_TRUE (host.resizeRequests.empty()); // the host's own sizes are not asked back
    }

    XSetErrorHandler (previousHandler);
    XCloseDisplay (display);
}

// The editor's corner resizer asks the host for the new size, keeping the editor's shape.
TEST (ClapModule, EditorResizesFromItsCorner)
{
    const XTestDisplay x;

    if (x.display == nullptr)
        GTEST_SKIP() << "no X display with the XTest extension";

    Display* display = x.display;

    {
        TestHost host;
        Instance p (factory(), host);
        EmbeddedEditor editor (display, host, p);
        ASSERT_TRUE (editor.shows);
        ASSERT_EQ (editor.size(), (std::pair<uint32_t, uint32_t> (1060, 624)));

        // Grows: the host is asked for the editor's new size, on its shape.
        editor.drag (1060 - 5, 624 - 5, 100, 59);
        ASSERT_FALSE (host.resizeRequests.empty());
        const auto grown = host.resizeRequests.back();
        EXPECT_GT (grown.first, 1060u);
        EXPECT_NEAR (grown.second, heightForWidth (grown.first), 1.0);
        EXPECT_EQ (editor.size(), grown);
        EXPECT_NEAR (savedScale (p), grown.first / 1060.0, 0.002);

        // The host follows; a drag far inwards stops at the smallest size.
        editor.setSize (grown.first, grown.second);
        host.resizeRequests.clear();
        editor.drag (static_cast<int> (grown.first) - 5, static_cast<int> (grown.second) - 5, -900, -900);
        ASSERT_FALSE (host.resizeRequests.empty());
        EXPECT_EQ (host.resizeRequests.back(), (std::pair<uint32_t, uint32_t> (742, 437)));
        EXPECT_EQ (editor.size(), (std::pair<uint32_t, uint32_t> (742, 437)));
    }
}

// The editor in the host's window takes the mouse and the keys from the X server: a click on Swap
// mirrors the pan as one undo step, Ctrl+Z takes it back, Ctrl+Shift+Z and Ctrl+Y bring it again.
TEST (ClapModule, EditorTakesTheMouseAndTheKeys)
{
    const XTestDisplay x;

    if (x.display == nullptr)
        GTEST_SKIP() << "no X display with the XTest extension";

    Display* display = x.display;

    for (const auto scale : { 1.0, 1.5 })
    {
        SCOPED_TRACE (scale);
        TestHost host;
        Instance p (factory(), host);
        setSavedScale (p, scale);

        const auto pan = p.paramId (static_cast<uint32_t> (indexOf (paramIDs::pan)));
        InputEvents in;
        addSettings (in, p, { { paramIDs::pan, -0.4f } });
        p.flush (in);
        const auto left = clapValueFor (paramIDs::pan, -0.4f);
        const auto right = clapValueFor (paramIDs::pan, 0.4f);
        ASSERT_DOUBLE_EQ (p.value (pan), left);

        EmbeddedEditor editor (display, host, p);
        ASSERT_TRUE (editor.shows);

        // The Swap pill's centre in the editor's layout, scaled as the editor is.
        editor.click (static_cast<int> (398 * scale), static_cast<int> (106 * scale));
        EXPECT_DOUBLE_EQ (p.value (pan), right) << "the click reached Swap";

        editor.press ({ XK_Control_L, XK_z });
        EXPECT_DOUBLE_EQ (p.value (pan), left) << "Ctrl+Z";
        editor.press ({ XK_Control_L, XK_Shift_L, XK_z });
        EXPECT_DOUBLE_EQ (p.value (pan), right) << "Ctrl+Shift+Z";
        editor.press ({ XK_Control_L, XK_z });
        EXPECT_DOUBLE_EQ (p.value (pan), left) << "Ctrl+Z";
        editor.press ({ XK_Control_L, XK_y });
        EXPECT_DOUBLE_EQ (p.value (pan), right) << "Ctrl+Y";
        editor.press ({ XK_z });
        editor.press ({ XK_Alt_L, XK_z });
        EXPECT_DOUBLE_EQ (p.value (pan), right) << "Z without Ctrl is not an undo";
    }
}

// Escape closes the settings dialog after a click on Check for updates, although the check
// disables the button that had the focus (the focus is dropped, and the keys reach the editor
// itself). The dialog covers Swap: a click on Swap afterwards mirrors the pan only once it closed.
TEST (ClapModule, EscapeClosesSettingsAfterCheckForUpdates)
{
    const XTestDisplay x;

    if (x.display == nullptr)
        GTEST_SKIP() << "no X display with the XTest extension";

    TestHost host;
    Instance p (factory(), host);
    const auto pan = p.paramId (static_cast<uint32_t> (indexOf (paramIDs::pan)));
    InputEvents in;
    addSettings (in, p, { { paramIDs::pan, -0.4f } });
    p.flush (in);

    EmbeddedEditor editor (x.display, host, p);
    ASSERT_TRUE (editor.shows);

    editor.click (962, 28);  // Settings
    editor.click (887, 301); // Check for updates, which asks the tests' closed loopback port
    editor.press ({ XK_Escape });
    editor.click (398, 106); // Swap
    EXPECT_DOUBLE_EQ (p.value (pan), clapValueFor (paramIDs::pan, 0.4f)) << "Escape closed Settings";
}

// A host that lets the user resize the editor asks for the nearest size it takes, then sets that
// size. Every answer holds: set as it is, the editor takes it exactly, and asked again it is
// answered with itself, whatever size the editor had before. Grown on one side, it grows.
TEST (ClapModule, EveryAdjustedSizeIsTakenAsItIsAndAnsweredWithItself)
{
    const XTestDisplay x;

    if (x.display == nullptr)
        GTEST_SKIP() << "no X display with the XTest extension";

    {
        TestHost host;
        Instance p (factory(), host);
        EmbeddedEditor editor (x.display, host, p);
        ASSERT_TRUE (editor.shows);
        const auto& gui = editor.gui;
        int refusedSets = 0, changedAnswers = 0, stuckEdges = 0;

        for (uint32_t askedWidth = 300; askedWidth <= 2400; askedWidth += 23)
        {
            for (uint32_t askedHeight = 200; askedHeight <= 1600; askedHeight += 47)
            {
                SCOPED_TRACE (std::to_string (askedWidth) + " x " + std::to_string (askedHeight));
                uint32_t width = askedWidth, height = askedHeight;
                ASSERT_TRUE (gui.adjust_size (p.get(), &width, &height));

                uint32_t takenWidth = 0, takenHeight = 0;
                refusedSets += gui.set_size (p.get(), width, height) ? 0 : 1;
                ASSERT_TRUE (gui.get_size (p.get(), &takenWidth, &takenHeight));
                refusedSets += takenWidth == width && takenHeight == height ? 0 : 1;

                uint32_t again = width, againHeight = height;
                ASSERT_TRUE (gui.adjust_size (p.get(), &again, &againHeight));
                changedAnswers += again == width && againHeight == height ? 0 : 1;

                // One edge dragged by a pixel from the size the editor has: it grows on that side.
                uint32_t wider = width + 1, widerHeight = height;
                ASSERT_TRUE (gui.adjust_size (p.get(), &wider, &widerHeight));
                uint32_t taller = width, tallerHeight = height + 1;
                ASSERT_TRUE (gui.adjust_size (p.get(), &taller, &tallerHeight));
                stuckEdges += (width >= 2120 || wider > width) ? 0 : 1;
                stuckEdges += (width >= 2120 || tallerHeight > height) ? 0 : 1;
            }
        }

        EXPECT_EQ (refusedSets, 0) << "adjusted sizes that set_size did not take as they are";
        EXPECT_EQ (changedAnswers, 0) << "adjusted sizes answered with another size";
        EXPECT_EQ (stuckEdges, 0) << "an edge dragged outwards that did not grow the editor";
        EXPECT_TRUE (host.resizeRequests.empty());
    }
}

namespace
{
    /** The pan knob's centre in the editor at scale 1. */
    constexpr int panKnobX = 632, panKnobY = 450;

    /** What the plug-in has for the host, flushed with the host's list taking at most this many
        events a call (unlimited when negative). */
    std::vector<OutputEvents::Event> flushAll (const Instance& p, int perCall = -1)
    {
        std::vector<OutputEvents::Event> all;

        for (int call = 0; call < 1000; ++call)
        {
            OutputEvents out;
            out.capacity = perCall;
            p.flush (InputEvents(), &out);

            if (out.received.empty())
                break;

            all.insert (all.end(), out.received.begin(), out.received.end());
        }

        return all;
    }

    /** Every value inside a gesture of its parameter, every gesture ended, none nested. */
    ::testing::AssertionResult wellFormedGestures (const std::vector<OutputEvents::Event>& events)
    {
        std::set<clap_id> open;

        for (size_t i = 0; i < events.size(); ++i)
        {
            const auto& e = events[i];

            if (e.type == CLAP_EVENT_PARAM_GESTURE_BEGIN && !open.insert (e.id).second)
                return ::testing::AssertionFailure() << "event " << i << " begins an open gesture: " << e;

            if (e.type == CLAP_EVENT_PARAM_GESTURE_END && open.erase (e.id) == 0)
                return ::testing::AssertionFailure() << "event " << i << " ends no gesture: " << e;

            if (e.type == CLAP_EVENT_PARAM_VALUE && open.count (e.id) == 0)
                return ::testing::AssertionFailure() << "event " << i << " is a value outside a gesture: " << e;
        }

        if (!open.empty())
            return ::testing::AssertionFailure()
                   << open.size() << " gesture(s) never end, the first on id " << *open.begin();

        return ::testing::AssertionSuccess();
    }

    /** What a host believes of the plug-in's parameters: the values it read, then each value event
        it took, in order. */
    struct HostRecord
    {
        void read (const Instance& p)
        {
            for (uint32_t i = 0; i < p.params().count (p.get()); ++i)
                values[p.paramId (i)] = p.value (p.paramId (i));
        }

        void take (const std::vector<OutputEvents::Event>& received)
        {
            events.insert (events.end(), received.begin(), received.end());

            for (const auto& e : received)
                if (e.type == CLAP_EVENT_PARAM_VALUE)
                    values[e.id] = e.value;
        }

        ::testing::AssertionResult matches (const Instance& p) const
        {
            for (const auto& [id, believed] : values)
                if (believed != p.value (id))
                    return ::testing::AssertionFailure() << "the host believes " << believed << " of id " << id
                                                         << ", the plug-in has " << p.value (id);

            return ::testing::AssertionSuccess();
        }

        std::map<clap_id, double> values;
        std::vector<OutputEvents::Event> events;
        /** The plug-in's requests for a flush that the host has served. */
        int flushesServed = 0;
    };

    /** A host that is not processing serves each flush the plug-in asks for, as it comes, with its
        list taking at most the next of these many events (unlimited when negative; the last
        repeats), until the plug-in asks for no more. */
    void serveFlushes (TestHost& host, const Instance& p, HostRecord& record, std::vector<int> capacities = { -1 })
    {
        for (size_t call = 0; call < 100; ++call)
        {
            host.pump (p.get());

            if (host.flushRequests == record.flushesServed)
                return;

            record.flushesServed = host.flushRequests;
            OutputEvents out;
            out.capacity = capacities[std::min (call, capacities.size() - 1)];
            p.flush (InputEvents(), &out);
            record.take (out.received);
        }

        ADD_FAILURE() << "the plug-in asks for flushes without end";
    }
} // namespace

// The host closes the editor while the mouse is still down on the Pan knob: the host hears the
// gesture end, and after reopening the first drag works at once.
TEST (ClapModule, ClosingTheEditorMidDragEndsTheGestureAndTheNextDragWorks)
{
    const XTestDisplay x;

    if (x.display == nullptr)
        GTEST_SKIP() << "no X display with the XTest extension";

    TestHost host;
    Instance p (factory(), host);
    const auto pan = p.paramId (static_cast<uint32_t> (indexOf (paramIDs::pan)));

    {
        EmbeddedEditor editor (x.display, host, p);
        ASSERT_TRUE (editor.shows);
        editor.hold (panKnobX, panKnobY, 60, -30);
    } // gui.destroy with the button held

    const auto closed = flushAll (p);
    ASSERT_FALSE (closed.empty());
    EXPECT_EQ (closed.front().type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ (closed.back().type, CLAP_EVENT_PARAM_GESTURE_END);
    EXPECT_EQ (closed.back().id, pan);
    EXPECT_TRUE (wellFormedGestures (closed));
    const auto afterClose = p.value (pan);
    EXPECT_NE (afterClose, 0.0);

    EmbeddedEditor::releaseButton (x.display); // where the host's window was

    EmbeddedEditor editor (x.display, host, p);
    ASSERT_TRUE (editor.shows);
    editor.drag (panKnobX, panKnobY, 60, -30);
    const auto reopened = flushAll (p);
    EXPECT_TRUE (wellFormedGestures (reopened));
    ASSERT_GE (reopened.size(), 3u);
    EXPECT_EQ (reopened.front().type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ (reopened.front().id, pan);
    EXPECT_GT (p.value (pan), afterClose) << "the first drag after reopening moves the pan";
}

// A host whose event list takes only two events a call: what it refused comes with the next
// calls, in order, gestures as well as values.
TEST (ClapModule, EventsTheHostRefusedComeLaterInOrder)
{
    const XTestDisplay x;

    if (x.display == nullptr)
        GTEST_SKIP() << "no X display with the XTest extension";

    const auto nextPreset = [&x] (int perCall)
    {
        TestHost host;
        Instance p (factory(), host);
        EmbeddedEditor editor (x.display, host, p);
        EXPECT_TRUE (editor.shows);
        editor.click (306, 28); // Next preset
        return flushAll (p, perCall);
    };

    const auto all = nextPreset (-1);
    ASSERT_GE (all.size(), 6u) << "a preset step changes several parameters";
    ASSERT_TRUE (wellFormedGestures (all));

    const auto inTwos = nextPreset (2);
    EXPECT_TRUE (wellFormedGestures (inTwos));
    EXPECT_EQ (inTwos, all);
}

// A host that is not processing serves the flushes it is asked for, but its list refuses some
// events of the first: the plug-in asks again, and the host ends up with every gesture closed and
// every value the plug-in has. A host that refuses everything is asked once, not without end.
TEST (ClapModule, AnIdleHostThatRefusedIsAskedAgain)
{
    const XTestDisplay x;

    if (x.display == nullptr)
        GTEST_SKIP() << "no X display with the XTest extension";

    for (const auto firstTakes : { 0, 1, 2, 5 })
    {
        SCOPED_TRACE ("the first flush takes " + std::to_string (firstTakes));
        TestHost host;
        Instance p (factory(), host);
        EmbeddedEditor editor (x.display, host, p);
        ASSERT_TRUE (editor.shows);
        HostRecord record;
        record.read (p);

        editor.click (306, 28); // Next preset
        ASSERT_GT (host.flushRequests, 0);
        serveFlushes (host, p, record, { firstTakes, -1 });
        EXPECT_GE (record.events.size(), 6u) << "a preset step changes several parameters";
        EXPECT_TRUE (wellFormedGestures (record.events));
        EXPECT_TRUE (record.matches (p));
    }

    TestHost host;
    Instance p (factory(), host);
    EmbeddedEditor editor (x.display, host, p);
    ASSERT_TRUE (editor.shows);
    HostRecord record;
    record.read (p);

    editor.click (306, 28);
    const auto asked = host.flushRequests;
    serveFlushes (host, p, record, { 0 });
    EXPECT_TRUE (record.events.empty());
    EXPECT_LE (host.flushRequests, asked + 1) << "one more request for a refusal";

    // The host serves again later, of its own accord.
    OutputEvents out;
    p.flush (InputEvents(), &out);
    record.take (out.received);
    EXPECT_TRUE (wellFormedGestures (record.events));
    EXPECT_TRUE (record.matches (p));
}

// The host loads a state while the user drags Pan, after a move the plug-in has queued but not yet
// sent: nothing from before the load reaches the host, the gesture still ends, and moves after the
// load go out. Whether processing (small and large blocks) or idle and serving the flushes asked for.
TEST (ClapModule, AStateLoadedMidDragIsNotUndoneByAValueFromBeforeIt)
{
    const XTestDisplay x;

    if (x.display == nullptr)
        GTEST_SKIP() << "no X display with the XTest extension";

    std::vector<char> saved;
    double loadedPan = 0.0;
    {
        TestHost host;
        Instance source (factory(), host);
        const auto pan = source.paramId (static_cast<uint32_t> (indexOf (paramIDs::pan)));
        InputEvents in;
        in.addValue (0, pan, 0.2);
        source.flush (in);
        loadedPan = source.value (pan);
        saved = source.save();
    }

    for (const auto blockSize : { 256u, 2048u, 0u })
    {
        const auto processing = blockSize > 0;
        SCOPED_TRACE (processing ? "processing " + std::to_string (blockSize) + "-frame blocks" : "idle");
        TestHost host;
        Instance p (factory(), host);
        const auto pan = p.paramId (static_cast<uint32_t> (indexOf (paramIDs::pan)));
        HostRecord record;
        record.read (p);

        if (processing)
        {
            ASSERT_TRUE (p->activate (p.get(), 48000.0, 1, 4096));
            ASSERT_TRUE (p->start_processing (p.get()));
        }

        // What the host takes next: a block, or the flushes it was asked for.
        const auto deliver = [&]
        {
            if (processing)
            {
                std::vector<float> left (blockSize, 0.1f), right (blockSize, 0.1f);
                OutputEvents out;
                p.process (left, right, { blockSize }, nullptr, &out);
                record.take (out.received);
            }
            else
            {
                serveFlushes (host, p, record);
            }
        };

        EmbeddedEditor editor (x.display, host, p);
        ASSERT_TRUE (editor.shows);
        editor.hold (panKnobX, panKnobY, 60, -30);
        const auto dragged = p.value (pan);
        ASSERT_NE (dragged, loadedPan);

        const auto rescans = host.rescans;
        ASSERT_TRUE (p.load (saved));
        EXPECT_EQ (host.rescans, rescans + 1);
        record.read (p); // the host reads the values back on the rescan
        EXPECT_EQ (record.values[pan], loadedPan);

        deliver();
        EXPECT_TRUE (record.matches (p)) << "after the load";

        // The user keeps dragging, then lets go.
        XTestFakeMotionEvent (x.display, -1, panKnobX + 80, panKnobY - 40, CurrentTime);
        XSync (x.display, False);
        host.pump (p.get(), 100);
        EXPECT_NE (p.value (pan), loadedPan) << "the drag goes on after the load";
        deliver();
        EXPECT_TRUE (record.matches (p)) << "after a move that followed the load";

        EmbeddedEditor::releaseButton (x.display);
        host.pump (p.get(), 100);
        deliver();
        EXPECT_TRUE (record.matches (p)) << "after the release";
        EXPECT_TRUE (wellFormedGestures (record.events));
        ASSERT_FALSE (record.events.empty());
        EXPECT_EQ (record.events.back().type, CLAP_EVENT_PARAM_GESTURE_END);

        if (processing)
        {
            p->stop_processing (p.get());
            p->deactivate (p.get());
        }
    }
}

namespace
{
    /** The session's attribute in the instance's saved state. */
    juce::String sessionAttribute (const Instance& p, const char* name)
    {
        const auto xml = stateXml (p.save());
        const auto* session = xml != nullptr ? xml->getChildByName ("Session") : nullptr;
        return session != nullptr ? session->getStringAttribute (name) : juce::String ("<no session>");
    }

    /** Points of the editor at scale 1: the tray's button, and in the open tray (cards view) the
        first card and its group chip; the menus show inside the editor, above the card; the top
        edges of the card's fields, the name's and the group's (over the chip), and of Find. */
    struct EditorPoint
    {
        int x, y;
        unsigned int button = 1;
    };

    constexpr EditorPoint trayButton{ 374, 577 }, cardMenu{ 136, 720, 3 }, groupChip{ 120, 802 }, renameItem{ 91, 570 },
        groupItem{ 84, 635 }, newGroupInSubmenu{ 276, 635 }, newGroupInChipMenu{ 109, 773 }, findField{ 627, 652 },
        bypassAllButton{ 930, 652 }, renameFieldEdge{ 121, 690 }, groupFieldEdge{ 122, 792 }, findFieldEdge{ 627, 639 };

    /** A click on the tray's button opens the tray, and the host follows the editor's new size, as
        hosts do. */
    void openTheTray (EmbeddedEditor& editor, const TestHost& host, const Instance& p)
    {
        editor.click (trayButton.x, trayButton.y);
        ASSERT_TRUE (
            editor.waitFor ([&] { return sessionAttribute (p, "tray") == "1" && !host.resizeRequests.empty(); }))
            << "the tray did not open";
        ASSERT_TRUE (editor.setSize (host.resizeRequests.back().first, host.resizeRequests.back().second));
    }
} // namespace

// A text field opened from a menu of the tray takes the keys typed at once, without a click into
// it: Return gives the instance the name or the group typed and changes nothing else (no
// parameter, and the tray stays open); Escape closes the field and leaves the instance as it was.
// Run without a window manager and, as its own ctest entry, in a managed window under one.
TEST (ClapModule, FieldsOpenedFromMenusTakeTheKeys)
{
    const XTestDisplay x;

    if (x.display == nullptr)
        GTEST_SKIP() << "no X display with the XTest extension";

    struct Case
    {
        const char* what;
        std::vector<EditorPoint> opening; // with the tray open
        EditorPoint field;                // on the top edge of the field that opens
        const char* attribute;            // the session's attribute that the field sets
    };

    const Case cases[] = {
        { "Rename from the card's menu", { cardMenu, renameItem }, renameFieldEdge, "name" },
        { "New group from the card's menu", { cardMenu, groupItem, newGroupInSubmenu }, groupFieldEdge, "group" },
        { "New group from the group chip", { groupChip, newGroupInChipMenu }, groupFieldEdge, "group" },
    };

    for (const auto& c : cases)
    {
        for (const auto commit : { true, false })
        {
            SCOPED_TRACE (juce::String (c.what) + (commit ? ", Return" : ", Escape"));
            TestHost host;
            Instance p (factory(), host);
            EmbeddedEditor editor (x.display, host, p);
            ASSERT_TRUE (editor.shows);

            ASSERT_NO_FATAL_FAILURE (openTheTray (editor, host, p));
            const auto values = p.allValues();

            // Each step after the first clicks an item of the menu that the step before opened,
            // once it shows where the item is.
            editor.click (c.opening.front().x, c.opening.front().y, c.opening.front().button);

            for (size_t step = 1; step < c.opening.size(); ++step)
            {
                const auto& point = c.opening[step];
                ASSERT_TRUE (editor.clickMenuItem (point.x, point.y))
                    << "no menu showed at " << point.x << "," << point.y;
            }

            // The keys come once the field shows with the focus, as a person types once they see it.
            ASSERT_TRUE (editor.waitFor ([&] { return editor.focusedFieldShowsAt (c.field.x, c.field.y); }))
                << "no field showed with the focus at " << c.field.x << "," << c.field.y;
            editor.press ({ XK_b });
            editor.press ({ XK_u });
            editor.press ({ XK_s });
            editor.press ({ static_cast<KeySym> (commit ? XK_Return : XK_Escape) });

            // Return and Escape close the field: the instance is read once it has closed.
            ASSERT_TRUE (editor.waitFor ([&] { return !editor.focusedFieldShowsAt (c.field.x, c.field.y); }))
                << "the field did not close";
            EXPECT_EQ (sessionAttribute (p, c.attribute), commit ? "bus" : "");
            EXPECT_EQ (sessionAttribute (p, "tray"), "1") << "the tray stays open";
            EXPECT_EQ (p.allValues(), values) << "no parameter changed (the instance stays on)";
        }
    }
}

// A click into the tray's Find, and the keys typed go to it: with a query that matches no instance,
// the tray's Bypass button then bypasses nothing. With calm clicks, and with clicks as a busy
// machine meets them (where the window manager's focus change on a click reaches the plug-in before
// it handles the click, or after it). Run without a window manager and, as its own ctest entry, in
// a managed window under one.
TEST (ClapModule, FindTakesTheKeysFromAClick)
{
    const XTestDisplay x;

    if (x.display == nullptr)
        GTEST_SKIP() << "no X display with the XTest extension";

    for (const auto busy : { false, true })
    {
        SCOPED_TRACE (busy ? "busy clicks" : "calm clicks");
        TestHost host;
        Instance p (factory(), host);
        EmbeddedEditor editor (x.display, host, p);
        ASSERT_TRUE (editor.shows);
        editor.busy = busy;

        ASSERT_NO_FATAL_FAILURE (openTheTray (editor, host, p));
        const auto values = p.allValues();

        editor.click (findField.x, findField.y);
        editor.press ({ XK_z });
        editor.press ({ XK_q });
        editor.click (bypassAllButton.x, bypassAllButton.y);

        EXPECT_EQ (p.allValues(), values) << "the query typed into Find matches no instance, and none is bypassed";
    }
}

// The focus the host takes once the pointer has left the plug-in's window stays with the host: keys
// typed then don't reach the tray's Find, which the click before had focused, and the tray's
// Bypass button, with no query, then bypasses the instance. Run without a window manager and, in
// the Find entry, under one.
TEST (ClapModule, FindTakesTheKeysFromAClickOnlyUntilThePointerLeaves)
{
    const XTestDisplay x;

    if (x.display == nullptr)
        GTEST_SKIP() << "no X display with the XTest extension";

    TestHost host;
    Instance p (factory(), host);
    EmbeddedEditor editor (x.display, host, p);
    ASSERT_TRUE (editor.shows);
    ASSERT_NO_FATAL_FAILURE (openTheTray (editor, host, p));
    const auto values = p.allValues();
    editor.click (findField.x, findField.y);
    ASSERT_TRUE (editor.waitFor ([&] { return editor.focusedFieldShowsAt (findFieldEdge.x, findFieldEdge.y); }))
        << "Find did not take the focus";

    // Out of the host's window, then the host takes the focus.
    const auto [width, height] = editor.windowSize();
    const auto [outsideX, outsideY] = editor.onScreen (static_cast<int> (width) + 20, static_cast<int> (height) + 20);
    XTestFakeMotionEvent (x.display, -1, outsideX, outsideY, CurrentTime);
    XSync (x.display, False);
    host.pump (p.get(), 100);
    XSetInputFocus (x.display, editor.parent, RevertToParent, CurrentTime);
    XSync (x.display, False);
    host.pump (p.get(), 200);

    editor.press ({ XK_z });
    editor.press ({ XK_q });
    editor.click (bypassAllButton.x, bypassAllButton.y);

    // The instance is read once the click has bypassed it, however long the plug-in takes over it.
    EXPECT_TRUE (editor.waitFor ([&] { return p.allValues() != values; }))
        << "the keys went to Find after the host took the focus";
}

// With a card's field open (from its menu, or from the group chip's), a click into the tray's Find
// and the keys typed go to Find: the field closes on the click, as on any click elsewhere, taking
// nothing, and the query matches no instance, so the tray's Bypass button bypasses nothing. Run
// without a window manager and, in the Find entry, under one.
TEST (ClapModule, FindTakesTheKeysFromAClickWhileACardsFieldIsOpen)
{
    const XTestDisplay x;

    if (x.display == nullptr)
        GTEST_SKIP() << "no X display with the XTest extension";

    struct Case
    {
        const char* what;
        EditorPoint opener, item;
        EditorPoint field;     // on the top edge of the field that opens
        const char* attribute; // the session's attribute that the field sets
    };

    const Case cases[] = {
        { "Rename from the card's menu", cardMenu, renameItem, renameFieldEdge, "name" },
        { "New group from the group chip", groupChip, newGroupInChipMenu, groupFieldEdge, "group" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TestHost host;
        Instance p (factory(), host);
        EmbeddedEditor editor (x.display, host, p);
        ASSERT_TRUE (editor.shows);
        ASSERT_NO_FATAL_FAILURE (openTheTray (editor, host, p));
        const auto values = p.allValues();

        editor.click (c.opener.x, c.opener.y, c.opener.button);
        ASSERT_TRUE (editor.clickMenuItem (c.item.x, c.item.y)) << "no menu showed at " << c.item.x << "," << c.item.y;
        ASSERT_TRUE (editor.waitFor ([&] { return editor.focusedFieldShowsAt (c.field.x, c.field.y); }))
            << "no field showed with the focus at " << c.field.x << "," << c.field.y;

        editor.click (findField.x, findField.y);
        editor.press ({ XK_z });
        editor.press ({ XK_q });
        editor.click (bypassAllButton.x, bypassAllButton.y);

        EXPECT_EQ (p.allValues(), values) << "the query typed into Find matches no instance, and none is bypassed";
        EXPECT_EQ (sessionAttribute (p, c.attribute), "") << "the field took nothing";
    }
}

namespace
{
    /** A text field of the host's own in its window, beside the plug-in's editor (over its top
        left corner): a click in it focuses it with the click's time, as toolkits do, and it counts
        the keys that reach it and the times it lost the focus. A field that keeps the focus takes
        it back on each loss, as a host that keeps the keys on a widget of its own does; one that
        focuses on entry takes it when the pointer comes in, with that time. */
    class HostField
    {
    public:
        static constexpr int x = 4, y = 4, side = 16;

        HostField (Display* displayToUse, Window parent) : display (displayToUse)
        {
            window = XCreateSimpleWindow (display, parent, x, y, side, side, 0, 0, 0xffffff);
            XSelectInput (display, window, eventMask);
            XMapRaised (display, window);
            XSync (display, False);
        }

        ~HostField()
        {
            XDestroyWindow (display, window);
            XSync (display, False);
        }

        HostField (const HostField&) = delete;
        HostField& operator= (const HostField&) = delete;

        void focus (Time time = CurrentTime) const
        {
            XSetInputFocus (display, window, RevertToParent, time);
            XSync (display, False);
        }

        bool hasFocus() const
        {
            Window focused = 0;
            int revert = 0;
            XGetInputFocus (display, &focused, &revert);
            return focused == window;
        }

        /** Handles what came to the field from the server. */
        void handleEvents()
        {
            XSync (display, False);
            XEvent event{};

            while (XCheckWindowEvent (display, window, eventMask, &event))
            {
                if (event.type == ButtonPress)
                    focus (event.xbutton.time);
                else if (event.type == EnterNotify && focusesOnEntry)
                    focus (event.xcrossing.time);
                else if (event.type == KeyPress)
                    ++keys;
                else if (event.type == FocusOut && event.xfocus.mode == NotifyNormal
                         && event.xfocus.detail != NotifyInferior)
                {
                    ++losses;

                    if (keepsFocus)
                        focus();
                }
            }
        }

        /** The host and the plug-in handle what comes until the focus has stayed with this field
            for a while, or it lost the focus more often than the given number of times, or for
            long enough that the field will not get it back. */
        void settle (TestHost& host, const clap_plugin* plugin, int maxLosses)
        {
            constexpr int quietRounds = 10, maxRounds = 300;

            for (int round = 0, quiet = 0; round < maxRounds && quiet < quietRounds && losses <= maxLosses; ++round)
            {
                const auto lossesBefore = losses;
                host.pump (plugin, 10);
                handleEvents();
                quiet = losses == lossesBefore && hasFocus() ? quiet + 1 : 0;
            }
        }

        static constexpr long eventMask = ButtonPressMask | KeyPressMask | FocusChangeMask | EnterWindowMask;

        Display* display;
        Window window = 0;
        int keys = 0, losses = 0;
        bool keepsFocus = false, focusesOnEntry = false;
    };

    /** The plug-in's window inside the host's: the host's first child. */
    Window pluginWindowOf (Display* display, Window parent)
    {
        Window root = 0, parentOfParent = 0, found = 0;
        Window* children = nullptr;
        unsigned int count = 0;

        if (XQueryTree (display, parent, &root, &parentOfParent, &children, &count) != 0 && count > 0)
            found = children[0];

        if (children != nullptr)
            XFree (children);

        return found;
    }

    /** What a click in the plug-in's window may take from the host's widget: the focus the click
        itself takes, and the answers to focus changes during the click (three at most). */
    constexpr int maxFocusLossesOfTheHostFromOneClick = 4;
} // namespace

// The focus that the host gives a widget of its own after a click in the plug-in's window stays
// with the host, and a key typed then reaches the host's widget, not the tray's Find that the
// click focused: where the host keeps the keys on its widget (the two windows pass the focus back
// and forth a few times at most, also while a drag in the plug-in is held), where the host takes
// the focus once after the click, after a drag from the plug-in that ended outside its window and
// a click into the host's widget or over a widget that takes the focus as the pointer comes in
// (with the time of the drag's end), and where the host opened a pop-up of its own (grabbing the
// pointer) and then focused its widget. Run without a window manager and, as its own ctest entry,
// under one.
TEST (ClapModule, TheHostsOwnFocusStaysWithTheHost)
{
    const XTestDisplay x;

    if (x.display == nullptr)
        GTEST_SKIP() << "no X display with the XTest extension";

    TestHost host;
    Instance p (factory(), host);
    EmbeddedEditor editor (x.display, host, p);
    ASSERT_TRUE (editor.shows);
    ASSERT_NO_FATAL_FAILURE (openTheTray (editor, host, p));
    const auto width = static_cast<int> (editor.windowSize().first);
    HostField field (x.display, editor.parent);

    struct Case
    {
        const char* what;
        std::function<void()> afterTheFocusGoesToTheHost;
    };

    const Case cases[] = {
        { "a host that keeps the keys on its widget",
          [&]
          {
              field.keepsFocus = true;
              editor.click (findField.x, findField.y);
          } },
        { "a host that takes the focus once after the click",
          [&]
          {
              editor.click (findField.x, findField.y);
              field.focus();
          } },
        { "a click the plug-in handles only after the user clicked into the host's widget",
          [&]
          {
              // A busy plug-in: both clicks go through the server before it handles any event.
              for (const auto& [clickX, clickY] :
                   { editor.onScreen (findField.x, findField.y),
                     editor.onScreen (HostField::x + HostField::side / 2, HostField::y + HostField::side / 2) })
              {
                  XTestFakeMotionEvent (x.display, -1, clickX, clickY, CurrentTime);
                  XTestFakeButtonEvent (x.display, 1, True, CurrentTime);
                  XTestFakeButtonEvent (x.display, 1, False, EmbeddedEditor::inputHoldMilliseconds);
                  XSync (x.display, False);
              }

              field.handleEvents();
          } },
        { "a host that keeps the keys on its widget while a drag in the plug-in is held",
          [&]
          {
              field.keepsFocus = true;
              editor.hold (findField.x, findField.y, 40, 0);
              field.settle (host, p.get(), maxFocusLossesOfTheHostFromOneClick);
              EmbeddedEditor::releaseButton (x.display);
              host.pump (p.get(), 200);
          } },
        { "a drag that ended outside, then a click into the host's widget",
          [&]
          {
              editor.drag (findField.x, findField.y, width + 30 - findField.x, 0);
              editor.click (HostField::x + HostField::side / 2, HostField::y + HostField::side / 2);
          } },
        { "a drag that ended over the host's widget, which takes the focus as the pointer comes in",
          [&]
          {
              field.focusesOnEntry = true;
              editor.drag (findField.x, findField.y, HostField::x + HostField::side / 2 - findField.x,
                           HostField::y + HostField::side / 2 - findField.y);
          } },
        { "a pop-up of the host's over the plug-in",
          [&]
          {
              editor.click (findField.x, findField.y);
              XSetWindowAttributes attributes{};
              attributes.override_redirect = True;
              // Beside the pointer: the plug-in hears of the grab alone (a Leave of the grab's mode).
              const auto [popupX, popupY] = editor.onScreen (findField.x + 20, findField.y + 20);
              const auto popup = XCreateWindow (x.display, DefaultRootWindow (x.display), popupX, popupY, 120, 80, 0,
                                                CopyFromParent, InputOutput, nullptr, CWOverrideRedirect, &attributes);
              XMapRaised (x.display, popup);
              XSync (x.display, False);
              XGrabPointer (x.display, popup, False, ButtonPressMask | ButtonReleaseMask, GrabModeAsync, GrabModeAsync,
                            None, None, CurrentTime);
              XSync (x.display, False);
              host.pump (p.get(), 50);
              field.focus();
              host.pump (p.get(), 50);
              XUngrabPointer (x.display, CurrentTime);
              XDestroyWindow (x.display, popup);
              XSync (x.display, False);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Each case starts from the host's widget, the pointer over it, with the focus.
        const auto [fieldX, fieldY] =
            editor.onScreen (HostField::x + HostField::side / 2, HostField::y + HostField::side / 2);
        XTestFakeMotionEvent (x.display, -1, fieldX, fieldY, CurrentTime);
        field.keepsFocus = field.focusesOnEntry = false;
        field.focus();
        field.settle (host, p.get(), maxFocusLossesOfTheHostFromOneClick);
        ASSERT_TRUE (field.hasFocus());
        field.keys = field.losses = 0;

        c.afterTheFocusGoesToTheHost();
        field.settle (host, p.get(), maxFocusLossesOfTheHostFromOneClick);
        EXPECT_LE (field.losses, maxFocusLossesOfTheHostFromOneClick) << "the windows passed the focus back and forth";
        EXPECT_TRUE (field.hasFocus()) << "the host's widget keeps the focus";

        editor.press ({ XK_z });
        field.handleEvents();
        EXPECT_EQ (field.keys, 1) << "the key typed reaches the host's widget";
    }
}

// A new editor, whose window may get the id of a window that a click went to before (the module's
// last instance went, and with it the plug-in's connection to the X server), never takes the focus
// from the host for that click: the host gives the focus to the plug-in's window, then to a widget
// of its own, and a key typed reaches the host's widget.
TEST (ClapModule, TheHostsFocusStaysWithTheHostAfterAnInstanceIsMadeAgain)
{
    const XTestDisplay x;

    if (x.display == nullptr)
        GTEST_SKIP() << "no X display with the XTest extension";

    Window clickedWindow = 0;

    {
        TestHost host;
        Instance p (factory(), host);
        EmbeddedEditor editor (x.display, host, p);
        ASSERT_TRUE (editor.shows);
        ASSERT_NO_FATAL_FAILURE (openTheTray (editor, host, p));
        clickedWindow = pluginWindowOf (x.display, editor.parent);
        editor.click (findField.x, findField.y);
    }

    TestHost host;
    Instance p (factory(), host);
    EmbeddedEditor editor (x.display, host, p);
    ASSERT_TRUE (editor.shows);
    const auto window = pluginWindowOf (x.display, editor.parent);
    HostField field (x.display, editor.parent);
    SCOPED_TRACE (window == clickedWindow ? "the window id came again" : "a new window id");

    XSetInputFocus (x.display, window, RevertToParent, CurrentTime);
    XSync (x.display, False);
    host.pump (p.get(), 100);
    field.focus();
    field.settle (host, p.get(), maxFocusLossesOfTheHostFromOneClick);
    EXPECT_TRUE (field.hasFocus()) << "the host's widget keeps the focus";

    editor.press ({ XK_z });
    field.handleEvents();
    EXPECT_EQ (field.keys, 1) << "the key typed reaches the host's widget";
}

// A folder clicked in the Save panel's folder list is chosen and the popover stays open, so that
// the panel's Save puts the preset into that folder. A click beside the popover after the list
// closed still closes it, and nothing is saved.
TEST (ClapModule, AFolderChosenFromTheSaveListKeepsThePopoverOpen)
{
    const XTestDisplay x;

    if (x.display == nullptr)
        GTEST_SKIP() << "no X display with the XTest extension";

    const auto home = juce::File::createTempFile ("kivane-clap-save-list");
    ASSERT_TRUE (home.createDirectory());
    const kivane::testing::ScopedEnvironment homeVariable ("HOME", home.getFullPathName());
    const auto presets = home.getChildFile ("Documents/Tolvarin/Kivane/Presets");
    ASSERT_TRUE (presets.getChildFile ("Pads").createDirectory());

    constexpr EditorPoint saveButton{ 363, 28 }, folderArrow{ 640, 153 }, padsItem{ 402, 211 }, saveConfirm{ 607, 231 },
        besideThePopover{ 335, 45 };

    for (const auto beside : { false, true })
    {
        SCOPED_TRACE (beside ? "a click beside the popover" : "the panel's Save");
        TestHost host;
        Instance p (factory(), host);
        EmbeddedEditor editor (x.display, host, p);
        ASSERT_TRUE (editor.shows);

        // The list's item is clicked once the list shows over the popover's face there.
        editor.click (saveButton.x, saveButton.y);
        ASSERT_TRUE (editor.waitFor ([&] { return editor.menuShowsAt (padsItem.x, padsItem.y); }))
            << "the popover showed";
        editor.press ({ XK_x });
        const auto popoverFace = editor.shownAround (padsItem.x, padsItem.y);
        editor.click (folderArrow.x, folderArrow.y);
        ASSERT_TRUE (editor.waitFor ([&] { return editor.shownAround (padsItem.x, padsItem.y) != popoverFace; }))
            << "the folder list showed";
        ASSERT_TRUE (editor.clickMenuItem (padsItem.x, padsItem.y));

        if (beside)
            editor.click (besideThePopover.x, besideThePopover.y);

        editor.click (saveConfirm.x, saveConfirm.y);

        const auto saved = presets.getChildFile ("Pads").getChildFile ("x.kivanepreset");
        EXPECT_EQ (saved.existsAsFile(), !beside);
        EXPECT_FALSE (presets.getChildFile ("x.kivanepreset").existsAsFile()) << "nothing is saved outside the folder";
        saved.deleteFile();
    }

    home.deleteRecursively();
}

} // namespace kivane::clap::test
