// What a user of the built module sees of presets and saved per-instance data from outside: the
// test host loads the VST3 bundle with HOME pointed at a folder of the test's own.

#include "HostRun.h"
#include "support/StateBlock.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace
{
/** Points HOME at a folder of the test's own while it lives; the test host inherits it. */
class FixtureHome
{
public:
    FixtureHome() :
        root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("kivane-preset-host-" + juce::Uuid().toString()))
    {
        (void) root.createDirectory();

        if (const char* old = std::getenv ("HOME"))
            previous = old;

        ::setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);
    }

    ~FixtureHome()
    {
        if (previous.has_value())
            ::setenv ("HOME", previous->c_str(), 1);
        else
            ::unsetenv ("HOME");

        root.deleteRecursively();
    }

    /** Where JUCE on Linux puts the user's application data: ~/.config. */
    juce::File defaultPresetFile() const { return root.getChildFile (".config/Tolvarin/Kivane/Default.kivanepreset"); }

    const juce::File root;

private:
    std::optional<std::string> previous;
};

using kivane::testing::HostRun;
using kivane::testing::runHost;

/** The current value texts of the eleven parameters, in order. */
juce::StringArray currentTexts (const HostRun& run)
{
    juce::StringArray texts;

    for (const auto& fields : run.linesOf ("param"))
        if (fields.size() == 7)
            texts.add (fields[5]);

    return texts;
}

const juce::File fixtures{ KIVANE_HOST_FIXTURES };

/** The plug-in's own state inside a state file of the test host: the host keeps the component's
    state (the plug-in's block, then the wrapper's private data) as base64 in "IComponent". */
struct HostStateFile
{
    std::unique_ptr<juce::XmlElement> document;
    juce::MemoryBlock component;
    size_t pluginSize = 0;

    explicit HostStateFile (const juce::File& file)
    {
        juce::MemoryBlock bytes;

        if (!file.loadFileAsData (bytes) || bytes.getSize() <= 9)
            return;

        document = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()) + 8,
                                                           static_cast<int> (bytes.getSize()) - 9));

        if (auto* element = document != nullptr ? document->getChildByName ("IComponent") : nullptr)
            if (component.fromBase64Encoding (element->getAllSubText()) && component.getSize() > 8)
                pluginSize = juce::jmin (component.getSize(), 9 + static_cast<size_t> (component.getBitRange (32, 32)));
    }

    juce::String pluginXml() const
    {
        return pluginSize > 9 ? juce::String::fromUTF8 (static_cast<const char*> (component.getData()) + 8,
                                                        static_cast<int> (pluginSize) - 9)
                              : juce::String();
    }

    /** Puts another plug-in block in place of the plug-in's, keeping the wrapper's data. */
    bool writeWithPluginXml (const juce::File& file, const juce::String& xml) const
    {
        auto newComponent = kivane::testing::blockOf (xml);
        newComponent.append (static_cast<const char*> (component.getData()) + pluginSize,
                             component.getSize() - pluginSize);

        auto newDocument = std::make_unique<juce::XmlElement> (*document);
        auto* element = newDocument->getChildByName ("IComponent");
        element->deleteAllChildElements();
        element->addTextElement (newComponent.toBase64Encoding());

        juce::MemoryBlock bytes;
        juce::AudioProcessor::copyXmlToBinary (*newDocument, bytes);
        return file.replaceWithData (bytes.getData(), bytes.getSize());
    }
};
} // namespace

TEST (PresetsFromOutside, ANewInstanceStartsOnTheUsersDefaultPreset)
{
    struct Case
    {
        const char* what;
        std::optional<juce::String> defaultFile; // none: no default preset file
        const char* program;
        juce::StringArray texts;
    };

    const juce::StringArray initTexts{ "C",        "C",       "Volume", "Pan", "3 dB", "Off",
                                       "1.50 kHz", "0.50 ms", "Both",   "Off", "Off" };

    const Case cases[] = {
        { "a default preset file",
          fixtures.getChildFile ("default-preset/Default.kivanepreset").loadFileAsString(),
          "Default",
          { "L 35%", "R 20%", "Both", "Balance", "6 dB", "On", "2.00 kHz", "0.40 ms", "Highs", "Off", "Off" } },
        { "no default preset file", std::nullopt, "Init", initTexts },
        { "a default preset file that is no preset", juce::String ("<Something/>"), "Default", initTexts },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const FixtureHome home;

        if (c.defaultFile.has_value())
        {
            ASSERT_TRUE (home.defaultPresetFile().create().wasOk());
            ASSERT_TRUE (home.defaultPresetFile().replaceWithText (*c.defaultFile));
        }

        const auto run = runHost ({ "info", KIVANE_VST3_BUNDLE });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_EQ (run.valueOf ("program"), c.program);
        EXPECT_EQ (currentTexts (run), c.texts) << run.output;
    }
}

TEST (PresetsFromOutside, PerInstanceDataSurvivesAnotherLoadedInstance)
{
    const FixtureHome home;
    const auto base = home.root.getChildFile ("base.state");
    const auto in = home.root.getChildFile ("in.state");
    const auto out = home.root.getChildFile ("out.state");

    const auto first =
        runHost ({ "info", KIVANE_VST3_BUNDLE, "--set", "pan=L 40", "--state-out", base.getFullPathName() });
    ASSERT_EQ (first.exitCode, 0) << first.output;

    // The first instance's state, with the per-instance data that the editor and the tray would set.
    const HostStateFile saved (base);
    auto tree = juce::parseXML (saved.pluginXml());
    ASSERT_NE (tree, nullptr) << saved.pluginXml();
    ASSERT_NE (tree->getChildByName ("Session"), nullptr);
    tree->removeChildElement (tree->getChildByName ("Session"), true);

    const juce::String session =
        "<Session notes=\"Check the &quot;doubles&quot; &amp; the bus\" presetKey=\"user:Vocals/Lead\" "
        "presetName=\"Lead\" scale=\"1.5\" tray=\"1\" trayCompact=\"0\" project=\"0123456789abcdef0123456789abcdef\" "
        "name=\"Lead Vox\" group=\"Vocals\" groupColour=\"ff5c97e0\" linked=\"1\" bypassedByGroup=\"1\"/>";
    const auto expected = juce::parseXML (session);
    tree->addChildElement (new juce::XmlElement (*expected));
    ASSERT_TRUE (saved.writeWithPluginXml (in, tree->toString (juce::XmlElement::TextFormat().singleLine())));

    // A second instance, in another run, restores it and saves it again.
    const auto second = runHost (
        { "info", KIVANE_VST3_BUNDLE, "--state-in", in.getFullPathName(), "--state-out", out.getFullPathName() });
    ASSERT_EQ (second.exitCode, 0) << second.output;
    EXPECT_EQ (currentTexts (second)[0], "L 40%");

    const auto restored = juce::parseXML (HostStateFile (out).pluginXml());
    ASSERT_NE (restored, nullptr);
    const auto* savedSession = restored->getChildByName ("Session");
    ASSERT_NE (savedSession, nullptr);

    for (int i = 0; i < expected->getNumAttributes(); ++i)
    {
        const auto name = expected->getAttributeName (i);
        EXPECT_EQ (savedSession->getStringAttribute (name), expected->getAttributeValue (i)) << name;
    }
}
