/*
 * Fills the Privacy page with two fixed sections of title, value and tooltip rows. The page has no
 * controls, so rebuild only recreates the same texts.
 */
#include "PrivacyPage.h"

namespace kivane::settings
{
PrivacyPage::PrivacyPage()
{
    title = "Privacy";
    rebuild();
}

void PrivacyPage::rebuild()
{
    const auto row = [] (const char* rowTitle, const char* value, const char* tooltip)
    {
        Row r;
        r.title = rowTitle;
        r.value = value;
        // The tooltip is read as UTF-8 so its multi-byte sequences become single characters; an
        // empty tooltip stays empty.
        r.tooltip = juce::String (juce::CharPointer_UTF8 (tooltip));
        return r;
    };

    // Clearing first keeps repeated rebuild calls from appending the sections twice.
    sections.clear();
    sections.push_back (
        { "Your audio",
          { row ("Audio processing", "On this computer",
                 "Everything Kivane processes stays on this computer: your audio, your settings and your presets."),
            row ("Audio sent anywhere", "Never", "") },
          {},
          {} });
    sections.push_back (
        { "What Kivane sends",
          { row ("Usage statistics", "None collected", ""),
            row ("Crash reports", "None sent",
                 "Kivane runs inside your DAW, and the DAW\xe2\x80\x99s own crash handling applies: Kivane never "
                 "takes it over."),
            row ("Feedback", "Only what you send",
                 "Send feedback (the speech bubble in the header) sends what you type, with Kivane\xe2\x80\x99s "
                 "version and your operating system. Nothing else.") },
          {},
          {} });
}
} // namespace kivane::settings
