#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace kivane
{
/** Parses a document that came from outside (a saved state, a preset file) with the framework's
    XML parser, but only once the text has passed isWellFormedXml: JUCE 7.0.5's parser reads past
    the end of its text, loops forever or expands entities without bound on some malformed
    documents. Gives null for a document that fails the check or does not parse. */
std::unique_ptr<juce::XmlElement> parseOutsideXml (const juce::String& text);

/** The most deeply nested elements a document from outside may have; the program's own have 2. */
inline constexpr int maxOutsideXmlDepth = 32;

/** Whether the text is a well-formed XML document of the kind the program writes: an optional
    prolog of the XML declaration, processing instructions, comments and white space; one root
    element; then only comments and white space. Elements and attributes follow the XML rules
    (matching tags, white space between attributes, no attribute twice, quoted values without
    "<"), references are the five predefined entities or numeric references to a character other
    than 0, a surrogate or one beyond U+10FFFF, CDATA sections and comments are closed, and
    elements nest at most maxOutsideXmlDepth deep. A document type declaration, a processing
    instruction inside the root and any other markup are refused. */
bool isWellFormedXml (const juce::String& text);
} // namespace kivane
