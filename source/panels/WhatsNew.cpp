/*
 * Turns a release-notes JSON text into date groups of notes and paints them as a card: a heading,
 * then for each shown date a title and a rule, then each note as a type pill in the date column
 * beside its wrapped title, paragraphs and version line. setNotesText parses and groups the notes
 * and drops the layout cache. paint gets each shown note from laidOutNote, which measures a note
 * once per width and keeps the result. shownNoteHeight reads the same cache, so the page's height
 * sums agree with what is drawn. Only the first collapsedGroups dates show until the button sets
 * showAll and calls onChange.
 */
#include "WhatsNew.h"

#include "ButtonKind.h"
#include "SettingsPage.h"
#include "Updater.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace kivane::settings
{
namespace
{
    // Vertical steps in pixels that paint and layOutNote must both follow. noteExtra equals
    // paragraphGap plus versionLineHeight: the gap after the last paragraph and the version line
    // that paint adds below each note.
    constexpr int marginX = 18, headingTop = 16, listTop = 36, groupGap = 28, groupHeading = 42, noteGap = 22;
    constexpr int paragraphGap = 6, versionLineHeight = 16, noteExtra = 22;
    constexpr float titleSpacing = 2.0f, bodySpacing = 3.0f;

    const char* const monthNames[] = { "January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December" };

    struct PillStyle
    {
        const char* label;
        juce::Colour text, fill;
    };

    // Any type other than the three known ones, an empty one included, gets the Improved pill.
    PillStyle pillFor (const juce::String& type)
    {
        if (type == "breaking")
            return { "Heads up", theme::warn, theme::warnFill };
        if (type == "feature")
            return { "New", theme::accentHover, theme::accentDim };
        if (type == "fix")
            return { "Fixed", theme::ok, theme::okFill };
        return { "Improved", theme::textSecondary, theme::hover };
    }
} // namespace

WhatsNew::WhatsNew() : fonts (sharedFonts())
{
    setButtonKind (showEarlierButton, "secondary");
    // The list only expands here, since nothing in this file sets showAll back to false. onChange
    // lets the owner measure again, because the list has grown.
    showEarlierButton.onClick = [this]
    {
        showAll = true;

        if (onChange)
            onChange();
    };
    addAndMakeVisible (showEarlierButton);
}

WhatsNew::~WhatsNew() = default;

void WhatsNew::setNotesText (const juce::String& text)
{
    // The same text keeps both the groups and the cached layouts, so an unchanged feed lays
    // nothing out again.
    if (text == notesText)
        return;

    notesText = text;
    // Layouts are indexed by group and note position, so they go with the groups they were made
    // for.
    groups.clear();
    layouts.clear();

    const auto parsed = parseBoundedJson (text);
    const auto* versions = parsed["versions"].getArray();

    // Unparsable text or a missing versions array leaves no groups, and paint then shows the empty
    // message.
    if (versions == nullptr)
        return;

    for (const auto& release : *versions)
    {
        const auto date = release["date"].toString();
        const auto version = release["version"].toString();
        const auto* notes = release["notes"].getArray();

        // A release without notes adds no group and does not break a run, so the releases on
        // either side of it merge if they share a date.
        if (notes == nullptr || notes->isEmpty())
            continue;

        // Only consecutive releases with the same date share a group; the same date appearing
        // after a different one starts a new group.
        if (groups.empty() || groups.back().date != date)
            groups.push_back ({ date, {} });

        // Each note keeps its own release's version, so one date group can show notes from several
        // versions.
        for (const auto& note : *notes)
            groups.back().notes.push_back (
                { note["type"].toString(), note["title"].toString(), note["body"].toString(), version });
    }
}

int WhatsNew::shownGroups() const
{
    const auto count = static_cast<int> (groups.size());
    // Example: with 5 groups this gives 2 while collapsed and 5 after the button; with 1 group it
    // gives 1 either way.
    return showAll ? count : juce::jmin (count, collapsedGroups);
}

WhatsNew::NoteLayout WhatsNew::layOutNote (const ReleaseNote& note, int width) const
{
    NoteLayout layout;

    if (note.title.isNotEmpty())
    {
        layout.title = layOutWrappedText (note.title, fonts->makeFont (13.5f, 600), theme::text, width, titleSpacing);
        layout.titleHeight = static_cast<int> (std::ceil (layout.title.getHeight()));
    }

    layout.height = layout.titleHeight;

    for (const auto& paragraph : splitParagraphs (note.body))
    {
        layout.paragraphs.push_back (
            layOutWrappedText (paragraph, fonts->makeFont (12.5f, 400), theme::textSecondary, width, bodySpacing));
        const auto height =
            paragraph.isEmpty() ? 0 : static_cast<int> (std::ceil (layout.paragraphs.back().getHeight()));
        layout.paragraphHeights.push_back (height);
        // Each paragraph also counts the gap before it, as paint adds paragraphGap before every
        // paragraph. Example: a title of 18 and one paragraph of 32 give 18 + 38 + 22 = 78, and
        // paint draws 18, 6, 32, 6 and a 16 high version line, also 78.
        layout.height += height + paragraphGap;
    }

    layout.height += noteExtra;
    return layout;
}

int WhatsNew::noteHeight (const ReleaseNote& note, int width) const { return layOutNote (note, width).height; }

const WhatsNew::NoteLayout& WhatsNew::laidOutNote (size_t g, size_t n, int width)
{
    // Looks up the cache by width alone, which is enough because setNotesText clears it whenever
    // the groups change.
    auto kept = std::find_if (layouts.begin(), layouts.end(), [width] (const auto& l) { return l.width == width; });

    if (kept == layouts.end())
    {
        // A new width evicts the oldest entry, so at most keptWidths entries remain and the newest
        // is last.
        if (layouts.size() >= keptWidths)
            layouts.erase (layouts.begin());

        layouts.push_back ({ width, {} });
        kept = std::prev (layouts.end());
    }

    auto& byGroup = kept->notes;
    // Resized on every call because entries are created lazily. resize keeps the existing layouts,
    // and unique_ptr keeps each NoteLayout at one address while these vectors grow.
    byGroup.resize (groups.size());
    auto& notes = byGroup[g];
    notes.resize (groups[g].notes.size());
    auto& layout = notes[n];

    // Each note is laid out at most once per width; notesLaidOut counts these layouts, so callers
    // can tell cache hits apart.
    if (layout == nullptr)
    {
        layout = std::make_unique<NoteLayout> (layOutNote (groups[g].notes[n], width));
        ++notesLaidOut;
    }

    return *layout;
}

int WhatsNew::shownNoteHeight (size_t g, size_t n, int width) { return laidOutNote (g, n, width).height; }

juce::StringArray WhatsNew::splitParagraphs (const juce::String& body)
{
    // Carriage returns are dropped first so that CRLF blank lines also match the \n\n split.
    const auto text = body.removeCharacters ("\r");
    juce::StringArray blocks, paragraphs;

    // A body without \n\n is a single block, and an empty body gives one empty block that the next
    // loop skips.
    for (int start = 0;;)
    {
        const auto end = text.indexOf (start, "\n\n");
        blocks.add (text.substring (start, end < 0 ? text.length() : end));

        if (end < 0)
            break;

        start = end + 2;
    }

    for (const auto& block : blocks)
    {
        juce::StringArray lines;

        // Blank and whitespace-only lines are dropped, so three or more newlines in a row still
        // give no empty paragraph.
        for (const auto& line : juce::StringArray::fromLines (block))
            if (const auto trimmed = line.trim(); trimmed.isNotEmpty())
                lines.add (trimmed);

        if (lines.isEmpty())
            continue;

        const auto allBullets =
            std::all_of (lines.begin(), lines.end(),
                         [] (const juce::String& line) { return line.startsWith ("- ") || line.startsWith ("* "); });

        // A block whose every line starts with a dash or star and a space gives one paragraph per
        // line, each with the fixed prefix in place of the marker. A single ordinary line among
        // them makes the whole block one paragraph joined with spaces. Example: "a\nb\n\n- x\n- y"
        // gives "a b", then two prefixed paragraphs for x and y.
        if (allBullets)
            for (const auto& line : lines)
                paragraphs.add (juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa2  ")) + line.substring (2).trim());
        else
            paragraphs.add (lines.joinIntoString (" "));
    }

    return paragraphs;
}

juce::String WhatsNew::formatDate (const juce::String& date)
{
    juce::StringArray parts;
    parts.addTokens (date, "-", "");

    // Example: "2026-10-03" gives "3 October 2026", because getIntValue drops the leading zero;
    // "2026-13-01" and "2026-10" come back unchanged. Neither the day nor the year is checked.
    if (parts.size() == 3)
        if (const auto month = parts[1].getIntValue(); month >= 1 && month <= 12)
            return juce::String (parts[2].getIntValue()) + " " + monthNames[month - 1] + " " + parts[0];

    return date;
}

void WhatsNew::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    // Clamped so that a component narrower than both margins gets a width of zero rather than a
    // negative one.
    const auto iw = juce::jmax (w - 2 * marginX, 0);

    g.setColour (theme::popup);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 12.0f);

    g.setColour (theme::text);
    g.setFont (fonts->makeFont (13.0f, 600));
    g.drawText (juce::String (juce::CharPointer_UTF8 ("What\xe2\x80\x99s new")), marginX, headingTop, iw, 20,
                juce::Justification::centredLeft, false);

    if (groups.empty())
    {
        g.setColour (theme::textMuted);
        g.setFont (fonts->makeFont (12.5f, 400));
        g.drawText ("No release notes yet.", marginX, 40, iw, 20, juce::Justification::centredLeft, false);
        return;
    }

    // The date column and the gap shrink rather than go negative. At width 400: iw 364, dw 84, gap
    // 16, and the text starts at x 118 with width 264. At width 90: the date column takes all 54,
    // the gap is 0 and the text width is 0.
    const auto dw = juce::jmin (iw, dateColumnWidth);
    const auto gap = juce::jmin (columnGap, iw - dw);
    const auto tx = static_cast<float> (marginX + dw + gap);
    const auto tw = iw - dw - gap;
    const auto pillFont = fonts->makeFont (11.0f, 500);
    const auto versionFont = fonts->makeFont (11.0f, 400);
    const auto remarkFont = fonts->makeFont (11.5f, 400);
    int y = listTop;

    for (int i = 0; i < shownGroups(); ++i)
    {
        const auto& group = groups[static_cast<size_t> (i)];
        y += groupGap;
        g.setColour (theme::text);
        g.setFont (fonts->makeFont (15.0f, 600));
        // The date heading spans the full inner width; the rule sits 25 below its top, and the
        // first note starts groupHeading below that top.
        g.drawText (formatDate (group.date), marginX, y, iw, 18, juce::Justification::centredLeft, false);
        g.setColour (theme::border);
        g.fillRect (marginX, y + 25, iw, 1);
        y += groupHeading;

        for (size_t n = 0; n < group.notes.size(); ++n)
        {
            const auto& note = group.notes[n];

            // noteGap only separates notes within a group; the first note follows the rule
            // directly.
            if (n > 0)
                y += noteGap;

            // Measured at the text column width tw, so it shares cache entries with
            // shownNoteHeight calls at the same width.
            const auto& layout = laidOutNote (static_cast<size_t> (i), n, tw);
            const auto nh = layout.height;
            const auto pill = pillFor (note.type);
            const auto pillWidth = textWidth (pillFont, pill.label) + 18.0f;
            // The pill sits in the date column at the note's top and is never taller than the
            // note.
            const juce::Rectangle<float> pillArea (static_cast<float> (marginX), static_cast<float> (y), pillWidth,
                                                   static_cast<float> (juce::jmin (20, nh)));
            g.setColour (pill.fill);
            g.fillRoundedRectangle (pillArea, 10.0f);
            g.setColour (pill.text);
            g.setFont (pillFont);
            g.drawText (pill.label, pillArea, juce::Justification::centred, false);

            auto ty = static_cast<float> (y);

            if (note.title.isNotEmpty())
            {
                const auto th = static_cast<float> (layout.titleHeight);
                layout.title.draw (g, { tx, ty, static_cast<float> (tw), th });
                ty += th;
            }

            for (size_t p = 0; p < layout.paragraphs.size(); ++p)
            {
                ty += paragraphGap;
                const auto ph = static_cast<float> (layout.paragraphHeights[p]);
                layout.paragraphs[p].draw (g, { tx, ty, static_cast<float> (tw), ph });
                ty += ph;
            }

            ty += paragraphGap;

            if (note.version.isNotEmpty())
            {
                const juce::Rectangle<float> line (tx, ty, static_cast<float> (tw), versionLineHeight);
                g.setColour (theme::textMuted);
                g.setFont (versionFont);
                g.drawText (note.version, line, juce::Justification::centredLeft, false);

                // A positive result adds "Not installed yet" in the accent colour, zero adds "Your
                // version", and a negative result adds no remark.
                const auto order = compareVersions (note.version, runningVersion);

                if (order >= 0)
                {
                    const auto dot = juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "));
                    const auto remark = dot + (order > 0 ? "Not installed yet" : "Your version");
                    g.setColour (order > 0 ? theme::accentHover : theme::textMuted);
                    g.setFont (remarkFont);
                    // The remark starts where the version text ends, measured in the version's
                    // font.
                    g.drawText (remark, line.withTrimmedLeft (textWidth (versionFont, note.version)),
                                juce::Justification::centredLeft, false);
                }
            }

            // Advances by the cached height, not by ty, so the drawn positions match the heights
            // the page sums.
            y += nh;
        }
    }
}
} // namespace kivane::settings
