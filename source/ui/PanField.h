#pragma once

#include "ui/EngineSettings.h"
#include "ui/ParamControl.h"

#include <functional>

namespace kivane
{
/** The large picture of where the sound sits: a half disc standing on its flat side, the pan a dot
    on an arc from L over the top to R; with X-Over on, a grey dot nearer the centre shows the lows'
    own pan. Pressing anywhere but on the lows dot jumps the pan there; dragging moves whichever dot
    the press took. */
class PanField : public ParamControl
{
public:
    /** A press this near the lows dot's centre takes the lows. */
    static constexpr float lowsReach = 16.0f;

    /** The dots' distances from the centre, as fractions of the radius. */
    static constexpr float panDotRadius = 0.85f;
    static constexpr float lowsDotRadius = 0.43f;

    PanField (juce::RangedAudioParameter& panParameter, juce::RangedAudioParameter& lowsParameter);
    ~PanField() override;

    /** The edited instance's engine values; the field reads only the X-Over flag. */
    std::function<EngineSettings()> getSettings;

    /** The centre of the half disc and its radius, for the current size. */
    juce::Point<float> centre() const noexcept;
    float radius() const noexcept;

    /** The pan value (-1..1) that a pointer position points at, seen from the centre. */
    float valueAt (juce::Point<float> position) const noexcept;

    /** The point at a pan value and a distance from the centre. */
    juce::Point<float> pointFor (float value, float distance) const noexcept;

    /** Whether a position hits the lows dot (only while X-Over is on). */
    bool hitsLows (juce::Point<float> position) const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    juce::String getTooltip() override;

private:
    juce::RangedAudioParameter& lowsParam;
    GestureAttachment lowsAttachment;
    bool draggingLows = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanField)
};
} // namespace kivane
