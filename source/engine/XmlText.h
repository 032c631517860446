#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace kivane
{
/** Parses a document that came from outside (a saved state, a preset file) with the framework's
    XML parser, after refusing what the program never writes and the parser does not survive: a
    document type declaration (its entities expand without bound) and a processing instruction
    after the root element has begun (JUCE 7.0.5's parser loops forever on one followed by text).
    Gives null for those and for text that does not parse. */
std::unique_ptr<juce::XmlElement> parseOutsideXml (const juce::String& text);
} // namespace kivane
