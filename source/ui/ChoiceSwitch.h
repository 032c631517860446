#pragma once

#include "ui/ParamControl.h"

#include <vector>

namespace kivane
{
/** A segmented switch for a choice parameter: one segment per option, each with a coloured dot and
    the option's name. Releasing the mouse over a segment selects that option as one complete
    gesture. Each segment has its own tooltip; the rest of the switch has a general one. */
class ChoiceSwitch : public ParamControl
{
public:
    /** optionTooltips: first the general tooltip, then one per option in option order. */
    ChoiceSwitch (juce::AudioParameterChoice& parameter, std::vector<juce::Colour> optionColours,
                  std::vector<juce::String> optionTooltips, bool compact);
    ~ChoiceSwitch() override;

    /** False shows the selected option without its colour. */
    bool lit = true;

    /** The segment under a position, or -1 on the margin or outside. */
    int segmentAt (juce::Point<int> position) const noexcept;

    /** The selected option: the parameter's real value to the nearest whole number. */
    int selectedIndex() const noexcept;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    juce::String getTooltip() override;

private:
    float margin() const noexcept { return compact ? 2.0f : 3.0f; }
    float cornerRadius() const noexcept { return compact ? 8.0f : 10.0f; }
    juce::Rectangle<float> segmentBounds (int index) const noexcept;

    juce::StringArray options;
    std::vector<juce::Colour> optionColours;
    std::vector<juce::String> optionTooltips;
    const bool compact;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChoiceSwitch)
};
} // namespace kivane
