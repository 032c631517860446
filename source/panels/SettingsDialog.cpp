/*
 * Builds the settings dialog: a dimmed overlay the size of its parent, with a centred card holding
 * a navigation column and a viewport that shows one page at a time. Clicking a NavButton calls
 * showPage, which replaces the page object and toggles the buttons. layoutPage sizes the page and
 * re-reads the updater's state for the dot on the Updates button. resized derives the card,
 * header, navigation and page rectangles, and parentHierarchyChanged keeps the dialog the size of
 * its parent. Escape, the close button and a click beside the card all go through onClose.
 */
#include "SettingsDialog.h"

#include "PrivacyPage.h"
#include "Updater.h"
#include "UpdatesPage.h"
#include "ui/IconPath.h"
#include "ui/Theme.h"

namespace kivane
{
namespace settings
{
    NavButton::NavButton (int index, const juce::String& label, juce::Path iconPath) :
        juce::Button (label), pageIndex (index), icon (std::move (iconPath)), fonts (sharedFonts())
    {
    }

    NavButton::~NavButton() = default;

    void NavButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
    {
        const auto w = getWidth(), h = getHeight();
        const auto selected = getToggleState();

        if (selected || shouldDrawButtonAsHighlighted)
        {
            g.setColour (selected ? theme::pressed : theme::hover);
            g.fillRoundedRectangle (0.0f, 0.0f, static_cast<float> (w), static_cast<float> (h), 9.0f);
        }

        // The icon slot is 15 pixels wide, or whatever is left after 10-pixel margins on both
        // sides; a 30-wide button gives s = 10.
        const auto s = juce::jmin (15, juce::jmax (w - 20, 0));

        if (!icon.isEmpty() && s > 0)
        {
            const auto box = juce::Rectangle<float> (15.0f, 15.0f)
                                 .withCentre ({ 10.0f + static_cast<float> (s) / 2.0f, static_cast<float> (h) / 2.0f });
            auto path = icon;
            path.applyTransform (path.getTransformToScaleToFit (box, true));
            g.setColour (selected ? theme::accent : theme::icon);
            g.strokePath (path,
                          juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }

        // The text starts after the icon and a gap of up to 10 pixels, and tw is the width left;
        // at navWidth 220, x0 is 35 and tw is 175.
        const auto x0 = 10 + s + juce::jmin (10, w - 20 - s);
        const auto tw = (w - 20 - s) - juce::jmin (10, w - 20 - s);
        g.setColour (selected || shouldDrawButtonAsHighlighted ? theme::text : theme::textSecondary);
        g.setFont (fonts->makeFont (13.0f, 400));
        g.drawText (getName(), x0, 0, tw, h, juce::Justification::centredLeft, false);

        if (showDot)
        {
            g.setColour (theme::accent);
            g.fillEllipse (static_cast<float> (x0 + tw - 7), static_cast<float> (h) / 2.0f - 3.5f, 7.0f, 7.0f);
        }
    }
} // namespace settings

//==============================================================================
SettingsDialog::SettingsDialog (Updater& u, SettingsPage initialPage) :
    updater (u),
    page (initialPage),
    fonts (sharedFonts()),
    closeButton ("Close settings", makeIconPath ({ "M18 6 6 18", "m6 6 12 12" }))
{
    setWantsKeyboardFocus (true);

    closeButton.setTooltip ("Close\nCloses Settings (Esc).");
    closeButton.onClick = [this]
    {
        if (onClose)
            onClose();
    };
    addAndMakeVisible (closeButton);

    navButtons.push_back (std::make_unique<settings::NavButton> (
        static_cast<int> (SettingsPage::Updates), "Updates",
        makeIconPath ({ "M3 12a9 9 0 0 1 9-9 9.75 9.75 0 0 1 6.74 2.74L21 8", "M21 3v5h-5",
                        "M21 12a9 9 0 0 1-9 9 9.75 9.75 0 0 1-6.74-2.74L3 16", "M8 16H3v5" })));
    navButtons.push_back (std::make_unique<settings::NavButton> (
        static_cast<int> (SettingsPage::Privacy), "Privacy",
        makeIconPath ({ "M20 13c0 5-3.5 7.5-7.66 8.95a1 1 0 0 1-.67-.01C7.5 20.5 4 18 4 13V6a1 1 0 0 1 1-1c2 0 "
                        "4.5-1.2 6.24-2.72a1.17 1.17 0 0 1 1.52 0C14.51 3.81 17 5 19 5a1 1 0 0 1 1 1z",
                        "m9 12 2 2 4-4" })));

    for (auto& button : navButtons)
    {
        const auto target = static_cast<SettingsPage> (button->pageIndex);
        button->onClick = [this, target] { showPage (target); };
        addAndMakeVisible (*button);
    }

    // front() is the Updates button, because it is pushed first; the dot shows only while the
    // updater is Ready.
    navButtons.front()->showDot = updater.getState() == Updater::State::Ready;

    viewport.setScrollBarsShown (true, false, true, false);
    viewport.setScrollBarThickness (scrollBarThickness);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, theme::borderHover);
    addAndMakeVisible (viewport);
}

SettingsDialog::~SettingsDialog()
{
    // The page is detached before it is destroyed, so the viewport never keeps a pointer to a
    // deleted component.
    viewport.setViewedComponent (nullptr, false);
    currentPage.reset();
}

void SettingsDialog::showPage (SettingsPage p)
{
    page = p;

    for (auto& button : navButtons)
        button->setToggleState (button->pageIndex == static_cast<int> (p), juce::dontSendNotification);

    // The old page is detached before reassigning currentPage destroys it.
    viewport.setViewedComponent (nullptr, false);

    std::unique_ptr<settings::Page> next;

    if (p == SettingsPage::Privacy)
        next = std::make_unique<settings::PrivacyPage>();
    else
        next = std::make_unique<settings::UpdatesPage> (updater);

    currentPage = std::move (next);
    currentPage->onChange = [this] { layoutPage(); };
    viewport.setViewedComponent (currentPage.get(), false);

    layoutPage();
    repaint();
}

void SettingsDialog::layoutPage()
{
    // Nothing is done until resized gives the viewport a width; resized then calls this function
    // again.
    if (currentPage == nullptr || viewport.getWidth() <= 0)
        return;

    // Indexing by the enum works because the constructor pushes the buttons in enum order.
    auto& updatesButton = *navButtons[static_cast<size_t> (SettingsPage::Updates)];
    updatesButton.showDot = updater.getState() == Updater::State::Ready;
    updatesButton.repaint();

    auto w = viewport.getWidth();
    auto h = currentPage->contentHeight (w);

    // When the page is taller than the viewport, the scrollbar takes width, so the height is
    // measured again at the narrower width; a 600-wide viewport is measured again at 592. The page
    // is never shorter than the viewport.
    if (h > viewport.getHeight())
    {
        w -= scrollBarThickness;
        h = juce::jmax (viewport.getHeight(), currentPage->contentHeight (w));
    }

    currentPage->setSize (w, juce::jmax (viewport.getHeight(), h));
    currentPage->repaint();
}

void SettingsDialog::resized()
{
    const auto W = getWidth(), H = getHeight();
    // The content size is capped at 1028 by 768, then reduced by 48 in each direction; a 900 by
    // 600 editor gets a centred 852 by 552 card.
    const auto cardW = juce::jmin (W, maxContentWidth) - cardMargin;
    const auto cardH = juce::jmin (H, maxContentHeight) - cardMargin;
    cardRect = { (W - cardW) / 2, (H - cardH) / 2, cardW, cardH };

    const auto hh = juce::jmin (cardH, headerHeight);
    headerRect = { cardRect.getX(), cardRect.getY(), cardW, hh };
    closeButton.setBounds (cardRect.getX() + cardW - 42, cardRect.getY() + hh / 2 - 16, 32, 32);

    // For a 900-wide editor, iw is 832, so the navigation column is 220 wide and the page 602 wide
    // after the 10-pixel gap.
    const auto iw = juce::jmax (juce::jmin (W, maxContentWidth) - 60, 8) - 8;
    const auto bh = juce::jmax (cardH - hh, 8) - 8;
    const auto nw = juce::jmin (iw, navWidth);
    const auto gap = juce::jmin (10, iw - nw);
    navRect = { cardRect.getX() + 12, cardRect.getY() + hh, nw, bh };
    pageRect = { cardRect.getX() + 12 + nw + gap, cardRect.getY() + hh, iw - nw - gap, bh };

    auto y = navRect.getY() + 2;
    // Buttons are 34 tall with a 1-pixel gap, shrinking to whatever height is left, so on a very
    // short card they never run past it.
    auto left = juce::jmax (cardH - hh, 10) - 10;

    for (auto& button : navButtons)
    {
        const auto bhButton = juce::jmin (34, left);
        button->setBounds (navRect.getX(), y, nw, bhButton);
        y += bhButton;
        left -= bhButton;
        const auto skip = juce::jmin (1, left);
        y += skip;
        left -= skip;
    }

    viewport.setBounds (pageRect.getX(), pageRect.getY() + 6, juce::jmax (pageRect.getWidth(), 0),
                        juce::jmax (bh - 12, 0));
    layoutPage();
}

void SettingsDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (static_cast<juce::uint8> (0x73)));

    const auto card = cardRect.toFloat();
    g.setColour (theme::popup.darker (0.12f));
    g.fillRoundedRectangle (card, 16.0f);
    g.setColour (theme::border);
    g.drawRoundedRectangle (card.reduced (0.5f), 16.0f, 1.0f);

    g.setColour (theme::text);
    g.setFont (fonts->makeFont (15.0f, 600));
    g.drawText ("Settings", headerRect.getX() + 20, headerRect.getY(), headerRect.getWidth() - 20,
                headerRect.getHeight(), juce::Justification::centredLeft, false);

    g.setColour (theme::card);
    g.fillRoundedRectangle (pageRect.toFloat(), 12.0f);
}

void SettingsDialog::mouseDown (const juce::MouseEvent& e)
{
    // Only a click on the dialog itself, outside the card, closes it.
    if (e.eventComponent == this && !cardRect.contains (e.getPosition()) && onClose)
        onClose();
}

bool SettingsDialog::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    // Only a plain Escape closes the dialog; with Shift, Ctrl or Alt held, the key is passed on.
    // Escape is consumed even when onClose is unset.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && !mods.isShiftDown() && !mods.isCtrlDown() && !mods.isAltDown())
    {
        if (onClose)
            onClose();

        return true;
    }

    return false;
}

void SettingsDialog::parentHierarchyChanged()
{
    // Each time the dialog gets a parent, it is sized to fill that parent from its origin, so the
    // overlay covers all of it.
    if (auto* parent = getParentComponent())
        setBounds (0, 0, parent->getWidth(), parent->getHeight());
}
} // namespace kivane
