#pragma once

#include "SettingsPage.h"
#include "Updater.h"
#include "WhatsNew.h"
#include "ui/Buttons.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kivane
{
/** Draws a status pill (11.5 px medium text, 22 high) whose left edge, or right edge when
    alignRight, stands at x, centred vertically on centreY. */
void drawPill (juce::Graphics& g, const KivaneFonts& fonts, const juce::String& text, juce::Colour textColour,
               juce::Colour fillColour, float x, float centreY, bool alignRight);

/** When the feed last answered, as the Updates page says it: "Not yet", "Today, 14:05",
    "Yesterday, 00:05" or "3 Oct 2026, 14:05", in local time. */
juce::String lastCheckedText (double lastCheckMs, juce::Time now);

/** The first sentence of a failure text: up to and including its first ". ", trailing space removed. */
juce::String firstSentence (const juce::String& text);
} // namespace kivane

namespace kivane::settings
{
/** The download bar's text: "Downloading v0.2.0…", with " 42%" once there is progress. */
juce::String downloadStatusText (const juce::String& version, float progress);

/** The Updates page: the running version, the service's state with its action, the Automatic
    switch, when the feed was last checked, and What's new below. */
class UpdatesPage : public Page, public juce::ChangeListener
{
public:
    explicit UpdatesPage (Updater& updater);
    ~UpdatesPage() override;

    void rebuild() override;
    int extraContentHeight (juce::Rectangle<int> area) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    Updater& updater;
    Switch automaticSwitch;
    juce::TextButton primaryButton;
    juce::TextButton checkButton{ "Check for updates" };
    WhatsNew whatsNew;

    /** The rows as the last rebuild made them (for reading in tests and by the gallery). */
    const Row& statusRowShown() const { return sections.front().rows[1]; }

private:
    Row statusRow (Updater::State state, const juce::String& availableVersion, const juce::String& latest,
                   const juce::String& errorText, double lastCheck);
    void afterAction();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdatesPage)
};
} // namespace kivane::settings
