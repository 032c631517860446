#include "XmlText.h"

namespace kivane
{
std::unique_ptr<juce::XmlElement> parseOutsideXml (const juce::String& text)
{
    if (text.containsIgnoreCase ("<!DOCTYPE") || text.containsIgnoreCase ("<!ENTITY"))
        return nullptr;

    // The root element begins at the first "<" that opens neither a declaration, a processing
    // instruction nor a comment.
    for (int start = text.indexOfChar ('<'); start >= 0; start = text.indexOfChar (start + 1, '<'))
    {
        const auto next = text[start + 1];

        if (next == '?' || next == '!')
            continue;

        if (text.indexOf (start, "<?") >= 0)
            return nullptr;

        break;
    }

    return juce::parseXML (text);
}
} // namespace kivane
