// The VST3 module's factory as a host reads it when it scans: the library loaded on its own,
// its entry points called, and the factory's and the classes' information read through the VST3
// interfaces. Hosts find the plug-in again in saved projects by these values. Then the classes
// created and connected as a host does, and the edit controller's value texts read as a host's
// parameter fields read them.

#include "ConnectedPlugin.h"
#include "support/TextRoundTrip.h"

#include <gtest/gtest.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <dlfcn.h>

#include <cstring>
#include <string>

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
