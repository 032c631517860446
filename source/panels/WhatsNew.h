#pragma once

#include "ui/KivaneFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace kivane::settings
{
struct ReleaseNote
{
    juce::String type, title, body, version;
};

/** The notes of one release date, in file order. */
struct ReleaseGroup
{
    juce::String date;
    std::vector<ReleaseNote> notes;
};

/** The release notes under the Updates page's rows, grouped by date: the first two dates, and the
    rest behind "Show earlier changes". */
class WhatsNew : public juce::Component
{
public:
    /** Dates shown until the user asks for the earlier ones. */
    static constexpr int collapsedGroups = 2;
    /** The date column's width and the gap after it. */
    static constexpr int dateColumnWidth = 84, columnGap = 16;

    WhatsNew();
    ~WhatsNew() override;

    /** Called when the list's height changes (set by the page). */
    std::function<void()> onChange;
    std::shared_ptr<KivaneFonts> fonts;
    juce::TextButton showEarlierButton{ "Show earlier changes" };
    /** The release-notes text that the groups were built from. */
    juce::String notesText;
    std::vector<ReleaseGroup> groups;
    bool showAll = false;

    /** Rebuilds the groups from a "changelog.json" text, when it differs from notesText. */
    void setNotesText (const juce::String& text);
    /** How many groups show now. */
    int shownGroups() const;
    /** The height of a note laid out in a text column of the width. */
    int noteHeight (const ReleaseNote& note, int width) const;
    /** The paragraphs of a note's body: blocks split at blank lines, bullet lines on their own. */
    static juce::StringArray splitParagraphs (const juce::String& body);
    /** A "year-month-day" date as "3 October 2026"; any other text as written. */
    static juce::String formatDate (const juce::String& date);

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WhatsNew)
};
} // namespace kivane::settings
