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
    /** The height of note n of group g in a text column of the width, laid out once for the notes
        text and the width: the page asks for it on every change of the update service. */
    int shownNoteHeight (size_t g, size_t n, int width);
    /** How many notes have been laid out (measured) since construction. */
    int notesLaidOut = 0;
    /** The paragraphs of a note's body: blocks split at blank lines, bullet lines on their own. */
    static juce::StringArray splitParagraphs (const juce::String& body);
    /** A "year-month-day" date as "3 October 2026"; any other text as written. */
    static juce::String formatDate (const juce::String& date);

    void paint (juce::Graphics&) override;

private:
    /** A note's title and paragraphs as wrapped text, with their heights (rounded up). */
    struct NoteLayout
    {
        juce::TextLayout title;
        int titleHeight = 0;
        std::vector<juce::TextLayout> paragraphs;
        std::vector<int> paragraphHeights;
        int height = 0;
    };

    NoteLayout layOutNote (const ReleaseNote& note, int width) const;
    /** The laid-out note, from the layouts kept for the current groups at the width. */
    const NoteLayout& laidOutNote (size_t g, size_t n, int width);

    /** The notes laid out at one width, by group. */
    struct WidthLayouts
    {
        int width = 0;
        std::vector<std::vector<std::unique_ptr<NoteLayout>>> notes;
    };

    /** Layouts are kept for this many widths: the dialog measures its page with and without its
        scroll bar every time. */
    static constexpr size_t keptWidths = 2;
    /** The layouts of the current groups, the latest width last. */
    std::vector<WidthLayouts> layouts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WhatsNew)
};
} // namespace kivane::settings
