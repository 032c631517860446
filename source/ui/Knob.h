#pragma once

#include "ui/ParamControl.h"

namespace kivane
{
/** The small rotary knob of the crossover frequency and of the maximum delay: a 270 degree arc open
    at the bottom, a cap and a pointer. Dragging up raises the value (240 px span the range). */
class Knob : public ParamControl
{
public:
    /** Pixels of vertical drag that span the whole range. */
    static constexpr float dragSpan = 240.0f;

    /** One wheel step, as a fraction of the range. */
    static constexpr float wheelStep = 1.0f / 60.0f;

    explicit Knob (juce::RangedAudioParameter& parameter);
    ~Knob() override;

    /** Set by the editor's timer from the engine state; chooses the colour of the value arc. */
    bool lit = true;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

private:
    float dragStartValue = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};

/** The cap shared by the knobs: a shaded disc with a drop shadow, an outline and an inner highlight. */
void drawKnobCap (juce::Graphics& g, juce::Point<float> centre, float radius, bool hot);

/** The point at an angle (radians, clockwise from 12 o'clock) and a distance from a centre. */
juce::Point<float> pointAtAngle (juce::Point<float> centre, float radius, float angle) noexcept;

/** Strokes an arc from one angle to another (clockwise from 12 o'clock) with curved joints and
    rounded ends. */
void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float fromAngle, float toAngle,
                float thickness);

/** Strokes a radial line from one distance to another at an angle, with rounded ends. */
void strokeRadial (juce::Graphics& g, juce::Point<float> centre, float angle, float fromRadius, float toRadius,
                   float thickness);
} // namespace kivane
