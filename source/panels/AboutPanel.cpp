/*
 * Draws the about card and runs its two actions. The constructor styles and wires the buttons: the
 * manual and web buttons call static helpers that need no panel, and Close calls the opener's
 * onClose. Opening the manual writes the embedded HTML to a file named with the version, going
 * through a temporary file, and opens it only when that write succeeded. resized lays the buttons
 * on one row 70 px above the bottom. paint draws the card, logo, name, version, wrapped
 * description and credits at fixed positions.
 */
#include "AboutPanel.h"

#include "ButtonKind.h"

#include "PopoverStyle.h"
#include "engine/DefaultProgram.h"
#include "ui/IconPath.h"
#include "ui/KivaneMark.h"
#include "ui/Theme.h"

#include <BinaryData.h>

#include <algorithm>
#include <vector>

namespace kivane
{
const juce::String AboutPanel::description =
    "A pan knob that sounds as good on headphones as on speakers. It pans the highs more than the lows, by level, by "
    "a fraction of a millisecond of delay, or both, so a hard-panned part never sits inside one ear.";
const juce::String AboutPanel::credits = "Geist, SIL Open Font License. JUCE, CLAP.";

namespace
{
    // Layout sizes in pixels; the button row holds the manual button, then the web button, from
    // the left margin.
    constexpr int margin = 24, buttonHeight = 30, buttonWidth = 124, buttonGap = 8, closeSize = 28;
    // Write buffer of the manual's output stream, in bytes.
    constexpr int manualBufferSize = 8192;
} // namespace

AboutPanel::AboutPanel() :
    manualButton ("User manual"),
    webButton (webLabel()),
    closeButton ("Close", makeIconPath ({ "M18 6 6 18", "m6 6 12 12" })),
    mark (makeMarkDrawable()),
    fonts (sharedFonts())
{
    setSize (panelWidth, panelHeight);

    setButtonKind (manualButton, "primary");
    setButtonKind (webButton, "secondary");
    manualButton.setTooltip ("User manual\nEvery control, and how the methods differ, in your browser.");

    // Both actions are static and use nothing of the panel; only Close reaches the panel, and it
    // does nothing until the opener sets onClose.
    manualButton.onClick = [] { openUserManual(); };
    webButton.onClick = [] { openWebPage(); };
    closeButton.onClick = [this]
    {
        if (onClose)
            onClose();
    };

    addAndMakeVisible (manualButton);
    addAndMakeVisible (webButton);
    addAndMakeVisible (closeButton);
}

AboutPanel::~AboutPanel() = default;

juce::String AboutPanel::webAddress() { return KIVANE_MAKER_URL; }

juce::String AboutPanel::webLabel()
{
    // Keeps everything after the first "://" and trims trailing slashes; an address without "://"
    // gives an empty label.
    return webAddress().fromFirstOccurrenceOf ("://", false, false).trimCharactersAtEnd ("/");
}

juce::String AboutPanel::versionLine()
{
    return juce::String ("Version ") + JucePlugin_VersionString + juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "))
           + JucePlugin_Manufacturer;
}

juce::File AboutPanel::manualFolder()
{
    const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});

    // A relative path, or one that is not an existing folder, falls back to the temporary folder.
    if (runtime.isNotEmpty() && juce::File::isAbsolutePath (runtime) && juce::File (runtime).isDirectory())
        return juce::File (runtime);

    return juce::File::getSpecialLocation (juce::File::tempDirectory);
}

juce::File AboutPanel::manualFile()
{
    // The version in the name keeps each version's manual in its own file.
    return manualFolder().getChildFile (juce::String (JucePlugin_Name) + " User Manual " + JucePlugin_VersionString
                                        + ".html");
}

bool AboutPanel::writeUserManual()
{
    const auto target = manualFile();
    // Writing goes to a hidden file beside the target, which replaces the target only once it is
    // complete, so the target never holds a half-written manual; on an early return the target
    // keeps its old contents.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        // The stream has its own scope so that it is closed before the temporary file is moved
        // over the target.
        juce::FileOutputStream out (temporary.getFile(), manualBufferSize);

        if (!out.openedOk() || !out.write (BinaryData::manual_html, (size_t) BinaryData::manual_htmlSize))
            return false;

        out.flush();

        // flush and the status check catch a write that failed after the file opened.
        if (out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}

void AboutPanel::openUserManual()
{
    // Nothing is opened when the write failed.
    if (writeUserManual())
        openWithDefaultProgram (manualFile().getFullPathName());
}

void AboutPanel::openWebPage() { openWithDefaultProgram (webAddress()); }

void AboutPanel::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto rowWidth = juce::jmax (0, w - 2 * margin);
    const auto y = h - 70;

    closeButton.setBounds (w - 44, 16, closeSize, closeSize);
    // The manual button shrinks to the row when the panel is narrower than one button.
    manualButton.setBounds (margin, y, juce::jmin (buttonWidth, rowWidth), buttonHeight);

    const auto webX = margin + buttonWidth + buttonGap;
    // The web button takes what remains of the row, at most buttonWidth and never negative: at 440
    // px the row is 392 wide, webX is 156, 260 px remain, so it gets 124.
    webButton.setBounds (webX, y, juce::jlimit (0, buttonWidth, margin + rowWidth - webX), buttonHeight);
}

void AboutPanel::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    // One pixel smaller and shifted half a pixel, so the one-pixel border falls on pixel centres
    // inside the bounds.
    const auto card = getLocalBounds()
                          .toFloat()
                          .withSize (juce::jmax (0.0f, (float) w - 1.0f), juce::jmax (0.0f, (float) h - 1.0f))
                          .translated (0.5f, 0.5f);

    g.setColour (theme::popup);
    g.fillRoundedRectangle (card, 10.0f);
    g.setColour (theme::border);
    g.drawRoundedRectangle (card, 10.0f, 1.0f);

    // With no mark the logo is simply skipped.
    if (mark != nullptr)
        mark->drawWithin (g, { (float) margin, 22.0f, 40.0f, 40.0f }, juce::RectanglePlacement::centred, 1.0f);

    g.setColour (theme::text);
    g.setFont (fonts->makeFont (24.0f, 600));
    g.drawText (juce::String (JucePlugin_Name).toLowerCase(), 76, 22, w - 100, 40, juce::Justification::centredLeft,
                false);

    g.setColour (theme::textMuted);
    g.setFont (fonts->makeFont (12.0f, 400));
    g.drawText (versionLine(), margin, 74, w - 2 * margin, 18, juce::Justification::centredLeft, false);

    {
        juce::AttributedString text;
        text.append (description, fonts->makeFont (12.5f, 400), theme::textSecondary);
        text.setLineSpacing (3.0f);
        text.setJustification (juce::Justification::topLeft);
        text.setWordWrap (juce::AttributedString::byWord);

        juce::TextLayout layout;
        layout.createLayout (text, (float) (w - 2 * margin));

        // The clip keeps the description within the area from y 102 to 22 px above the bottom; the
        // saved state restores the clip afterwards.
        juce::Graphics::ScopedSaveState state (g);
        const auto area =
            juce::Rectangle<float> ((float) margin, 102.0f, (float) (w - 2 * margin), (float) juce::jmax (0, h - 124));
        g.reduceClipRegion (area.toNearestInt());
        layout.draw (g, area);
    }

    g.setColour (theme::textFaint);
    g.setFont (fonts->makeFont (11.0f, 400));
    // The last argument adds an ellipsis when the credits are wider than the row.
    g.drawText (credits, margin, h - 32, w - 2 * margin, 14, juce::Justification::centredLeft, true);
}
} // namespace kivane
