#pragma once

#include "ui/KivaneFonts.h"
#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace kivane
{
/** The height of a wrapped text laid out at the width (at least 1) in the font, colour and line
    spacing, rounded up. Drawing such a text lays it out the same way at the width of its area. */
int measureTextHeight (const juce::String& text, const juce::Font& font, juce::Colour colour, int width,
                       float lineSpacing);

/** A wrapped text laid out at the width (at least 1) as measureTextHeight lays it out, to be
    measured and drawn more than once. */
juce::TextLayout layOutWrappedText (const juce::String& text, const juce::Font& font, juce::Colour colour, int width,
                                    float lineSpacing);

/** Draws a wrapped text laid out as measureTextHeight measures it, from the area's top left. */
void drawWrappedText (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour,
                      juce::Rectangle<float> area, float lineSpacing);
} // namespace kivane

namespace kivane::settings
{
/** One 44 px row of a settings page: a title at the left, and at the right a value, a hint, a
    custom painter or controls. */
struct Row
{
    struct Control
    {
        juce::Component* component = nullptr;
        int width = 0;
    };

    static constexpr int height = 44;

    juce::String title;
    /** Body of the row's two-part tooltip; a row with one shows a "?" mark after its title. */
    juce::String tooltip;
    /** A short muted text at the right, just left of the row's controls. */
    juce::String hint;
    juce::String value;
    juce::Colour valueColour = theme::text;
    /** Draws the value area instead of the value. */
    std::function<void (juce::Graphics&, juce::Rectangle<int>)> painter;
    /** Page components placed at the row's right, from left to right. */
    std::vector<Control> controls;
    /** Set by the layout: the row's area, and the title's (the tooltip's hover area). */
    juce::Rectangle<int> bounds, textBounds;
};

struct Section
{
    juce::String title;
    std::vector<Row> rows;
    /** Set by the layout. */
    juce::Rectangle<int> titleBounds, cardBounds;
};

/** A settings page: a title and sections of rows, laid out at the page's width, painted, with the
    page's controls placed in their rows and a tooltip for the row title under the mouse. */
class Page : public juce::Component, public juce::TooltipClient
{
public:
    /** The widest column the controls of a row stand in, right-aligned. */
    static constexpr int controlColumnWidth = 280;
    /** The height the layout works in. */
    static constexpr int layoutHeight = 100000;

    Page();
    ~Page() override;

    /** Set by the dialog: called when the page's height may have changed. */
    std::function<void()> onChange;

    juce::String title;
    std::vector<Section> sections;
    /** The page's own child components that rows may place. */
    std::vector<juce::Component*> pageControls;
    std::shared_ptr<KivaneFonts> fonts;
    juce::Rectangle<int> titleBounds;
    /** The controls that the last layout placed. */
    std::vector<juce::Component*> placed;

    /** Lays the page out at the width and returns its full height. */
    int contentHeight (int width);

    void paint (juce::Graphics&) override;
    /** Refills the sections. */
    virtual void rebuild() = 0;
    /** Places content in the area below the sections and returns its height. */
    virtual int extraContentHeight (juce::Rectangle<int> area);
    juce::String getTooltip() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Page)
};
} // namespace kivane::settings
