#pragma once

// The state files that the test host writes and reads (--state-out, --state-in), opened up to
// reach the plug-in's own state inside them.

#include "support/StateBlock.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace kivane::testing
{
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

    /** An attribute of the plug-in's saved session ("scale", "tray", ...); empty when missing. */
    juce::String sessionAttribute (const juce::String& name) const
    {
        const auto tree = juce::parseXML (pluginXml());
        const auto* session = tree != nullptr ? tree->getChildByName ("Session") : nullptr;
        return session != nullptr ? session->getStringAttribute (name) : juce::String();
    }

    /** Writes this state with one attribute of the session changed. */
    bool writeWithSessionAttribute (const juce::File& file, const juce::String& name, const juce::String& value) const
    {
        auto tree = juce::parseXML (pluginXml());
        auto* session = tree != nullptr ? tree->getChildByName ("Session") : nullptr;

        if (session == nullptr)
            return false;

        session->setAttribute (name, value);
        return writeWithPluginXml (file, tree->toString (juce::XmlElement::TextFormat().singleLine()));
    }
};
} // namespace kivane::testing
