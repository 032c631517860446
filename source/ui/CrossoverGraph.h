#pragma once

#include "ui/EngineSettings.h"
#include "ui/ParamControl.h"

#include <functional>

namespace kivane
{
/** The two bands of the crossover as magnitude curves over a logarithmic axis from 20 Hz to 20 kHz,
    with a dotted marker at the crossover frequency. Pressing or dragging anywhere sets the frequency
    from the horizontal position. While the crossover plays no part in the sound the graph shows flat
    lines and says so. */
class CrossoverGraph : public ParamControl
{
public:
    /** Left and right margin of the plot, its top, and the room kept below it for the labels. */
    static constexpr float plotInsetX = 8.0f;
    static constexpr float plotTop = 6.0f;
    static constexpr float labelRoom = 11.0f;

    /** The axis spans 20 Hz to 1000 times that. */
    static constexpr float lowestHz = 20.0f;
    static constexpr float axisRatio = 1000.0f;

    /** xoverParameter ("xover") is read only, and may be null. */
    CrossoverGraph (juce::RangedAudioParameter& frequencyParameter, juce::RangedAudioParameter* xoverParameter);
    ~CrossoverGraph() override;

    /** The edited instance's engine values. */
    std::function<EngineSettings()> getSettings;

    /** Whether the crossover shapes the sound: X-Over on, or the delay on a single band. */
    static bool isActive (const EngineSettings& settings) noexcept;

    /** The active test of this graph: from the settings when set, else from the X-Over parameter. */
    bool isActive() const;

    /** The plot area for the current size. */
    juce::Rectangle<float> plotArea() const noexcept;

    /** The frequency at a horizontal position, and the position of a frequency. */
    float frequencyAt (float x) const noexcept;
    float positionOf (float hertz) const noexcept;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    juce::String getTooltip() override;

private:
    void setFromPosition (float x);

    juce::RangedAudioParameter* xoverParam;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CrossoverGraph)
};
} // namespace kivane
