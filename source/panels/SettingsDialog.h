#pragma once

#include "SettingsPage.h"
#include "ui/Buttons.h"
#include "ui/KivaneFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace kivane
{
class Updater;

/** The pages of the settings dialog, in the order of its navigation column. */
enum class SettingsPage
{
    Updates,
    Privacy
};

namespace settings
{
    /** A button of the dialog's navigation column: an icon and the page's name. Its toggle state
        marks the page shown. */
    class NavButton : public juce::Button
    {
    public:
        NavButton (int pageIndex, const juce::String& label, juce::Path icon);
        ~NavButton() override;

        const int pageIndex;
        /** Marks a ready update. */
        bool showDot = false;

    protected:
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        juce::Path icon;
        std::shared_ptr<KivaneFonts> fonts;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NavButton)
    };
} // namespace settings

/** The settings dialog: a card over the whole editor content with a navigation column, a scrolling
    page and a close button. Closed by its close button, Escape, or a click beside the card, each of
    which calls onClose. */
class SettingsDialog : public juce::Component
{
public:
    /** The card is this much smaller than the content in each direction, up to the largest size. */
    static constexpr int cardMargin = 48;
    static constexpr int maxContentWidth = 1028, maxContentHeight = 768;
    static constexpr int headerHeight = 52, navWidth = 220, scrollBarThickness = 8;

    SettingsDialog (Updater& updater, SettingsPage page);
    ~SettingsDialog() override;

    /** Set by the editor content; called to close the dialog. */
    std::function<void()> onClose;

    /** Shows the page: a fresh page object each time. */
    void showPage (SettingsPage page);
    /** Sizes the current page in the viewport and refreshes the Updates button's dot. */
    void layoutPage();

    SettingsPage getPage() const noexcept { return page; }
    settings::Page* getCurrentPage() const noexcept { return currentPage.get(); }
    settings::NavButton& getNavButton (SettingsPage p) const { return *navButtons[(size_t) p]; }
    IconButton& getCloseButton() noexcept { return closeButton; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::Rectangle<int> getCardBounds() const noexcept { return cardRect; }

    void mouseDown (const juce::MouseEvent&) override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

private:
    Updater& updater;
    SettingsPage page;
    std::shared_ptr<KivaneFonts> fonts;
    IconButton closeButton;
    std::vector<std::unique_ptr<settings::NavButton>> navButtons;
    juce::Viewport viewport;
    std::unique_ptr<settings::Page> currentPage;
    juce::Rectangle<int> cardRect, headerRect, navRect, pageRect;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsDialog)
};
} // namespace kivane
