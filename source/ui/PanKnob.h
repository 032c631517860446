#pragma once

#include "ui/ParamControl.h"

namespace kivane
{
/** The large pan knob. Its cap and arc edit "pan"; the ring around the cap carries the lows' own pan
    ("lowsPan"). A press within a few pixels of the ring takes the lows for the whole press. */
class PanKnob : public ParamControl
{
public:
    /** Pixels of drag (right or up) that span the whole range. */
    static constexpr float dragSpan = 300.0f;

    /** Distance of the ring from the knob's edge, and how near to it a press must be to take it. */
    static constexpr float ringInset = 31.0f;
    static constexpr float ringReach = 7.0f;

    PanKnob (juce::RangedAudioParameter& panParameter, juce::RangedAudioParameter& lowsParameter);
    ~PanKnob() override;

    /** Whether X-Over is on; written by the editor's timer. Chooses the lows' colours and the ring's
        tooltip. */
    bool xoverOn = false;

    /** Called when the user starts changing the lows on the ring. */
    std::function<void()> onLowsEdit;

    /** Whether a position (in the knob's coordinates) is on the lows' ring. */
    bool isOnRing (juce::Point<float> position) const noexcept;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

    juce::String getTooltip() override;

    /** One wheel step from a real pan value: a hundredth of the half range in the step's direction,
        landing on a whole hundredth, within -1..1. */
    static float wheelStepFrom (float realValue, bool up) noexcept;

private:
    void callOnLowsEdit();

    juce::RangedAudioParameter& lowsParam;
    GestureAttachment lowsAttachment;
    float dragStartValue = 0.0f;
    bool draggingRing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanKnob)
};
} // namespace kivane
