/*
 * Tests preset files. writePresetXml must produce an exact text: CRLF line ends, a blank line
 * after the declaration, the parameters in a fixed order and each value formatted by its kind.
 * readPresetXml, readPresetData and readPresetFile read text, raw bytes or a file into
 * PresetValues, or into nothing when the input is no readable preset. A readable preset always
 * yields all nine preset parameters: those without a usable Param element keep their init values,
 * and a later element overrides an earlier one. The last tests cover file-name sanitising and how
 * the default preset file is located and read under a temporary home.
 */
#include "StateTestSupport.h"

#include "engine/PresetFile.h"
#include "engine/PresetLibrary.h"

#include <cmath>

using namespace kivane;
using namespace kivane::testing;

namespace
{
struct PresetFileTest : ::testing::Test
{
    KivaneProcessor processor;
    juce::AudioProcessorValueTreeState& tree = processor.parameters;

    // Builds a minimal one-line document. The root name can be changed so that root matching can
    // be tested.
    static juce::String document (const juce::String& params, const juce::String& root = "KivanePreset")
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + " version=\"1\" name=\"x\">" + params + "</"
               + root + ">";
    }

    static juce::String param (const juce::String& id, const juce::String& value)
    {
        return "<Param id=\"" + id + "\" value=\"" + value + "\"/>";
    }
};
} // namespace

TEST_F (PresetFileTest, WritesTheDocumentByteForByte)
{
    // Floats are written with four decimals, choices as their texts and the switch as on or off.
    // Mono and bypass are not part of a preset, so nine parameters are written.
    const juce::String expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                  "\r\n"
                                  "<KivanePreset version=\"1\" name=\"Init\">\r\n"
                                  "  <Param id=\"pan\" value=\"0.0000\"/>\r\n"
                                  "  <Param id=\"lowsPan\" value=\"0.0000\"/>\r\n"
                                  "  <Param id=\"method\" value=\"Volume\"/>\r\n"
                                  "  <Param id=\"mode\" value=\"Pan\"/>\r\n"
                                  "  <Param id=\"law\" value=\"3 dB\"/>\r\n"
                                  "  <Param id=\"xover\" value=\"off\"/>\r\n"
                                  "  <Param id=\"xoverHz\" value=\"1500.0000\"/>\r\n"
                                  "  <Param id=\"maxDelay\" value=\"0.5000\"/>\r\n"
                                  "  <Param id=\"delayBand\" value=\"Both\"/>\r\n"
                                  "</KivanePreset>\r\n";

    EXPECT_EQ (writePresetXml ("Init", initPresetValues(), tree), expected);
}

TEST_F (PresetFileTest, WritesValuesByKindAndEscapesTheName)
{
    // xover 0.51 is above a half and is written "on". lowsPan is rounded to four decimals, giving
    // 0.1235. 19999.99995 as a float is 20000.
    const auto values = makePresetValues ({ { "pan", -0.6f },
                                            { "lowsPan", 0.123456f },
                                            { "method", 2.0f },
                                            { "law", 7.0f },  // past the last choice: the last is written
                                            { "mode", 0.6f }, // rounds to the nearest choice
                                            { "xover", 0.51f },
                                            { "xoverHz", 19999.99995f },
                                            { "maxDelay", 2.0f } });

    // The writer escapes &, the quotes, the angle brackets and the newline (as &#10;) in the name
    // attribute.
    const auto text = writePresetXml ("Tom & \"Jerry\" <Live>\nTake 2", values, tree);

    EXPECT_TRUE (
        text.contains ("<KivanePreset version=\"1\" name=\"Tom &amp; &quot;Jerry&quot; &lt;Live&gt;&#10;Take 2\">\r\n"))
        << text;

    for (const auto* line :
         { "  <Param id=\"pan\" value=\"-0.6000\"/>\r\n", "  <Param id=\"lowsPan\" value=\"0.1235\"/>\r\n",
           "  <Param id=\"method\" value=\"Delay\"/>\r\n", "  <Param id=\"mode\" value=\"Balance\"/>\r\n",
           "  <Param id=\"law\" value=\"6 dB\"/>\r\n", "  <Param id=\"xover\" value=\"on\"/>\r\n",
           "  <Param id=\"xoverHz\" value=\"20000.0000\"/>\r\n", "  <Param id=\"maxDelay\" value=\"2.0000\"/>\r\n" })
        EXPECT_TRUE (text.contains (line)) << line;
}

TEST_F (PresetFileTest, WritesOnlyTheValuesItHoldsInFileOrder)
{
    // Only the two values held are written; the missing parameters are not filled in from
    // defaults.
    const PresetValues values{ { "xoverHz", 250.0f }, { "pan", 0.25f } };

    EXPECT_EQ (writePresetXml ("Two", values, tree),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<KivanePreset version=\"1\" name=\"Two\">\r\n"
               "  <Param id=\"pan\" value=\"0.2500\"/>\r\n  <Param id=\"xoverHz\" value=\"250.0000\"/>\r\n"
               "</KivanePreset>\r\n");
}

TEST_F (PresetFileTest, EveryFactoryPresetSurvivesAFile)
{
    for (const auto& preset : factoryPresets())
    {
        // Writing and then reading must give back the same count and each value within 1e-6.
        const auto read = readPresetXml (writePresetXml (preset.name, preset.values, tree), tree);
        ASSERT_TRUE (read.has_value()) << preset.name;
        ASSERT_EQ (read->size(), preset.values.size());

        for (const auto& [id, value] : preset.values)
            EXPECT_NEAR (read->at (id), value, 1.0e-6f) << preset.name << " " << id;
    }
}

TEST_F (PresetFileTest, ReaderToleratesWhatHandsAndOtherProgramsWrite)
{
    struct Case
    {
        const char* what;
        juce::String params;
        const char* id;
        float expected;
    };

    // Worked cases: a missing or empty float reads as 0 before clamping, so xoverHz gives 20 Hz. A
    // non-finite value keeps whatever stood before, which for a lone element is the init value:
    // xoverHz 1500, maxDelay 0.5 and xover off. The switch is on only for on, true or a number
    // above a half.
    const Case cases[] = {
        { "float", param ("pan", "-0.25"), "pan", -0.25f },
        { "float clamped high", param ("pan", "5"), "pan", 1.0f },
        { "crossover clamped to the range's start", param ("xoverHz", "5"), "xoverHz", 20.0f },
        { "snapped to the delay's step", param ("maxDelay", "1.234"), "maxDelay", 1.23f },
        { "empty float reads as 0", param ("maxDelay", ""), "maxDelay", 0.0f },
        { "huge float is clamped", param ("pan", "-1e300"), "pan", -1.0f },
        { "choice text in other case", param ("law", "linear"), "law", 0.0f },
        { "choice text in capitals", param ("law", "6 DB"), "law", 3.0f },
        { "choice index", param ("method", "2"), "method", 2.0f },
        { "choice index with sign and trailing text", param ("method", " +1abc"), "method", 1.0f },
        { "choice index past the end", param ("law", "7"), "law", 3.0f },
        { "negative choice index", param ("law", "-3"), "law", 0.0f },
        { "neither text nor number", param ("law", "loud"), "law", 0.0f },
        { "xover on", param ("xover", "on"), "xover", 1.0f },
        { "xover TRUE", param ("xover", "TRUE"), "xover", 1.0f },
        { "xover number above a half", param ("xover", "1"), "xover", 1.0f },
        { "xover a half is off", param ("xover", "0.5"), "xover", 0.0f },
        { "xover empty is off", param ("xover", "on") + param ("xover", ""), "xover", 0.0f },
        { "later element wins", param ("pan", "0.1") + param ("pan", "0.2"), "pan", 0.2f },
        { "lower-case Param tag", "<param id=\"pan\" value=\"0.3\"/>", "pan", 0.3f },
        { "attribute name in capitals is no id", "<Param ID=\"pan\" value=\"0.3\"/>", "pan", 0.0f },
        { "id in other case is no parameter", param ("Pan", "0.3"), "pan", 0.0f },
        { "missing value reads as 0", "<Param id=\"xoverHz\"/>", "xoverHz", 20.0f },
        // A value that is no finite number is unreadable: what stood before stands.
        { "nan float", param ("pan", "0.5") + param ("pan", "nan"), "pan", 0.5f },
        { "inf float", param ("pan", "0.5") + param ("pan", "inf"), "pan", 0.5f },
        { "-inf crossover", param ("xoverHz", "-inf"), "xoverHz", 1500.0f },
        { "overflowing float", param ("maxDelay", "1e999"), "maxDelay", 0.5f },
        { "nan xover", param ("xover", "on") + param ("xover", "nan"), "xover", 1.0f },
        { "inf xover", param ("xover", "inf"), "xover", 0.0f },
    };

    for (const auto& c : cases)
    {
        const auto values = readPresetXml (document (c.params), tree);
        ASSERT_TRUE (values.has_value()) << c.what;
        // Nine values come back every time, including the parameters that no Param element named.
        EXPECT_EQ (values->size(), 9u) << c.what;
        EXPECT_NEAR (values->at (c.id), c.expected, 1.0e-5f) << c.what;

        for (const auto& [id, value] : *values)
            EXPECT_TRUE (std::isfinite (value)) << c.what << " " << id;
    }
}

TEST_F (PresetFileTest, ReaderAcceptsAnyCaseOfTheRootAndSkipsWhatIsNoPreset)
{
    // The root element's name is matched without regard to case, unlike Param ids.
    for (const auto* root : { "kivanepreset", "KIVANEPRESET", "KivanePreset" })
    {
        const auto values = readPresetXml (document (param ("pan", "0.4"), root), tree);
        ASSERT_TRUE (values.has_value()) << root;
        EXPECT_FLOAT_EQ (values->at ("pan"), 0.4f);
    }

    // Bypass, mono and unknown ids are skipped, so the result equals the init values.
    const auto skipped =
        readPresetXml (document (param ("bypass", "1") + param ("mono", "on") + param ("volume", "3")), tree);
    ASSERT_TRUE (skipped.has_value());
    EXPECT_EQ (*skipped, initPresetValues());

    // An empty root is still a preset and reads as the init values.
    const auto empty = readPresetXml ("<KivanePreset/>", tree);
    ASSERT_TRUE (empty.has_value());
    EXPECT_EQ (*empty, initPresetValues());

    // Empty text, text that is no XML, another root, a document cut short and stray control bytes
    // all read as nothing.
    for (const auto* notPreset : { "", "not xml at all", "<OtherPreset><Param id=\"pan\" value=\"1\"/></OtherPreset>",
                                   "<KivanePreset><Param", "\x01\x02" })
        EXPECT_FALSE (readPresetXml (notPreset, tree).has_value()) << notPreset;
}

TEST_F (PresetFileTest, FileBytesMustBeUtf8)
{
    const auto text = document (param ("pan", "-0.4") + param ("law", "6 dB"));
    const std::string valid = text.toStdString();

    const auto read = [this] (const std::string& bytes) { return readPresetData (bytes.data(), bytes.size(), tree); };

    ASSERT_TRUE (read (valid).has_value());
    EXPECT_FLOAT_EQ (read (valid)->at ("pan"), -0.4f);
    // A UTF-8 byte-order mark before the declaration is accepted.
    ASSERT_TRUE (read ("\xef\xbb\xbf" + valid).has_value()) << "a byte-order mark is allowed";

    // A name with bytes that are no UTF-8: cut short, 0xff or 0xc3 alone, a UTF-16 document.
    for (const auto* bad : { "\xe2\x80", "\xff", "\xc3", "\xed\xa0\x80" })
    {
        auto bytes = valid;
        // 7 is the length of name="x, so the bad bytes go inside the name attribute, right after
        // the x.
        bytes.insert (bytes.find ("name=\"x") + 7, bad);
        EXPECT_FALSE (read (bytes).has_value())
            << juce::String::toHexString (bad, static_cast<int> (std::strlen (bad)));
    }

    const auto utf16 = text.toUTF16();
    // A UTF-16 little-endian byte-order mark followed by UTF-16 text must be refused, because the
    // reader accepts only UTF-8 bytes.
    juce::MemoryBlock wide ("\xff\xfe", 2);
    wide.append (utf16.getAddress(), juce::CharPointer_UTF16::getBytesRequiredFor (text.getCharPointer()));
    EXPECT_FALSE (readPresetData (wide.getData(), wide.getSize(), tree).has_value());

    // No bytes at all and a file that does not exist both read as nothing.
    EXPECT_FALSE (readPresetData (nullptr, 0, tree).has_value());
    EXPECT_FALSE (readPresetFile (juce::File ("/nonexistent/kivane.kivanepreset"), tree).has_value());
}

TEST_F (PresetFileTest, DocumentsTheFrameworksParserDoesNotSurviveAreRefused)
{
    // Found by fuzzing: a processing instruction inside an element, followed by text, sends
    // JUCE 7.0.5's parser into an endless loop; entities declared in a document type expand
    // without bound. Neither is ever written by the program.
    const char* const refused[] = {
        "<?\" e\"?>\r\n<o>\re\r\n<?xePresere-6\"?>\rt>\r\n",
        "<KivanePreset><?pi?>text<Param id=\"pan\" value=\"0.5\"/></KivanePreset>",
        "<!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]><KivanePreset name=\"&b;\"/>",
        "<!doctype x><KivanePreset/>",
    };

    // Each of these documents is rejected before any values are read from it.
    for (const auto* text : refused)
        EXPECT_FALSE (readPresetXml (text, tree).has_value()) << text;

    // A declaration and comments are fine.
    EXPECT_TRUE (readPresetXml ("<?xml version=\"1.0\"?><!-- made by hand --><KivanePreset><!-- a comment -->"
                                "<Param id=\"pan\" value=\"0.5\"/></KivanePreset>",
                                tree)
                     .has_value());
}

TEST_F (PresetFileTest, FuzzFindingsStayFixed)
{
    // Each input once made the preset fuzz target fail: what reads is within the ranges, and a
    // preset written from it reads back as itself.
    const auto inputs = juce::File (KIVANE_FUZZ_REGRESSIONS)
                            .getChildFile ("fuzz_preset_file")
                            .findChildFiles (juce::File::findFiles, false);
    // Guards against the test passing with no inputs because the folder is missing or empty.
    ASSERT_FALSE (inputs.isEmpty());

    for (const auto& input : inputs)
    {
        SCOPED_TRACE (input.getFileName());
        const auto values = readPresetFile (input, tree);

        // Inputs that are no readable preset are accepted; only the ones that read are checked
        // further.
        if (!values.has_value())
            continue;

        for (const auto& [id, value] : *values)
        {
            // Every value read must be finite and inside its parameter's range.
            const auto range = tree.getParameterRange (id);
            EXPECT_TRUE (std::isfinite (value) && value >= range.start && value <= range.end) << id << " " << value;
        }

        const auto text = writePresetXml ("fuzz", *values, tree);
        const auto again = readPresetXml (text, tree);
        ASSERT_TRUE (again.has_value());
        // Written text is compared rather than values: the first write may round to four decimals,
        // but writing again from the reread values must reproduce it exactly.
        EXPECT_EQ (writePresetXml ("fuzz", *again, tree), text);
    }
}

TEST (PresetFileNames, SanitisedForAnyFileSystem)
{
    struct Case
    {
        juce::String name;
        juce::String expected;
    };

    // Characters reserved by file systems are removed, not replaced, and the result is trimmed, so
    // " : Keys : " becomes "Keys". Names are cut to 64 characters rather than bytes, so 70
    // two-byte é's keep 64 é's.
    const Case cases[] = {
        { "Vocals: lead/double", "Vocals leaddouble" },
        { "  a\\b*c?d\"e<f>g|h  ", "abcdefgh" },
        { "///", "" },
        { juce::String::repeatedString ("x", 100), juce::String::repeatedString ("x", 64) },
        { juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 70),
          juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 64) },
        { " : Keys : ", "Keys" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (sanitiseFileName (c.name), c.expected) << c.name;
}

TEST (DefaultPreset, ValuesComeFromTheFileOnlyWhenItReads)
{
    // Redirects the home folder for the test's lifetime, so the default preset is looked for in a
    // throwaway place.
    const TemporaryHome home;
    KivaneProcessor processor;
    auto& tree = processor.parameters;
    const auto file = defaultPresetFile();

    EXPECT_EQ (file, home.defaultPreset());
    // Asking for the default preset's file does not create it.
    EXPECT_FALSE (file.exists()) << "asking for the file creates nothing";
    EXPECT_EQ (defaultPresetValues (tree), initPresetValues());

    // A folder where the file should be reads as the init values.
    ASSERT_TRUE (file.createDirectory().wasOk());
    EXPECT_EQ (defaultPresetValues (tree), initPresetValues()) << "a folder of that name";
    ASSERT_TRUE (file.deleteFile());

    ASSERT_TRUE (file.replaceWithText ("<NotAPreset/>"));
    EXPECT_EQ (defaultPresetValues (tree), initPresetValues());

    // A default file written with only these four values must give them back when read.
    const auto keys = makePresetValues ({ { "pan", -0.35f }, { "method", 1 }, { "xover", 1 }, { "xoverHz", 2000 } });
    ASSERT_TRUE (file.replaceWithText (writePresetXml ("Default", keys, tree)));
    const auto read = defaultPresetValues (tree);

    for (const auto& [id, value] : keys)
        EXPECT_NEAR (read.at (id), value, 1.0e-6f) << id;
}
