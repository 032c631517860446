/*
 * The Updates settings page: it shows the update service's state as rows and a What's new list,
 * and sends the user's clicks back to that service. The page listens for the service's change
 * messages. On each message, and after each of its own button clicks, it rebuilds its one section
 * from the service's readers and tells its owner through onChange. statusRow chooses the Status
 * row's text, pill or button from the state. extraContentHeight lays out the notes list below the
 * rows and returns its height.
 */
#include "UpdatesPage.h"

#include "ButtonKind.h"
#include "ui/Theme.h"

#include <BinaryData.h>

namespace kivane
{
namespace
{
    // Indexed by juce::Time::getMonth, which counts from 0 for January.
    const char* const shortMonths[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };

    // The progress bar sits at the row's right edge; the status text stops downloadTextRoom short
    // of that edge, which leaves 12 pixels between text and bar.
    constexpr int downloadBarWidth = 120, downloadTextRoom = 132;

    // Compares calendar fields in local time, so two moments one minute apart across midnight are
    // different days.
    bool sameDay (const juce::Time& a, const juce::Time& b)
    {
        return a.getYear() == b.getYear() && a.getMonth() == b.getMonth() && a.getDayOfMonth() == b.getDayOfMonth();
    }

    // Pads to two digits: 7 becomes "07", so a check at 9:05 reads "09:05".
    juce::String twoDigits (int n) { return juce::String (n).paddedLeft ('0', 2); }
} // namespace

// The pill is the text's width plus 8 pixels of padding on each side; with alignRight, x is its
// right edge. For example, x = 300 and a width of 60 give left = 240. A height of 22 with radius
// 11 rounds both ends fully.
void drawPill (juce::Graphics& g, const KivaneFonts& fonts, const juce::String& text, juce::Colour textColour,
               juce::Colour fillColour, float x, float centreY, bool alignRight)
{
    const auto font = fonts.makeFont (11.5f, 500);
    const auto width = textWidth (font, text) + 16.0f;
    const auto left = alignRight ? x - width : x;

    g.setColour (fillColour);
    g.fillRoundedRectangle (left, centreY - 11.0f, width, 22.0f, 11.0f);
    g.setColour (textColour);
    g.setFont (font);
    g.drawText (text, juce::Rectangle<float> (left + 8.0f, centreY - 11.0f, juce::jmax (width - 16.0f, 0.0f), 22.0f),
                juce::Justification::centredLeft, false);
}

juce::String lastCheckedText (double lastCheckMs, juce::Time now)
{
    // Written as a negated comparison so that 0, negative values and NaN all read "Not yet".
    if (!(lastCheckMs > 0.0))
        return "Not yet";

    // lastCheckMs is milliseconds since 1970; it is cut to whole seconds before the hours and
    // minutes are read.
    const juce::Time t (static_cast<juce::int64> (lastCheckMs / 1000.0) * 1000);
    const auto time = twoDigits (t.getHours()) + ":" + twoDigits (t.getMinutes());

    if (sameDay (t, now))
        return "Today, " + time;

    // Yesterday is found by stepping 24 hours back from now and comparing calendar dates, not by
    // measuring the gap to t.
    if (sameDay (t, juce::Time (now.toMilliseconds() - 86400000)))
        return "Yesterday, " + time;

    return juce::String (t.getDayOfMonth()) + " " + shortMonths[t.getMonth()] + " " + juce::String (t.getYear()) + ", "
           + time;
}

// Keeps the text up to and including the first ". " and trims the trailing space: "Download
// failed. Try later." gives "Download failed.". Text without ". " is returned whole, trimmed.
juce::String firstSentence (const juce::String& text)
{
    const auto end = text.indexOf (". ");
    return (end < 0 ? text : text.substring (0, end + 2)).trimEnd();
}
} // namespace kivane

namespace kivane::settings
{
namespace
{
    // What the hand-over does differs by platform: on Windows the installer runs; elsewhere its
    // folder opens and the user runs it from there.
#if JUCE_WINDOWS
    constexpr bool installerRunsItself = true;
#else
    constexpr bool installerRunsItself = false;
#endif

    // The changelog built into the binary, shown when the service has fetched no release notes.
    juce::String builtInReleaseNotes()
    {
        return juce::String::createStringFromData (BinaryData::changelog_json, BinaryData::changelog_jsonSize);
    }
} // namespace

// A progress of 0.456 gives "Downloading v1.2.0… 46%". At 0 no percentage is shown, since nothing
// has been counted yet.
juce::String downloadStatusText (const juce::String& version, float progress)
{
    auto text = "Downloading v" + version + theme::ellipsis;

    if (progress > 0.0f)
        text << " " << juce::roundToInt (100.0f * progress) << "%";

    return text;
}

UpdatesPage::UpdatesPage (Updater& u) : updater (u)
{
    whatsNew.showEarlierButton.setButtonText ("Show earlier changes");

    title = "Updates";
    setButtonKind (primaryButton, "primary");
    setButtonKind (checkButton, "secondary");

    pageControls = { &automaticSwitch, &primaryButton, &checkButton };

    for (auto* control : pageControls)
        addChildComponent (control);

    addAndMakeVisible (whatsNew);

    automaticSwitch.setToggleState (updater.isAutomatic(), juce::dontSendNotification);

    // Each handler calls the service and then afterAction, so the page shows the new state at once
    // rather than waiting for the next change message.
    automaticSwitch.onClick = [this]
    {
        updater.setAutomatic (automaticSwitch.getToggleState());
        // setAutomatic only sets the field under the lock; saving is the caller's job.
        updater.saveState();
        afterAction();
    };
    checkButton.onClick = [this]
    {
        updater.checkForUpdates();
        afterAction();
    };
    primaryButton.onClick = [this]
    {
        updater.installUpdate();
        afterAction();
    };
    whatsNew.onChange = [this]
    {
        if (onChange)
            onChange();
    };

    // Registered here and removed in the destructor, so the service must outlive the page.
    updater.addChangeListener (this);
    rebuild();
}

UpdatesPage::~UpdatesPage() { updater.removeChangeListener (this); }

// The rebuild comes first so that the owner, told through onChange, lays out the new rows.
void UpdatesPage::afterAction()
{
    rebuild();

    if (onChange)
        onChange();

    repaint();
}

void UpdatesPage::changeListenerCallback (juce::ChangeBroadcaster*) { afterAction(); }

void UpdatesPage::rebuild()
{
    // Each rebuild discards the old rows and makes one section of four rows again.
    sections.clear();

    const auto availableVersion = updater.getAvailableVersion();
    const auto latest = updater.getLatest();
    const auto state = updater.getState();
    const auto errorText = updater.getErrorText();
    const auto lastCheck = updater.getLastCheck();
    const auto automatic = updater.isAutomatic();

    Row current;
    current.title = "Current version";
    current.value = "v" + runningVersion;

    Row automaticRow;
    automaticRow.title = "Automatic updates";
    automaticRow.tooltip = automatic ? "Kivane checks once a day and downloads a new version in the background. "
                                       "Nothing installs until you press Install update."
                                     : "Kivane checks only when you press Check for updates.";
    automaticSwitch.setToggleState (automatic, juce::dontSendNotification);
    automaticRow.controls = { { &automaticSwitch, 34 } };

    Row checkedRow;
    checkedRow.title = "Last checked";
    checkedRow.hint = lastCheckedText (lastCheck, juce::Time::getCurrentTime());
    // Disabled in the same states in which a new run would do nothing or clash: a run in progress,
    // or an installed update.
    checkButton.setEnabled (state != Updater::State::Checking && state != Updater::State::Downloading
                            && state != Updater::State::Installed);
    checkedRow.controls = { { &checkButton, 150 } };

    Section section;
    section.rows = { current, statusRow (state, availableVersion, latest, errorText, lastCheck), automaticRow,
                     checkedRow };
    sections.push_back (std::move (section));

    const auto fetched = updater.getChangelogText();
    whatsNew.setNotesText (fetched.isNotEmpty() ? fetched : builtInReleaseNotes());
}

Row UpdatesPage::statusRow (Updater::State state, const juce::String& availableVersion, const juce::String& latest,
                            const juce::String& errorText, double lastCheck)
{
    Row row;
    row.title = "Status";
    // A copy of the fonts handle, so the painters can capture it by value and keep working after
    // this call returns.
    const auto pageFonts = fonts;

    const auto pill = [pageFonts] (juce::String text, juce::Colour textColour, juce::Colour fillColour)
    {
        return [pageFonts, text, textColour, fillColour] (juce::Graphics& g, juce::Rectangle<int> area)
        {
            drawPill (g, *pageFonts, text, textColour, fillColour, static_cast<float> (area.getRight()),
                      static_cast<float> (area.getCentreY()), true);
        };
    };

    // The text is set only when it changes, to avoid a needless repaint. row is captured by
    // reference, so this helper is only valid inside this call.
    const auto offerButton = [this, &row] (const juce::String& text, int width)
    {
        if (primaryButton.getButtonText() != text)
        {
            primaryButton.setButtonText (text);
            primaryButton.repaint();
        }

        primaryButton.setEnabled (true);
        row.controls = { { &primaryButton, width } };
    };

    // States with their own display return here. Idle and UpToDate fall through, and the saved
    // latest version decides what they show.
    switch (state)
    {
        case Updater::State::Checking:
            row.value = "Checking" + theme::ellipsis;
            row.valueColour = theme::textSecondary;
            return row;

        case Updater::State::Downloading:
        {
            // The progress is read once per rebuild; the painter shows that value until the next
            // change message rebuilds the row.
            const auto progress = updater.getProgress();
            const auto text = downloadStatusText (availableVersion, progress);
            const auto fonts13 = pageFonts;
            row.painter = [fonts13, text, progress] (juce::Graphics& g, juce::Rectangle<int> area)
            {
                const auto x = static_cast<float> (area.getX()), y = static_cast<float> (area.getY());
                const auto w = static_cast<float> (area.getWidth()), h = static_cast<float> (area.getHeight());
                // The bar is 4 pixels high, centred vertically, and its fill is progress × 120
                // pixels wide: 0.25 fills 30 pixels.
                const auto barX = x + w - static_cast<float> (downloadBarWidth);
                g.setColour (theme::hover);
                g.fillRoundedRectangle (barX, y + h / 2.0f - 2.0f, static_cast<float> (downloadBarWidth), 4.0f, 2.0f);
                g.setColour (theme::accent);
                g.fillRoundedRectangle (barX, y + h / 2.0f - 2.0f,
                                        juce::jmax (progress * static_cast<float> (downloadBarWidth), 0.0f), 4.0f,
                                        2.0f);

                g.setColour (theme::textSecondary);
                g.setFont (fonts13->makeFont (12.5f, 400));
                // The text area is the row's width minus 132, clamped at 0 for narrower rows. A
                // 400-pixel row gives 268 pixels of right-justified text.
                g.drawText (text, area.withWidth (juce::jmax (area.getWidth(), downloadTextRoom) - downloadTextRoom),
                            juce::Justification::centredRight, false);
            };
            return row;
        }

        case Updater::State::Ready:
            offerButton ("Install update", 120);
            row.tooltip = installerRunsItself
                              ? "Runs the installer. Your DAW uses the new version the next time it loads Kivane."
                              : "Shows the installer in its folder: run it from there. Your DAW uses the new "
                                "version the next time it loads Kivane.";
            // Only the Ready state offers Install update; a click calls installUpdate, which hands
            // over the installer.
            row.painter = pill ("v" + availableVersion + " ready", theme::ok, theme::okFill);
            return row;

        case Updater::State::Installed:
            if (installerRunsItself)
            {
                row.tooltip = "Your DAW uses it the next time it loads Kivane.";
                row.painter = pill ("v" + availableVersion + " installed", theme::ok, theme::okFill);
            }
            else
            {
                row.tooltip = "The installer is in the folder that opened (" + updatesFolder().getFullPathName()
                              + "). Run it, and your DAW uses the new version the next time it loads Kivane.";
                row.painter = pill ("v" + availableVersion + " downloaded", theme::ok, theme::okFill);
            }
            return row;

        case Updater::State::Failed:
            row.value = firstSentence (errorText);
            row.valueColour = theme::warn;
            row.tooltip = errorText;
            return row;

        case Updater::State::Idle:
        case Updater::State::UpToDate:
            break;
    }

    // A newer saved version offers Download even when the service is Idle. For example, latest
    // "1.3.0" against running "1.2.5" compares as 1.
    if (latest.isNotEmpty() && compareVersions (latest, runningVersion) > 0)
    {
        offerButton ("Download", 100);
        row.painter = pill ("v" + latest + " available", theme::accentHover, theme::accentDim);
    }
    else if (state == Updater::State::UpToDate || lastCheck > 0.0)
    {
        // Any past check counts as up to date when the saved version is not newer.
        row.painter = pill ("Up to date", theme::ok, theme::okFill);
    }
    else
    {
        row.value = "Not checked yet";
        row.valueColour = theme::textMuted;
    }

    return row;
}

// The height is 36 pixels of top space, plus 70 per shown group, plus each note's height at the
// area's width minus 136, with 22 pixels between notes. One group with two 20-pixel notes gives 36
// + 70 + 20 + 22 + 20 = 168.
int UpdatesPage::extraContentHeight (juce::Rectangle<int> area)
{
    const auto shown = whatsNew.shownGroups();
    int d = 36;

    for (int i = 0; i < shown; ++i)
    {
        d += 70;
        const auto& notes = whatsNew.groups[static_cast<size_t> (i)].notes;

        for (size_t n = 0; n < notes.size(); ++n)
            d += whatsNew.shownNoteHeight (static_cast<size_t> (i), n, area.getWidth() - 136) + (n > 0 ? 22 : 0);
    }

    // The Show earlier changes button appears only while the list is collapsed and holds more
    // groups than the collapsed view shows.
    const auto buttonShown =
        !whatsNew.showAll && whatsNew.groups.size() > static_cast<size_t> (WhatsNew::collapsedGroups);
    whatsNew.showEarlierButton.setVisible (buttonShown);

    // An empty list gets 24 more pixels of room.
    auto e = whatsNew.groups.empty() ? d + 24 : d;

    if (buttonShown)
    {
        whatsNew.showEarlierButton.setBounds (18, e + 22, 170, 28);
        e += 50;
    }

    // The bounds and the returned value share one height, e + 18, so the caller's scroll range
    // matches the list's size.
    whatsNew.setBounds (area.getX(), area.getY(), area.getWidth(), e + 18);
    return e + 18;
}
} // namespace kivane::settings
