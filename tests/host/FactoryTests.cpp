// The VST3 module's factory as a host reads it when it scans: the library loaded on its own,
// its entry points called, and the factory's and the classes' information read through the VST3
// interfaces. Hosts find the plug-in again in saved projects by these values. Then the classes
// created and connected as a host does, the edit controller's value texts read as a host's
// parameter fields read them, the processor run, stopped and started again as a host runs it, and
// a saved state recalled as hosts recall a preset.

#include "ConnectedPlugin.h"
#include "RecallingHost.h"
#include "support/TextRoundTrip.h"

#include <gtest/gtest.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using kivane::testing::ConnectedPlugin;
using kivane::testing::utf16;
using Steinberg::IPluginFactory;
using Steinberg::IPluginFactory2;
using Steinberg::IPluginFactory3;

/** A class id as hosts print it: the 16 bytes in order, in upper-case hexadecimal. */
std::string idText (const Steinberg::TUID id)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;

    for (int i = 0; i < 16; ++i)
    {
        const auto byte = static_cast<unsigned char> (id[i]);
        text += digits[byte >> 4];
        text += digits[byte & 0x0f];
    }

    return text;
}

/** The module, loaded once for all tests of the suite, as a host loads it to scan it. */
class VstFactory : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        library = dlopen (KIVANE_VST3_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (library, nullptr) << dlerror();

        moduleEntry = reinterpret_cast<bool (*) (void*)> (dlsym (library, "ModuleEntry"));
        moduleExit = reinterpret_cast<bool (*)()> (dlsym (library, "ModuleExit"));
        const auto getFactory = reinterpret_cast<IPluginFactory* (*) ()> (dlsym (library, "GetPluginFactory"));

        ASSERT_NE (moduleEntry, nullptr);
        ASSERT_NE (moduleExit, nullptr);
        ASSERT_NE (getFactory, nullptr);

        enteredModule = moduleEntry (library);
        factory = getFactory();
    }

    static void TearDownTestSuite()
    {
        if (factory != nullptr)
            factory->release();

        if (enteredModule)
            moduleExit();

        if (library != nullptr)
            dlclose (library);

        factory = nullptr;
        library = nullptr;
        enteredModule = false;
    }

    void SetUp() override
    {
        ASSERT_TRUE (enteredModule) << "ModuleEntry failed";
        ASSERT_NE (factory, nullptr) << "GetPluginFactory gave no factory";
    }

    /** An instance of the factory's first class of this category, asked for by this interface. */
    template <typename Interface>
    static Interface* create (const char* category, const Steinberg::TUID iid)
    {
        for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
        {
            Steinberg::PClassInfo info{};

            if (factory->getClassInfo (i, &info) != Steinberg::kResultOk || std::strcmp (info.category, category) != 0)
                continue;

            void* object = nullptr;

            if (factory->createInstance (info.cid, iid, &object) != Steinberg::kResultOk)
                return nullptr;

            return static_cast<Interface*> (object);
        }

        return nullptr;
    }

    template <typename Interface>
    static Interface* query (const Steinberg::TUID iid)
    {
        void* object = nullptr;

        if (factory->queryInterface (iid, &object) != Steinberg::kResultOk)
            return nullptr;

        return static_cast<Interface*> (object);
    }

    static inline void* library = nullptr;
    static inline bool (*moduleEntry) (void*) = nullptr;
    static inline bool (*moduleExit)() = nullptr;
    static inline bool enteredModule = false;
    static inline IPluginFactory* factory = nullptr;
};

/** What each class of the factory must report, in the factory's order. */
struct ExpectedClass
{
    const char* category;
    const char* id;
};

constexpr ExpectedClass expectedClasses[] = {
    { kVstAudioEffectClass, "ABCDEF019182FAEB546C766E4B766E65" },         // "Audio Module Class"
    { kVstComponentControllerClass, "ABCDEF011234ABCD546C766E4B766E65" }, // "Component Controller Class"
};

TEST_F (VstFactory, FactoryInfoNamesTheMaker)
{
    Steinberg::PFactoryInfo info{};
    ASSERT_EQ (factory->getFactoryInfo (&info), Steinberg::kResultOk);

    EXPECT_STREQ (info.vendor, "Tolvarin");
    EXPECT_STREQ (info.url, KIVANE_MAKER_URL);
    EXPECT_STREQ (info.email, "");
    EXPECT_EQ (info.flags, Steinberg::PFactoryInfo::kUnicode);
}

// The framework registers the audio component and its edit controller; it offers no plug-in
// compatibility class.
TEST_F (VstFactory, ListsTheAudioComponentAndItsController)
{
    auto* factory2 = query<IPluginFactory2> (Steinberg::IPluginFactory2_iid);
    ASSERT_NE (factory2, nullptr);

    ASSERT_EQ (factory2->countClasses(), static_cast<Steinberg::int32> (std::size (expectedClasses)));

    for (Steinberg::int32 i = 0; i < factory2->countClasses(); ++i)
    {
        SCOPED_TRACE ("class " + std::to_string (i));
        const auto& expected = expectedClasses[static_cast<size_t> (i)];

        Steinberg::PClassInfo2 info{};
        ASSERT_EQ (factory2->getClassInfo2 (i, &info), Steinberg::kResultOk);

        EXPECT_STREQ (info.category, expected.category);
        EXPECT_EQ (idText (info.cid), expected.id);
        EXPECT_STREQ (info.name, "Kivane");
        EXPECT_STREQ (info.vendor, "Tolvarin");
        EXPECT_STREQ (info.version, "0.1.0");
        EXPECT_STREQ (info.subCategories, "Fx|Spatial");
        EXPECT_EQ (info.cardinality, Steinberg::PClassInfo::kManyInstances);
        EXPECT_EQ (info.classFlags, 0u);
        // The SDK version is the one of the VST3 SDK that the framework bundles.
        EXPECT_STREQ (info.sdkVersion, kVstVersionString);
    }

    factory2->release();
}

TEST_F (VstFactory, UnicodeClassInfoMatches)
{
    auto* factory3 = query<IPluginFactory3> (Steinberg::IPluginFactory3_iid);
    ASSERT_NE (factory3, nullptr);

    for (Steinberg::int32 i = 0; i < factory3->countClasses(); ++i)
    {
        SCOPED_TRACE ("class " + std::to_string (i));
        Steinberg::PClassInfoW info{};
        ASSERT_EQ (factory3->getClassInfoUnicode (i, &info), Steinberg::kResultOk);

        EXPECT_EQ (idText (info.cid), expectedClasses[static_cast<size_t> (i)].id);
        EXPECT_EQ (utf16 (info.name), u"Kivane");
        EXPECT_EQ (utf16 (info.vendor), u"Tolvarin");
        EXPECT_EQ (utf16 (info.version), u"0.1.0");
        EXPECT_STREQ (info.subCategories, "Fx|Spatial");
    }

    factory3->release();
}

TEST_F (VstFactory, OlderHostsSeeTheSameClasses)
{
    ASSERT_EQ (factory->countClasses(), static_cast<Steinberg::int32> (std::size (expectedClasses)));

    for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
    {
        Steinberg::PClassInfo info{};
        ASSERT_EQ (factory->getClassInfo (i, &info), Steinberg::kResultOk);
        EXPECT_STREQ (info.category, expectedClasses[static_cast<size_t> (i)].category);
        EXPECT_EQ (idText (info.cid), expectedClasses[static_cast<size_t> (i)].id);
        EXPECT_STREQ (info.name, "Kivane");
    }
}

/** The ASCII texts of the tests as the 16-bit characters of VST3, and back. */
std::u16string toUtf16 (const std::string& text) { return std::u16string (text.begin(), text.end()); }

std::string toAscii (const std::u16string& text)
{
    std::string ascii;

    for (const auto c : text)
        ascii += c < 0x80 ? static_cast<char> (c) : '?';

    return ascii;
}

// A host's parameter field shows getParamStringByValue and reads what the user confirms with
// getParamValueByString: no text may move the value to another text.
TEST_F (VstFactory, EveryParameterTextReadsBackAsItself)
{
    ConnectedPlugin plugin (
        create<Steinberg::Vst::IComponent> (kVstAudioEffectClass, Steinberg::Vst::IComponent_iid),
        create<Steinberg::Vst::IEditController> (kVstComponentControllerClass, Steinberg::Vst::IEditController_iid));
    ASSERT_NE (plugin.component, nullptr);
    ASSERT_NE (plugin.controller, nullptr);
    ASSERT_TRUE (plugin.initialised);
    ASSERT_TRUE (plugin.connected);
    ASSERT_EQ (plugin.controller->getParameterCount(), 11);

    for (const auto& boundaries : kivane::testing::boundaryTexts())
    {
        SCOPED_TRACE (boundaries.id);
        const auto found = plugin.parameterId (toUtf16 (boundaries.name));
        ASSERT_GE (found, 0) << boundaries.name;
        const auto id = static_cast<Steinberg::Vst::ParamID> (found);
        auto* controller = plugin.controller;

        const kivane::testing::TextRoad road{
            [controller, id] (double value)
            {
                Steinberg::Vst::String128 text{};
                EXPECT_EQ (controller->getParamStringByValue (id, value, text), Steinberg::kResultOk);
                return toAscii (utf16 (text));
            },
            [controller, id] (const std::string& text)
            {
                auto wide = toUtf16 (text);
                Steinberg::Vst::ParamValue value = -1.0;
                EXPECT_EQ (controller->getParamValueByString (
                               id, reinterpret_cast<Steinberg::Vst::TChar*> (wide.data()), value),
                           Steinberg::kResultOk)
                    << text;
                return value;
            }
        };

        EXPECT_EQ (kivane::testing::checkParameter (road, boundaries, 20000), "");
    }
}
} // namespace

namespace
{
/** One value for each of some parameters at the block's start, as a host sends automation. */
class BlockStartValues final : public Steinberg::Vst::IParameterChanges
{
public:
    void add (Steinberg::Vst::ParamID id, double value) { queues.push_back ({ id, value }); }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** object) override
    {
        *object = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return static_cast<Steinberg::int32> (queues.size()); }

    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? &queues[static_cast<size_t> (index)] : nullptr;
    }

    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID&,
                                                                   Steinberg::int32& index) override
    {
        index = -1;
        return nullptr;
    }

private:
    class Queue final : public Steinberg::Vst::IParamValueQueue
    {
    public:
        Queue (Steinberg::Vst::ParamID idToUse, double valueToUse) : id (idToUse), value (valueToUse) {}

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** object) override
        {
            *object = nullptr;
            return Steinberg::kNoInterface;
        }

        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }
        Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        Steinberg::int32 PLUGIN_API getPointCount() override { return 1; }

        Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                                Steinberg::Vst::ParamValue& valueOut) override
        {
            if (index != 0)
                return Steinberg::kInvalidArgument;

            sampleOffset = 0;
            valueOut = value;
            return Steinberg::kResultOk;
        }

        Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32, Steinberg::Vst::ParamValue,
                                                Steinberg::int32&) override
        {
            return Steinberg::kResultFalse;
        }

    private:
        Steinberg::Vst::ParamID id;
        double value;
    };

    std::vector<Queue> queues;
};

/** The audio component's processor, run as a host runs it: stereo in and out, 32-bit blocks. */
struct RunningProcessor
{
    static constexpr Steinberg::int32 blockSize = 256;

    explicit RunningProcessor (Steinberg::Vst::IComponent& componentToUse) : component (componentToUse)
    {
        component.queryInterface (Steinberg::Vst::IAudioProcessor_iid, reinterpret_cast<void**> (&processor));
    }

    ~RunningProcessor()
    {
        if (processor != nullptr)
        {
            stop();
            processor->release();
        }
    }

    RunningProcessor (const RunningProcessor&) = delete;
    RunningProcessor& operator= (const RunningProcessor&) = delete;

    /** The main buses on, setupProcessing at the rate, setActive and setProcessing, as a host
        starts playback. */
    bool start (double rate)
    {
        Steinberg::Vst::ProcessSetup setup{ Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, blockSize, rate };
        running =
            processor != nullptr
            && component.activateBus (Steinberg::Vst::kAudio, Steinberg::Vst::kInput, 0, true) == Steinberg::kResultOk
            && component.activateBus (Steinberg::Vst::kAudio, Steinberg::Vst::kOutput, 0, true) == Steinberg::kResultOk
            && processor->setupProcessing (setup) == Steinberg::kResultOk
            && component.setActive (true) == Steinberg::kResultOk;

        if (running)
            processor->setProcessing (true);

        return running;
    }

    /** setProcessing off and setActive off, as a host stops playback or changes the rate. */
    void stop()
    {
        if (!running)
            return;

        processor->setProcessing (false);
        component.setActive (false);
        running = false;
    }

    /** One block, in place; the parameter values are sent with it. */
    bool process (std::vector<float>& left, std::vector<float>& right, BlockStartValues* values = nullptr)
    {
        std::vector<float> inLeft (left), inRight (right);
        float* inputs[] = { inLeft.data(), inRight.data() };
        float* outputs[] = { left.data(), right.data() };
        Steinberg::Vst::AudioBusBuffers in{}, out{};
        in.numChannels = out.numChannels = 2;
        in.channelBuffers32 = inputs;
        out.channelBuffers32 = outputs;

        Steinberg::Vst::ProcessData data{};
        data.processMode = Steinberg::Vst::kRealtime;
        data.symbolicSampleSize = Steinberg::Vst::kSample32;
        data.numSamples = static_cast<Steinberg::int32> (left.size());
        data.numInputs = data.numOutputs = 1;
        data.inputs = &in;
        data.outputs = &out;
        data.inputParameterChanges = values;
        return processor->process (data) == Steinberg::kResultOk;
    }

    Steinberg::Vst::IComponent& component;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    bool running = false;
};
} // namespace

// A host's stop (setProcessing off, then on again) and a change of rate (setActive off, a new
// setupProcessing, setActive on) leave nothing of the audio played before: with Method Delay and
// the longest delay, silence right after either comes out as silence.
TEST_F (VstFactory, AStopOrANewRateLeavesNothingOfTheAudioBefore)
{
    struct Case
    {
        const char* what;
        bool newRate; // otherwise the host stops and starts again at the same rate
    };

    const Case cases[] = { { "stop and start", false }, { "new rate", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ConnectedPlugin plugin (
            create<Steinberg::Vst::IComponent> (kVstAudioEffectClass, Steinberg::Vst::IComponent_iid),
            create<Steinberg::Vst::IEditController> (kVstComponentControllerClass,
                                                     Steinberg::Vst::IEditController_iid));
        ASSERT_TRUE (plugin.initialised);
        RunningProcessor running (*plugin.component);
        ASSERT_NE (running.processor, nullptr);
        ASSERT_TRUE (running.start (48000.0));

        BlockStartValues values;

        for (const auto& [title, value] : { std::pair{ u"Method", 1.0 }, { u"Pan", 0.9 }, { u"Max Delay", 1.0 } })
        {
            const auto id = plugin.parameterId (title);
            ASSERT_GE (id, 0);
            values.add (static_cast<Steinberg::Vst::ParamID> (id), value);
        }

        // A tone for a while, so that the delay line is full of it.
        float peak = 0.0f;

        for (int block = 0; block < 40; ++block)
        {
            std::vector<float> left (RunningProcessor::blockSize), right (RunningProcessor::blockSize);

            for (size_t i = 0; i < left.size(); ++i)
            {
                const auto t = static_cast<float> (block * RunningProcessor::blockSize) + static_cast<float> (i);
                left[i] = right[i] = 0.3f * std::sin (0.06f * t);
            }

            ASSERT_TRUE (running.process (left, right, block == 0 ? &values : nullptr));
            peak = std::max (peak, std::abs (left[left.size() - 1]) + std::abs (right[right.size() - 1]));
        }

        ASSERT_GT (peak, 0.01f);

        if (c.newRate)
        {
            running.stop();
            ASSERT_TRUE (running.start (96000.0));
        }
        else
        {
            running.processor->setProcessing (false);
            running.processor->setProcessing (true);
        }

        std::vector<float> left (RunningProcessor::blockSize), right (RunningProcessor::blockSize);
        ASSERT_TRUE (running.process (left, right));

        float after = 0.0f;

        for (size_t i = 0; i < left.size(); ++i)
            after = std::max ({ after, std::abs (left[i]), std::abs (right[i]) });

        EXPECT_EQ (after, 0.0f) << "silence after the " << c.what << " comes out as silence";
    }
}

// A host recalls a preset with the component's setState and then the controller's
// setComponentState. Ardour 7.3 holds its process lock across both and takes it again in
// restartComponent, and reads every parameter back itself when the controller reports that it
// took the state; other hosts read the values back when the controller asks for a restart. In
// every host the recall comes back, and the host shows every value as it was saved.
TEST_F (VstFactory, ARecalledPresetShowsItsValuesInEveryHost)
{
    using kivane::testing::RecallingHost;
    using kivane::testing::RecallManner;

    struct Case
    {
        RecallManner manner;
        bool restartsFromSetComponentState;
    };

    const Case cases[] = {
        { { u"Ardour", true, true }, false },        // Ardour 7.3
        { { u"Another Host", false, false }, true }, // learns the values from the restart alone
        { { nullptr, false, false }, true },         // gives the plug-in no context
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.manner.name != nullptr ? toAscii (c.manner.name) : "no host context");
        RecallingHost host (c.manner);
        ConnectedPlugin plugin (
            create<Steinberg::Vst::IComponent> (kVstAudioEffectClass, Steinberg::Vst::IComponent_iid),
            create<Steinberg::Vst::IEditController> (kVstComponentControllerClass, Steinberg::Vst::IEditController_iid),
            host.context());
        ASSERT_TRUE (plugin.initialised);
        ASSERT_TRUE (plugin.connected);
        host.attach (plugin);

        ASSERT_GE (plugin.parameterId (u"Pan"), 0);
        ASSERT_GE (plugin.parameterId (u"Max Delay"), 0);
        const auto pan = static_cast<Steinberg::Vst::ParamID> (plugin.parameterId (u"Pan"));
        const auto maxDelay = static_cast<Steinberg::Vst::ParamID> (plugin.parameterId (u"Max Delay"));
        host.setValue (pan, 0.8);
        host.setValue (maxDelay, 0.3);
        const auto saved = host.shown;
        const auto preset = host.save();

        host.setValue (pan, 0.2);
        host.setValue (maxDelay, 0.9);
        EXPECT_EQ (host.recall (preset), Steinberg::kResultOk);

        EXPECT_FALSE (host.restartWouldDeadlock) << "the plug-in asked for a restart while the host held its lock";
        EXPECT_EQ (host.valueRestartsInSetComponentState, c.restartsFromSetComponentState ? 1 : 0);
        EXPECT_NEAR (host.shown[pan], 0.8, 1.0e-6) << "Pan";
        ASSERT_EQ (host.shown.size(), saved.size());

        for (const auto& [id, value] : saved)
            EXPECT_NEAR (host.shown[id], value, 1.0e-6) << "parameter " << id;
    }
}
