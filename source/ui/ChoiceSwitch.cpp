/*
 * A segmented switch for a choice parameter: the area inside a margin is split into equal-width
 * segments, one per option, and segmentBounds is the one geometry that hit testing, painting and
 * tooltips all share, so they always agree. The selection is read back from the parameter by
 * rounding its real value, and a mouse release over another segment calls callOnEdit, then writes
 * the new index as one complete gesture through ParamControl. Mouse moves only repaint, so the
 * hover highlight follows the pointer.
 */
#include "ui/ChoiceSwitch.h"

#include "ui/Theme.h"

#include <cmath>

namespace kivane
{
ChoiceSwitch::ChoiceSwitch (juce::AudioParameterChoice& parameter, std::vector<juce::Colour> colours,
                            std::vector<juce::String> tooltips, bool isCompact) :
    ParamControl (parameter),
    options (parameter.choices),
    optionColours (std::move (colours)),
    optionTooltips (std::move (tooltips)),
    compact (isCompact)
{
}

ChoiceSwitch::~ChoiceSwitch() = default;

juce::Rectangle<float> ChoiceSwitch::segmentBounds (int index) const noexcept
{
    const auto p = margin();
    // Clamped at zero so a component smaller than twice the margin gives empty segments rather
    // than negative sizes.
    const auto areaWidth = std::max (static_cast<float> (getWidth()) - 2.0f * p, 0.0f);
    const auto areaHeight = std::max (static_cast<float> (getHeight()) - 2.0f * p, 0.0f);
    // The max with 1 avoids dividing by zero when there are no options. Example: width 306, not
    // compact (margin 3), three options: the area is 300, each segment is 100 wide, and segment 1
    // starts at x = 103.
    const auto segmentWidth = areaWidth / static_cast<float> (std::max (options.size(), 1));
    return { p + static_cast<float> (index) * segmentWidth, p, segmentWidth, areaHeight };
}

int ChoiceSwitch::segmentAt (juce::Point<int> position) const noexcept
{
    const auto x = static_cast<float> (position.x), y = static_cast<float> (position.y);

    for (int i = 0; i < options.size(); ++i)
    {
        const auto s = segmentBounds (i);

        // The right and bottom edges are excluded, so a point on the edge shared by two segments
        // belongs to the right-hand one; the margin matches no segment.
        if (x >= s.getX() && x < s.getRight() && y >= s.getY() && y < s.getBottom())
            return i;
    }

    return -1;
}

int ChoiceSwitch::selectedIndex() const noexcept { return juce::roundToInt (getRealValue()); }

void ChoiceSwitch::mouseMove (const juce::MouseEvent&) { repaint(); }

void ChoiceSwitch::mouseUp (const juce::MouseEvent& e)
{
    const auto segment = segmentAt (e.getPosition());

    // A release on the margin, outside the switch, or over the option already selected changes
    // nothing and sends no edit notification.
    if (segment < 0 || segment == selectedIndex())
        return;

    callOnEdit();
    setValueAsCompleteGesture (static_cast<float> (segment));
}

juce::String ChoiceSwitch::getTooltip()
{
    if (optionTooltips.empty())
        return {};

    auto index = 0;

    if (isMouseOver())
    {
        // getTooltip gets no mouse event, so the pointer's screen position is turned into local
        // coordinates here.
        const auto screen = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
        const auto segment = segmentAt (getLocalPoint (nullptr, screen.roundToInt()));

        // Element 0 is the general tooltip and element i + 1 belongs to option i. A segment
        // without its own entry falls back to the general one: with three options and three
        // tooltips, segment 2 would need element 3, so it gets element 0.
        if (segment >= 0 && static_cast<size_t> (segment) + 1 < optionTooltips.size())
            index = segment + 1;
    }

    return optionTooltips[static_cast<size_t> (index)];
}

void ChoiceSwitch::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    // Inset by half a pixel so the 1 px outline falls on pixel centres.
    const juce::Rectangle<float> area{ 0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f) };
    const auto radius = cornerRadius();

    g.setColour (theme::well);
    g.fillRoundedRectangle (area, radius);
    g.setColour (theme::border);
    g.drawRoundedRectangle (area, radius, 1.0f);

    // With no options, only the empty well and its outline are drawn.
    if (options.isEmpty())
        return;

    const auto selected = selectedIndex();
    // -1 when the mouse is elsewhere, so no segment is treated as hovered.
    const auto hovered = isMouseOver() ? segmentAt (getMouseXYRelative()) : -1;
    const auto dot = compact ? 5.0f : 6.0f;
    const auto textHeight = compact ? 11.5f : 12.5f;

    for (int i = 0; i < options.size(); ++i)
    {
        const auto segment = segmentBounds (i);
        const auto isSelected = i == selected;
        const auto isHovered = i == hovered;

        if (isSelected || isHovered)
        {
            g.setColour (isSelected ? theme::pressed : theme::hover.withAlpha (static_cast<juce::uint8> (0x99)));
            // The inner fill is rounded 2 px less than the outer well, so it follows the well's
            // curve.
            g.fillRoundedRectangle (segment, radius - 2.0f);
        }

        const auto font = fonts->makeFont (textHeight, isSelected ? 600 : 500);
        // The dot, a 6 px gap and the name form one group centred in the segment. Example: text 40
        // wide with a 6 px dot gives a group 52 wide that starts 26 px left of the segment's
        // centre.
        const auto groupWidth = textWidth (font, options[i]) + dot + 6.0f;
        const auto groupX = segment.getCentreX() - groupWidth / 2.0f;
        const auto dotBounds = juce::Rectangle<float> (groupX, segment.getCentreY() - dot / 2.0f, dot, dot);

        // Options beyond the colour list fall back to the accent colour.
        const auto colour =
            static_cast<size_t> (i) < optionColours.size() ? optionColours[static_cast<size_t> (i)] : theme::accent;

        // Only the selected option, and only while lit, gets its colour and a halo 5 px wider than
        // the dot; every other dot is drawn faint.
        if (isSelected && lit)
        {
            g.setColour (colour.withAlpha (static_cast<juce::uint8> (0x40)));
            g.fillEllipse (juce::Rectangle<float> (dot + 5.0f, dot + 5.0f).withCentre (dotBounds.getCentre()));
            g.setColour (colour);
        }
        else
        {
            g.setColour (theme::textFaint);
        }

        g.fillEllipse (dotBounds);

        // The gap is 6 px unless the group is narrower than the dot plus 6 px.
        const auto gap = std::min (6.0f, std::max (groupWidth - dot, 0.0f));
        const auto textX = groupX + dot + gap;
        const auto textBox = juce::Rectangle<float> (textX, segment.getY(),
                                                     std::max (groupX + groupWidth - textX, 0.0f), segment.getHeight());

        // Text colour: selected options are bright only while lit; a hovered option is brightened;
        // the rest are muted.
        g.setColour (isSelected  ? (lit ? theme::text : theme::textSecondary)
                     : isHovered ? theme::textBright
                                 : theme::textMuted);
        g.setFont (font);
        g.drawText (options[i], textBox, juce::Justification::centredLeft, false);
    }
}
} // namespace kivane
