/*
 * Tests isWellFormedXml and parseOutsideXml on JUCE's own output in single-line and indented form,
 * on a table of accepted and refused documents, and on the nesting limit maxOutsideXmlDepth.
 */
#include "engine/XmlText.h"

#include <gtest/gtest.h>

using namespace kivane;

TEST (OutsideXml, WhatTheProgramWritesIsWellFormed)
{
    juce::XmlElement root ("KIVANE");
    auto* param = root.createNewChildElement ("PARAM");
    param->setAttribute ("id", "pan");
    param->setAttribute ("value", -0.4);
    auto* session = root.createNewChildElement ("Session");
    // A control character, quotes, an ampersand, angle brackets and a four-byte emoji test
    // escaping on write and decoding on parse.
    session->setAttribute (
        "notes", juce::String::fromUTF8 ("Line 1\nLine \"2\" & <3> \x01 \xe2\x80\x94 'done' \xf0\x9f\x98\x80"));

    const auto singleLine = root.toString (juce::XmlElement::TextFormat().singleLine());
    const auto indented = root.toString();
    EXPECT_TRUE (isWellFormedXml (singleLine)) << singleLine;
    EXPECT_TRUE (isWellFormedXml (indented)) << indented;
    ASSERT_NE (parseOutsideXml (singleLine), nullptr);
    EXPECT_EQ (parseOutsideXml (singleLine)->getChildByName ("Session")->getStringAttribute ("notes"),
               session->getStringAttribute ("notes"));
}

TEST (OutsideXml, MalformedDocumentsAreRefused)
{
    struct Case
    {
        const char* text;
        bool wellFormed;
    };

    // Among the refused cases are undefined entities, character references to zero, surrogates or
    // past U+10FFFF, content after the root, and unclosed comments or CDATA.
    const Case cases[] = {
        { "<a/>", true },
        { "<?xml version=\"1.0\"?>\r\n<!-- c --><a x='1' y=\"&lt;&#10;&#x1F600;\">t&amp;<b/><![CDATA[<x>]]></a> <!-- e "
          "-->",
          true },
        { "<a><b></b></a>", true },
        // Found by fuzzing: attributes without space between them made JUCE read past the end.
        { "<KIVANE><PARAM id=\"xover\"value=\"\"value=\"\"></", false },
        { "<a x=\"1\"y=\"2\"/>", false },
        { "<a x=\"1\" x=\"2\"/>", false },
        // Found by fuzzing: a processing instruction in the root followed by text loops forever.
        { "<o>e<?x?>t</o>", false },
        { "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", false },
        { "<a>&e;</a>", false },
        { "<a>&#0;</a>", false },
        { "<a>&#xD800;</a>", false },
        { "<a>&#x110000;</a>", false },
        { "<a>&#;</a>", false },
        { "<a x=\"<\"/>", false },
        { "<a x=1/>", false },
        { "<a></b>", false },
        { "<a>", false },
        { "<a/><b/>", false },
        { "<a/>text", false },
        { "<a/><?x?>", false },
        { "<a><!-- open </a>", false },
        { "<a><![CDATA[ open </a>", false },
        { "", false },
        { "text", false },
        { "<1a/>", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isWellFormedXml (juce::String::fromUTF8 (c.text)), c.wellFormed) << c.text;

    juce::String deep;

    // Builds exactly maxOutsideXmlDepth nested elements, which must pass, while one more level is
    // refused.
    for (int i = 0; i < maxOutsideXmlDepth; ++i)
        deep = "<a>" + deep + "</a>";

    EXPECT_TRUE (isWellFormedXml (deep));
    EXPECT_FALSE (isWellFormedXml ("<a>" + deep + "</a>")) << "one level too deep";
}
