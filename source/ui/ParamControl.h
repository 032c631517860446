#pragma once

#include "ui/KivaneFonts.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kivane
{
/** A parameter attachment that keeps count of the gestures it has begun and not yet ended. A
    control destroyed inside its gesture (the host closes the editor mid-drag, the content is
    rebuilt) ends it as it goes, so the host, the undo history and linked instances never stay
    inside a gesture; an end with no gesture open (a release the framework delivers without its
    press) sends nothing. */
class GestureAttachment : public juce::ParameterAttachment
{
public:
    using juce::ParameterAttachment::ParameterAttachment;
    ~GestureAttachment() override;

    void beginGesture();
    void endGesture();

private:
    int openGestures = 0;

    JUCE_DECLARE_NON_COPYABLE (GestureAttachment)
};

/** The base of every control bound to a parameter.

    It binds the parameter through a parameter attachment, repaints whenever the parameter changes
    (user, host, automation, undo or a linked instance), and gives its subclasses the one gesture
    model the host, the undo history and the link propagation rely on: a press begins a gesture,
    dragging sets values inside it, the release ends it, and a wheel step, a reset or a typed value
    is sent as one complete gesture.

    Values pass as real (unnormalised) values. A set that would not change the parameter's
    normalised value (within float tolerance) sends nothing, so a complete gesture that changes
    nothing opens no gesture and leaves no undo step. */
class ParamControl : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit ParamControl (juce::RangedAudioParameter& parameter);
    ~ParamControl() override;

    /** Called when the user starts changing the value. */
    std::function<void()> onEdit;

    juce::RangedAudioParameter& getParameter() const noexcept { return param; }

    /** The gesture operations on one parameter through its attachment. */
    static void setAsPartOfGesture (juce::ParameterAttachment& attachment, juce::RangedAudioParameter& parameter,
                                    float realValue);
    static void setAsCompleteGesture (juce::ParameterAttachment& attachment, juce::RangedAudioParameter& parameter,
                                      float realValue);

    /** True when the real value, snapped and normalised, is within float tolerance of the
        parameter's current normalised value. */
    static bool wouldLeaveUnchanged (const juce::RangedAudioParameter& parameter, float realValue);

    /** A normalised value clamped to 0..1 and converted to the parameter's real value. */
    static float realFromNormalised (const juce::RangedAudioParameter& parameter, float normalised);

protected:
    /** Called (on the message thread) whenever the parameter changes; repaints. */
    virtual void valueChanged();

    void beginGesture() { attachment.beginGesture(); }
    void setValueAsPartOfGesture (float realValue) { setAsPartOfGesture (attachment, param, realValue); }
    void endGesture() { attachment.endGesture(); }
    void setValueAsCompleteGesture (float realValue) { setAsCompleteGesture (attachment, param, realValue); }

    /** Calls onEdit when it is set. */
    void callOnEdit();

    float getNormalisedValue() const { return param.getValue(); }
    float getRealValue() const { return param.convertFrom0to1 (param.getValue()); }

    /** The default value, real. */
    float getDefaultRealValue() const { return param.convertFrom0to1 (param.getDefaultValue()); }

    juce::RangedAudioParameter& param;
    std::shared_ptr<KivaneFonts> fonts;
    GestureAttachment attachment;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamControl)
};

/** The multiplier of a drag's distance: a tenth while Shift is held. */
float dragScale (const juce::MouseEvent& e) noexcept;
} // namespace kivane
