/*
 * Tests for the settings dialog and its Updates and Privacy pages. Each test drives the pages
 * through an Updater whose fields are written directly under its lock, then reads the rows,
 * buttons, bounds and painted pixels the pages derive. A page reads the state when it is built,
 * and later only through the updater's async change message, so tests that change state under a
 * live page trigger that message and wait on the page's onChange. The WhatsNew tests feed
 * changelog JSON and check date grouping, the collapse to two groups, and that note layout is
 * cached per text and width. The last test runs a local feed server through a whole check and
 * download.
 */
#include "FeedServer.h"

#include "panels/ButtonKind.h"
#include "panels/PrivacyPage.h"
#include "panels/SettingsDialog.h"
#include "panels/Updater.h"
#include "panels/UpdatesPage.h"
#include "panels/WhatsNew.h"
#include "support/GuiHarness.h"
#include "ui/KivaneLookAndFeel.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

#include <cstdlib>
#include <ctime>
#include <optional>

using namespace kivane;
using namespace kivane::testing;

namespace
{
using State = Updater::State;

// Writes every status field in one locked step, so no other holder of the lock sees half of a set.
// It sends no change message: a page built afterwards picks the values up, but a page that already
// exists needs triggerAsyncUpdate or layoutPage. The defaults leave the versions and error empty
// and lastCheck at 0.
void setFields (Updater& u, State state, const juce::String& available = {}, const juce::String& latest = {},
                double lastCheck = 0.0, float progress = 0.0f, const juce::String& error = {})
{
    const juce::ScopedLock sl (u.lock);
    u.state = state;
    u.availableVersion = available;
    u.latest = latest;
    u.lastCheck = lastCheck;
    u.errorText = error;
    u.progress = progress;
}

// Paints a row's value area as the page does, 280 x 44.
juce::Image paintValueArea (const settings::Row& row)
{
    // The painter is given the image's full bounds as its area, so the pixel rectangles in later
    // tests are relative to the value area's top-left corner.
    return gui::paint (280, 44, [&] (juce::Graphics& g) { row.painter (g, { 0, 0, 280, 44 }); });
}

/** Sets the local time zone for a scope. */
class ScopedTimeZone
{
public:
    // tzset must follow the TZ change so that the C library's local-time conversions, which
    // juce::Time relies on, pick up the new zone.
    explicit ScopedTimeZone (const char* zone)
    {
        tz.emplace ("TZ", zone);
        ::tzset();
    }

    // Resetting the optional first restores the previous TZ through ScopedEnvironment's
    // destructor, and only then does tzset re-read it; in the other order the test zone would stay
    // active.
    ~ScopedTimeZone()
    {
        tz.reset();
        ::tzset();
    }

private:
    // Held in an optional so the destructor can restore the variable before calling tzset, rather
    // than after the destructor body.
    std::optional<ScopedEnvironment> tz;
};

// Takes a 1-based month and passes juce the 0-based one, so local (y, 10, ...) passes 9. The final
// true asks for local time, so results depend on the active ScopedTimeZone.
juce::Time local (int year, int month, int day, int hours, int minutes)
{
    return juce::Time (year, month - 1, day, hours, minutes, 0, 0, true);
}

// Five versions over four dates. The version with an empty notes list forms no group, which leaves
// three groups, and the middle group holds the two versions that share a date, in feed order.
const juce::String threeDates{ R"({"versions": [
  {"version": "0.3.0", "date": "2027-03-01", "notes": [{"type": "feature", "title": "C", "body": ""}]},
  {"version": "0.2.1", "date": "2027-02-03", "notes": [{"type": "fix", "title": "B1", "body": ""}]},
  {"version": "0.2.0", "date": "2027-02-03", "notes": [{"type": "breaking", "title": "B2", "body": "x"}]},
  {"version": "0.1.5", "date": "2027-01-20", "notes": []},
  {"version": "0.1.0", "date": "2026-12-13", "notes": [{"type": "improvement", "title": "A", "body": ""}]}
]})" };

// Members are built in declaration order, so the temporary home and the XDG_CONFIG_HOME override
// under it are in place before the Updater is constructed and outlive it; saved settings, as
// reread by loadState below, land in the throwaway folder.
class SettingsTest : public ::testing::Test
{
protected:
    TemporaryHome home;
    ScopedEnvironment xdg{ "XDG_CONFIG_HOME", home.folder().getChildFile (".config").getFullPathName() };
    Updater updater;
};
} // namespace

//==============================================================================
TEST_F (SettingsTest, StatusRowFollowsTheServiceState)
{
    // Used as lastCheck so the checked-before cases have a recent, nonzero check time.
    const auto now = static_cast<double> (juce::Time::currentTimeMillis());

    struct Case
    {
        const char* name;
        std::function<void()> set;
        juce::String value;
        juce::Colour valueColour;
        bool tooltip;
        juce::String button; // empty: no button in the row
        int buttonWidth;
        juce::Colour pillFill; // transparent: no pill
    };

    // A default-constructed juce::Colour is fully transparent, so isTransparent on this value
    // stands for "no pill expected".
    const juce::Colour none;
    // Every case that expects a pill expects an empty value string. The two failure cases expect
    // the warn colour, a tooltip, and as value only the first sentence of their error text.
    const Case cases[] = {
        { "fresh", [&] { setFields (updater, State::Idle); }, "Not checked yet", theme::textMuted, false, {}, 0, none },
        { "checking",
          [&] { setFields (updater, State::Checking); },
          "Checking" + theme::ellipsis,
          theme::textSecondary,
          false,
          {},
          0,
          none },
        { "up to date",
          [&] { setFields (updater, State::UpToDate, {}, "0.1.0", now); },
          {},
          theme::text,
          false,
          {},
          0,
          theme::okFill },
        { "checked before, idle",
          [&] { setFields (updater, State::Idle, {}, "0.1.0", now); },
          {},
          theme::text,
          false,
          {},
          0,
          theme::okFill },
        { "newer seen, no run yet",
          [&] { setFields (updater, State::Idle, {}, "0.2.0", now); },
          {},
          theme::text,
          false,
          "Download",
          100,
          theme::accentDim },
        { "ready",
          [&] { setFields (updater, State::Ready, "0.2.0", "0.2.0", now); },
          {},
          theme::text,
          true,
          "Install update",
          120,
          theme::okFill },
        { "installed",
          [&] { setFields (updater, State::Installed, "0.2.0", "0.2.0", now); },
          {},
          theme::text,
          true,
          {},
          0,
          theme::okFill },
        { "feed failed",
          [&] { setFields (updater, State::Failed, {}, {}, 0.0, 0.0f, Updater::feedFailedText); },
          "The update service didn't answer.",
          theme::warn,
          true,
          {},
          0,
          none },
        { "installer failed",
          [&] { setFields (updater, State::Failed, "0.2.0", "0.2.0", now, 0.0f, Updater::installFailedText); },
          "The installer didn't start.",
          theme::warn,
          true,
          {},
          0,
          none },
    };

    for (const auto& c : cases)
    {
        // Each case builds a new page, because setFields sends no message and only construction
        // reads the state here.
        c.set();
        settings::UpdatesPage page (updater);
        // Lays the rows out; the button checks below rely on this call having run.
        page.contentHeight (700);
        const auto& row = page.statusRowShown();

        EXPECT_EQ (row.value, c.value) << c.name;
        EXPECT_EQ (row.valueColour, c.valueColour) << c.name;
        EXPECT_EQ (row.tooltip.isNotEmpty(), c.tooltip) << c.name;
        EXPECT_EQ (page.primaryButton.isVisible(), c.button.isNotEmpty()) << c.name;

        if (c.button.isNotEmpty())
        {
            // When a button is expected, it must be the row's single control, at the width the
            // case gives.
            ASSERT_EQ (row.controls.size(), 1u) << c.name;
            EXPECT_EQ (row.controls[0].component, &page.primaryButton) << c.name;
            EXPECT_EQ (row.controls[0].width, c.buttonWidth) << c.name;
            EXPECT_EQ (page.primaryButton.getButtonText(), c.button) << c.name;
            EXPECT_TRUE (page.primaryButton.isEnabled()) << c.name;
        }
        else
        {
            EXPECT_TRUE (row.controls.empty()) << c.name;
        }

        // A row has a painter exactly when the case expects a pill, and the pill's fill must show
        // up somewhere in the painted value area.
        EXPECT_EQ (static_cast<bool> (row.painter), !c.pillFill.isTransparent()) << c.name;

        if (row.painter)
        {
            EXPECT_TRUE (gui::contains (paintValueArea (row), c.pillFill)) << c.name;
        }
    }

    // The failed row's value is cut to the first sentence, but its tooltip must carry the error
    // text whole.
    setFields (updater, State::Failed, {}, {}, 0.0, 0.0f, Updater::feedFailedText);
    settings::UpdatesPage page (updater);
    EXPECT_EQ (page.statusRowShown().tooltip, Updater::feedFailedText);
}

TEST_F (SettingsTest, DownloadBarShowsTheProgressAndItsPercentage)
{
    for (const auto progress : { 0.0f, 0.42f, 1.0f })
    {
        // lastCheck is 0 here; only the state, version and progress feed the bar.
        setFields (updater, State::Downloading, "0.2.0", "0.2.0", 0.0, progress);
        settings::UpdatesPage page (updater);
        const auto image = paintValueArea (page.statusRowShown());

        // The bar is the 120 px at the right; its filled part is progress x 120.
        const auto filled = gui::countPixels (image, theme::accent, 8, { 160, 21, 120, 1 });
        // At 0.42 about 50.4 accent pixels are expected along the bar's middle line; the 2 px
        // tolerance allows for anti-aliased ends.
        EXPECT_NEAR (filled, progress * 120.0f, 2.0f) << progress;
        // The hover-coloured track must show wherever the bar isn't full, so it disappears only at
        // progress 1.
        EXPECT_EQ (gui::countPixels (image, theme::hover, 8, { 160, 21, 120, 1 }) > 0, progress < 1.0f);
        // The text is drawn left of the bar, and only with a percentage when there is progress.
        EXPECT_TRUE (gui::contains (image, theme::textSecondary, 40, { 0, 0, 148, 44 }));
        // At 0.42 the text is "Downloading v0.2.0", the ellipsis, a space and "42%", because
        // roundToInt (42.0) is 42. At 0 the percentage is left off.
        EXPECT_EQ (settings::downloadStatusText ("0.2.0", progress),
                   progress > 0.0f ? "Downloading v0.2.0" + theme::ellipsis + " "
                                         + juce::String (juce::roundToInt (progress * 100.0f)) + "%"
                                   : "Downloading v0.2.0" + theme::ellipsis);
    }
}

TEST_F (SettingsTest, CheckButtonIsOffWhileARunOrTheInstallerIsUnderway)
{
    // The check button is off only in Checking, Downloading and Installed.
    const std::pair<State, bool> cases[] = { { State::Idle, true },     { State::Checking, false },
                                             { State::UpToDate, true }, { State::Downloading, false },
                                             { State::Ready, true },    { State::Installed, false },
                                             { State::Failed, true } };

    for (const auto& [state, enabled] : cases)
    {
        setFields (updater, state, "0.2.0", "0.2.0");
        settings::UpdatesPage page (updater);
        // The state's int value identifies which case failed.
        EXPECT_EQ (page.checkButton.isEnabled(), enabled) << static_cast<int> (state);
    }
}

TEST_F (SettingsTest, RowsHoldTheirControlsRightAligned)
{
    settings::UpdatesPage page (updater);
    // contentHeight lays the page out for a 700 px width and returns the height it needs.
    const auto height = page.contentHeight (700);

    // 82 px of margins, a column of 280 at the right: Check for updates (150) ends the row.
    EXPECT_EQ (page.checkButton.getBounds(), juce::Rectangle<int> (40 + 338 + 130, 62 + 4 + 3 * 44 + 8, 150, 28));
    // Worked numbers: the switch's x is 624, and with width 34 it ends at 658, the same right edge
    // as the check button (508 + 150). Rows are 44 high below a 62 + 4 offset, so row 2 starts at
    // 154 and the 28 px control sits 8 px down, centred (44 - 28 = 16, halved).
    EXPECT_EQ (page.automaticSwitch.getBounds(), juce::Rectangle<int> (40 + 338 + 246, 62 + 4 + 2 * 44 + 8, 34, 28));
    EXPECT_TRUE (page.checkButton.isVisible());
    EXPECT_FALSE (page.primaryButton.isVisible());
    // The card height of 8 + 4 × 44 = 184 means four rows in the first section.
    EXPECT_EQ (page.sections[0].cardBounds, juce::Rectangle<int> (24, 62, 650, 8 + 4 * 44));
    // What's New starts 22 px below the card: 62 + 184 + 22 = 268.
    EXPECT_EQ (page.whatsNew.getY(), 62 + 8 + 4 * 44 + 22);
    // The returned height is the list's bottom plus 24 px of padding.
    EXPECT_EQ (height, page.whatsNew.getBottom() + 24);
}

TEST_F (SettingsTest, AutomaticSwitchSavesTheSettingAndChangesTheTooltip)
{
    settings::UpdatesPage page (updater);
    int changes = 0;
    page.onChange = [&] { ++changes; };
    // Automatic checking starts on, and row 2 is the switch's row.
    ASSERT_TRUE (page.automaticSwitch.getToggleState());
    EXPECT_TRUE (page.sections[0].rows[2].tooltip.startsWith ("Kivane checks once a day"));

    page.automaticSwitch.triggerClick();
    // triggerClick posts its click asynchronously, so the test waits on onChange before reading
    // the setting.
    ASSERT_TRUE (waitFor ([&] { return changes > 0; }));
    EXPECT_FALSE (updater.isAutomatic());
    EXPECT_EQ (page.sections[0].rows[2].tooltip, "Kivane checks only when you press Check for updates.");

    // A separate Updater loading from the temporary config shows that the setting was saved, not
    // only held in memory.
    Updater reread;
    reread.loadState();
    EXPECT_FALSE (reread.isAutomatic());
}

TEST_F (SettingsTest, PageFollowsTheServicesChangeMessages)
{
    settings::UpdatesPage page (updater);
    int changes = 0;
    page.onChange = [&] { ++changes; };

    setFields (updater, State::Downloading, "0.2.0", "0.2.0", 0.0, 0.5f);
    // setFields alone notifies no one; this posts the change message the page listens for, after
    // which the page lays itself out again and calls onChange.
    updater.triggerAsyncUpdate();
    ASSERT_TRUE (waitFor ([&] { return changes > 0; }));
    // After the message, the page reflects Downloading: the check is off and the status row has a
    // bar painter.
    EXPECT_FALSE (page.checkButton.isEnabled());
    EXPECT_TRUE (static_cast<bool> (page.statusRowShown().painter));
}

TEST (LastChecked, ReadsTodayYesterdayOrTheDate)
{
    // A fixed zone makes the local-time expectations below independent of the machine running the
    // test.
    const ScopedTimeZone zone ("Europe/Berlin");
    const auto at = [] (juce::Time t) { return static_cast<double> (t.toMilliseconds()); };
    const auto now = local (2026, 10, 5, 10, 30);

    // Zero and negative times both mean no check has happened.
    EXPECT_EQ (lastCheckedText (0.0, now), "Not yet");
    EXPECT_EQ (lastCheckedText (-5.0, now), "Not yet");
    // 59 999 ms past the minute still reads as that minute, so seconds are cut off, not rounded.
    EXPECT_EQ (lastCheckedText (at (local (2026, 10, 5, 9, 7)) + 59999.0, now), "Today, 09:07");
    // A time on the previous calendar day reads as Yesterday even though it is over 34 hours
    // before "now" at 10:30, so the choice goes by calendar day, not elapsed hours.
    EXPECT_EQ (lastCheckedText (at (local (2026, 10, 4, 0, 5)), now), "Yesterday, 00:05");
    // Two days back falls through to day, short month name, year and time.
    EXPECT_EQ (lastCheckedText (at (local (2026, 10, 3, 14, 5)), now), "3 Oct 2026, 14:05");
    // Yesterday also works across a year boundary.
    EXPECT_EQ (lastCheckedText (at (local (2026, 12, 31, 23, 50)), local (2027, 1, 1, 0, 30)), "Yesterday, 23:50");
    // Older dates in the current year still show the year.
    EXPECT_EQ (lastCheckedText (at (local (2026, 1, 9, 8, 0)), now), "9 Jan 2026, 08:00");
}

TEST (StatusTexts, FailureShowsItsFirstSentence)
{
    EXPECT_EQ (firstSentence (Updater::feedFailedText), "The update service didn't answer.");
    EXPECT_EQ (firstSentence (Updater::downloadFailedText ("0.2.0")), "The download of 0.2.0 didn't arrive whole.");
    EXPECT_EQ (firstSentence (Updater::installFailedText), "The installer didn't start.");
    // With no full stop, the whole text comes back with its trailing spaces trimmed.
    EXPECT_EQ (firstSentence ("No full stop  "), "No full stop");
}

//==============================================================================
TEST (WhatsNew, BodiesSplitIntoParagraphsAndBullets)
{
    using settings::WhatsNew;
    // The prefix the splitter puts in front of each bullet item.
    const auto bullet = juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa2  "));

    // Empty input yields no paragraphs at all, not one empty paragraph.
    EXPECT_EQ (WhatsNew::splitParagraphs (""), juce::StringArray());
    // CRLF and single line breaks join lines with a space, any run of blank lines is one paragraph
    // break, and each paragraph is trimmed.
    EXPECT_EQ (WhatsNew::splitParagraphs ("One line\r\nwrapped here\n\n\n  Second  "),
               juce::StringArray ({ "One line wrapped here", "Second" }));
    // A leading "-" or "*" followed by spaces becomes the bullet prefix, and each marked line is
    // its own item, trimmed.
    EXPECT_EQ (WhatsNew::splitParagraphs ("- first\n*   second "),
               juce::StringArray (bullet + "first", bullet + "second"));
    // When the next line has no marker, the lines join as one ordinary paragraph and the dash
    // stays as plain text.
    EXPECT_EQ (WhatsNew::splitParagraphs ("- first\nnot a bullet"), juce::StringArray ({ "- first not a bullet" }));
    // A plain paragraph and a bullet list after a blank line come out as separate entries.
    EXPECT_EQ (WhatsNew::splitParagraphs ("Intro\n\n- a\n- b"),
               juce::StringArray (juce::String ("Intro"), bullet + "a", bullet + "b"));
}

TEST (WhatsNew, DatesReadAsDayMonthYearOrAsWritten)
{
    using settings::WhatsNew;
    // Day without a leading zero, full month name, then the year.
    EXPECT_EQ (WhatsNew::formatDate ("2026-10-03"), "3 October 2026");
    EXPECT_EQ (WhatsNew::formatDate ("2027-01-20"), "20 January 2027");
    // Text that isn't a valid year-month-day, including an out-of-range month or a missing day, is
    // returned as written.
    EXPECT_EQ (WhatsNew::formatDate ("2027-13-01"), "2027-13-01");
    EXPECT_EQ (WhatsNew::formatDate ("Spring 2027"), "Spring 2027");
    EXPECT_EQ (WhatsNew::formatDate ("2027-02"), "2027-02");
}

TEST (WhatsNew, NotesGroupByDateAndShowTwoDatesUntilAskedForMore)
{
    settings::WhatsNew list;
    list.setNotesText (threeDates);

    // The version without notes forms no group, so five versions give three groups, newest date
    // first.
    ASSERT_EQ (list.groups.size(), 3u);
    EXPECT_EQ (list.groups[0].date, "2027-03-01");
    ASSERT_EQ (list.groups[1].notes.size(), 2u);
    EXPECT_EQ (list.groups[1].notes[0].version, "0.2.1");
    EXPECT_EQ (list.groups[1].notes[1].version, "0.2.0");
    EXPECT_EQ (list.groups[1].notes[1].type, "breaking");
    EXPECT_EQ (list.groups[2].date, "2026-12-13");
    // Only the two newest groups show until more are asked for.
    EXPECT_EQ (list.shownGroups(), 2);

    int changes = 0;
    list.onChange = [&] { ++changes; };
    // onClick is called directly and so runs at once; that is why changes is already 1, where
    // triggerClick tests have to wait.
    list.showEarlierButton.onClick();
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (list.shownGroups(), 3);

    // The same text again keeps the groups; another rebuilds them.
    list.setNotesText (threeDates);
    EXPECT_EQ (list.groups.size(), 3u);
    list.setNotesText ("not json");
    EXPECT_TRUE (list.groups.empty());
}

TEST_F (SettingsTest, WhatsNewReadsTheFetchedNotesOrTheBuiltInOnes)
{
    {
        settings::UpdatesPage page (updater);
        // With no fetched changelog, the page falls back to built-in notes, whose first note is
        // version 0.1.0.
        ASSERT_FALSE (page.whatsNew.groups.empty());
        EXPECT_EQ (page.whatsNew.groups[0].notes[0].version, "0.1.0");
    }

    {
        // changelogText is one of the updater's locked fields, so it is written under the same
        // lock as setFields.
        const juce::ScopedLock sl (updater.lock);
        updater.changelogText = threeDates;
    }

    settings::UpdatesPage page (updater);
    // Sizing the page to its content height lays What's New out, which decides whether the
    // show-earlier button is visible.
    page.setSize (700, page.contentHeight (700));
    EXPECT_EQ (page.whatsNew.groups.size(), 3u);
    EXPECT_TRUE (page.whatsNew.showEarlierButton.isVisible());
    const auto collapsed = page.whatsNew.getHeight();

    int changes = 0;
    page.onChange = [&] { ++changes; };
    page.whatsNew.showEarlierButton.triggerClick();
    // The click arrives asynchronously and reaches the page through onChange, so the test waits
    // for it.
    ASSERT_TRUE (waitFor ([&] { return changes > 0; }));
    // The page has to be laid out again before the list's new height and the hidden button can be
    // read.
    page.contentHeight (700);
    EXPECT_FALSE (page.whatsNew.showEarlierButton.isVisible());
    EXPECT_GT (page.whatsNew.getHeight(), collapsed);
}

TEST_F (SettingsTest, WhatsNewLaysItsNotesOutOncePerTextAndWidthNotOnEveryProgressStep)
{
    {
        const juce::ScopedLock sl (updater.lock);
        updater.changelogText = threeDates;
    }

    // A running download makes each step below post the same kind of change message a real
    // download would.
    setFields (updater, State::Downloading, "0.3.0", "0.3.0", 0.0, 0.01f);
    SettingsDialog dialog (updater, SettingsPage::Updates);
    dialog.setSize (1060, 624);
    dialog.showPage (SettingsPage::Updates);
    auto* page = dynamic_cast<settings::UpdatesPage*> (dialog.getCurrentPage());
    ASSERT_NE (page, nullptr);
    auto& list = page->whatsNew;
    // Painting a snapshot is what makes the list measure its notes; notesLaidOut counts those
    // measurements.
    const auto paintList = [&] { (void) list.createComponentSnapshot (list.getLocalBounds()); };
    paintList();

    const auto laidOut = list.notesLaidOut;
    const auto height = list.getHeight();
    // The two shown groups hold one note and two notes.
    EXPECT_GE (laidOut, 3) << "the two dates shown hold three notes";

    // A download's progress: a change message, a new layout of the page and a repaint per step.
    const auto progressSteps = [&]
    {
        // Each step changes the progress, posts the change message, pumps it through and repaints
        // the list.
        for (int step = 1; step <= 10; ++step)
        {
            setFields (updater, State::Downloading, "0.3.0", "0.3.0", 0.0, static_cast<float> (step) / 10.0f);
            updater.triggerAsyncUpdate();
            gui::pumpMessages (5);
            paintList();
        }
    };

    progressSteps();
    EXPECT_EQ (list.getHeight(), height);
    // Ten relayouts and repaints with unchanged text and width must reuse every cached note
    // layout.
    EXPECT_EQ (list.notesLaidOut, laidOut) << "no note is measured again while the text and the width stay";

    // The earlier date's note is laid out when it shows; another width lays the notes out again.
    list.showEarlierButton.triggerClick();
    gui::pumpMessages (5);
    paintList();
    const auto allShown = list.notesLaidOut;
    // Showing the third group measures only its one new note; the cached ones stay.
    EXPECT_GT (allShown, laidOut);
    progressSteps();
    EXPECT_EQ (list.notesLaidOut, allShown);

    // A narrower dialog changes the list's width, so all four notes now shown (1 + 2 + 1) are
    // measured again, hence at least allShown + 4.
    dialog.setSize (900, 624);
    paintList();
    const auto resized = list.notesLaidOut;
    EXPECT_GE (resized, allShown + 4);
    progressSteps();
    EXPECT_EQ (list.notesLaidOut, resized);
}

//==============================================================================
TEST_F (SettingsTest, DialogCardIsTheContentLess48UpToItsLargestSize)
{
    SettingsDialog dialog (updater, SettingsPage::Updates);

    // 1060 - 48 = 1012 exceeds the largest width of 980, so the card is capped and centred at x
    // 40; the height, 624 - 48 = 576, is below its cap and sits 24 from the top.
    dialog.setSize (1060, 624);
    EXPECT_EQ (dialog.getCardBounds(), juce::Rectangle<int> (40, 24, 980, 576));
    EXPECT_EQ (dialog.getCloseButton().getBounds(), juce::Rectangle<int> (40 + 980 - 42, 24 + 26 - 16, 32, 32));
    // Nav buttons start 12 px inside the card, below a 52 px header, and are 220 × 34 with a 35 px
    // pitch (offsets 2 and 37).
    EXPECT_EQ (dialog.getNavButton (SettingsPage::Updates).getBounds(),
               juce::Rectangle<int> (52, 24 + 52 + 2, 220, 34));
    EXPECT_EQ (dialog.getNavButton (SettingsPage::Privacy).getBounds(),
               juce::Rectangle<int> (52, 24 + 52 + 37, 220, 34));
    EXPECT_EQ (dialog.getViewport().getBounds(), juce::Rectangle<int> (52 + 230, 24 + 52 + 6, 968 - 230 - 8, 516 - 12));

    dialog.setSize (1060, 856);
    // 856 - 48 = 808 exceeds the 720 height cap, so the card is centred: (856 - 720) / 2 = 68.
    EXPECT_EQ (dialog.getCardBounds(), juce::Rectangle<int> (40, 68, 980, 720));
    dialog.setSize (600, 400);
    // Below both caps, the card is simply the dialog less 24 on each side.
    EXPECT_EQ (dialog.getCardBounds(), juce::Rectangle<int> (24, 24, 552, 352));
}

TEST_F (SettingsTest, DialogShowsAFreshPageEachTimeSizedToTheViewport)
{
    SettingsDialog dialog (updater, SettingsPage::Updates);
    dialog.setSize (1060, 624);
    dialog.showPage (SettingsPage::Updates);

    auto& viewport = dialog.getViewport();
    auto* updates = dynamic_cast<settings::UpdatesPage*> (dialog.getCurrentPage());
    ASSERT_NE (updates, nullptr);
    EXPECT_TRUE (dialog.getNavButton (SettingsPage::Updates).getToggleState());
    // Taller than the viewport: room for the scroll bar.
    EXPECT_EQ (updates->getWidth(), viewport.getWidth() - 8);
    EXPECT_GT (updates->getHeight(), viewport.getHeight());

    // Switching pages replaces the current page and moves the toggle state between nav buttons.
    dialog.showPage (SettingsPage::Privacy);
    auto* privacy = dynamic_cast<settings::PrivacyPage*> (dialog.getCurrentPage());
    ASSERT_NE (privacy, nullptr);
    EXPECT_EQ (dialog.getPage(), SettingsPage::Privacy);
    EXPECT_FALSE (dialog.getNavButton (SettingsPage::Updates).getToggleState());
    EXPECT_TRUE (dialog.getNavButton (SettingsPage::Privacy).getToggleState());
    // Shorter: as wide as the viewport and stretched to its height.
    EXPECT_EQ (privacy->getBounds().withPosition (0, 0), viewport.getLocalBounds());

    // A nav button's click shows its page.
    dialog.getNavButton (SettingsPage::Updates).triggerClick();
    // A nav click arrives asynchronously, so the test waits for the page to change.
    ASSERT_TRUE (waitFor ([&] { return dialog.getPage() == SettingsPage::Updates; }));
    EXPECT_NE (dynamic_cast<settings::UpdatesPage*> (dialog.getCurrentPage()), nullptr);
}

TEST_F (SettingsTest, ReadyUpdateMarksTheUpdatesButtonAtEachLayout)
{
    SettingsDialog dialog (updater, SettingsPage::Privacy);
    dialog.setSize (1060, 624);
    dialog.showPage (SettingsPage::Privacy);
    EXPECT_FALSE (dialog.getNavButton (SettingsPage::Updates).showDot);

    setFields (updater, State::Ready, "0.2.0", "0.2.0");
    // setFields posts nothing, so layoutPage is called to make the dialog read the Ready state and
    // set the dot.
    dialog.layoutPage();
    EXPECT_TRUE (dialog.getNavButton (SettingsPage::Updates).showDot);

    SettingsDialog opened (updater, SettingsPage::Updates);
    // A dialog built while an update is ready sets the dot from the start.
    EXPECT_TRUE (opened.getNavButton (SettingsPage::Updates).showDot);
}

TEST_F (SettingsTest, EscapeCloseButtonAndClicksBesideTheCardClose)
{
    SettingsDialog dialog (updater, SettingsPage::Updates);
    dialog.setSize (1060, 624);
    dialog.showPage (SettingsPage::Updates);
    int closes = 0;
    dialog.onClose = [&] { ++closes; };

    // A plain Escape closes and is reported as handled.
    EXPECT_TRUE (dialog.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (closes, 1);

    for (const auto mods :
         { juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::shiftModifier, juce::ModifierKeys::altModifier })
        EXPECT_FALSE (dialog.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, mods, 0)));

    EXPECT_FALSE (dialog.keyPressed (juce::KeyPress ('a')));
    EXPECT_EQ (closes, 1);

    gui::SyntheticMouse mouse (dialog);
    // A click inside the card on no control must not close.
    mouse.click ({ 300.0f, 100.0f }); // inside the card, on nothing
    EXPECT_EQ (closes, 1);
    // A click on the dimmed area outside the card closes.
    mouse.click ({ 20.0f, 300.0f }); // the dimmed area
    EXPECT_EQ (closes, 2);

    dialog.getCloseButton().triggerClick();
    // The close button's click is asynchronous, so the third close is waited for.
    ASSERT_TRUE (waitFor ([&] { return closes == 3; }));
}

TEST_F (SettingsTest, DialogDimsTheContentAndDrawsItsCard)
{
    KivaneLookAndFeel lookAndFeel;
    SettingsDialog dialog (updater, SettingsPage::Privacy);
    // The dialog uses this look and feel for the painting below.
    gui::ScopedLookAndFeel scoped (dialog, lookAndFeel);
    dialog.setSize (1060, 624);
    dialog.showPage (SettingsPage::Privacy);

    // Paints the dialog at scale 1 over a white background, so the dimming can be checked against
    // white.
    const auto image = gui::paint (dialog, 1.0f, juce::Colours::white);
    // The area beside the card is the white background overlaid with translucent black.
    EXPECT_TRUE (gui::pixelIs (
        image, 10, 300,
        juce::Colours::white.overlaidWith (juce::Colours::black.withAlpha (static_cast<juce::uint8> (0x73)))));
    EXPECT_TRUE (gui::pixelIs (image, 100, 500, juce::Colour (0xff191b1f))); // the card, below the nav buttons
    EXPECT_TRUE (gui::pixelIs (image, 290, 590, theme::card));               // the page area
    EXPECT_TRUE (gui::pixelIs (image, 40, 300, theme::border, 40));          // the card's outline
}

TEST_F (SettingsTest, PrivacyPageTellsWhatStaysAndWhatIsSent)
{
    settings::PrivacyPage page;
    ASSERT_EQ (page.sections.size(), 2u);
    EXPECT_EQ (page.title, "Privacy");
    EXPECT_EQ (page.sections[0].title, "Your audio");
    EXPECT_EQ (page.sections[1].title, "What Kivane sends");
    EXPECT_EQ (page.sections[0].rows[0].value, "On this computer");
    EXPECT_EQ (page.sections[1].rows[2].value, "Only what you send");
    // UTF-8 literals make the expected text match the page's punctuation exactly.
    EXPECT_TRUE (
        page.sections[1].rows[1].tooltip.contains (juce::String (juce::CharPointer_UTF8 ("DAW\xe2\x80\x99s own"))));
    EXPECT_TRUE (page.sections[1].rows[2].tooltip.contains (
        juce::String (juce::CharPointer_UTF8 ("Kivane\xe2\x80\x99s version"))));
    // A row with no tooltip holds an empty string rather than placeholder text.
    EXPECT_TRUE (page.sections[0].rows[1].tooltip.isEmpty());
}

TEST_F (SettingsTest, RowTitleUnderTheMouseGivesItsTwoPartTooltip)
{
    KIVANE_REQUIRE_WINDOWS();
    SettingsDialog dialog (updater, SettingsPage::Privacy);
    dialog.setSize (1060, 624);
    dialog.showPage (SettingsPage::Privacy);
    // Puts the dialog in a real window so that mouse moves reach its components.
    gui::GuiWindow window (dialog);

    auto* page = dialog.getCurrentPage();
    const auto& row = page->sections[0].rows[0];
    // Row bounds are in page coordinates, while the window moves the mouse in dialog coordinates.
    const auto inDialog = [&] (juce::Point<int> p) { return dialog.getLocalPoint (page, p).toFloat(); };

    window.moveMouse (inDialog (row.textBounds.getCentre()));
    // Over a row's title the tooltip is the title, a newline, then the row's own tooltip text.
    EXPECT_EQ (page->getTooltip(), "Audio processing\n" + row.tooltip);

    // The value at the row's right has no tooltip, nor has a row without one.
    window.moveMouse (inDialog (row.bounds.getCentre().withX (row.bounds.getRight() - 20)));
    EXPECT_EQ (page->getTooltip(), "");
    window.moveMouse (inDialog (page->sections[0].rows[1].textBounds.getCentre()));
    EXPECT_EQ (page->getTooltip(), "");
}

TEST (ButtonKind, SetsTheKindTheLookAndFeelReads)
{
    juce::TextButton button ("Send");
    // The kind is stored under the look and feel's property key, and a second call overwrites the
    // first.
    setButtonKind (button, "primary");
    EXPECT_EQ (button.getProperties()[KivaneLookAndFeel::kindProperty].toString(), "primary");
    setButtonKind (button, "secondary");
    EXPECT_EQ (button.getProperties()[KivaneLookAndFeel::kindProperty].toString(), "secondary");
}

TEST_F (SettingsTest, DownloadButtonStartsACheckThatDownloads)
{
    TemporaryFolder serverFolder;
    FeedServer server (serverFolder.folder());
    ASSERT_TRUE (server.isRunning());
    // Points the updater's feed at the local server for this test's scope.
    const ScopedEnvironment feed (Updater::feedVariable, server.origin() + "/feed/");

    const auto installer = serverFolder.folder().getChildFile ("Kivane-0.2.0.bin");
    ASSERT_TRUE (installer.replaceWithText ("an installer"));
    // The feed carries the installer's SHA-256 and size, so a download only counts if the served
    // file matches both.
    const auto digest = juce::SHA256 (installer).toHexString();
    juce::NamedValueSet routes;
    routes.set ("/feed/latest-linux.json",
                FeedServer::text (R"({"version":"0.2.0","file":"Kivane-0.2.0.bin","sha256":")" + digest + R"(","size":)"
                                  + juce::String (installer.getSize()) + "}"));
    routes.set ("/feed/Kivane-0.2.0.bin", FeedServer::file (installer));
    server.setRoutes (routes);

    // A nonzero lastCheck with latest 0.2.0 and no download yet is the "newer seen" case, which
    // shows the Download button.
    setFields (updater, State::Idle, {}, "0.2.0", 1.0);
    settings::UpdatesPage page (updater);
    page.contentHeight (700);
    ASSERT_TRUE (page.primaryButton.isVisible());
    ASSERT_EQ (page.primaryButton.getButtonText(), "Download");

    page.primaryButton.triggerClick();
    // The page hears of the new state through a change message: wait for the page, not the service.
    ASSERT_TRUE (waitFor (
        [&]
        {
            // Up to 20 s are allowed for the check and download to finish and for the change
            // message to turn the page's button into Install update with the check re-enabled.
            return updater.getState() == State::Ready && page.primaryButton.isVisible()
                   && page.primaryButton.getButtonText() == "Install update" && page.checkButton.isEnabled();
        },
        20000));
}
