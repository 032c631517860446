/*
 * Gesture bookkeeping shared by every parameter control. GestureAttachment counts the gestures it
 * has begun, so ends never outnumber begins, and its destructor closes any left open. The static
 * helpers drop any set that would leave the parameter's normalised value where it is.
 */
#include "ui/ParamControl.h"

#include <cmath>
#include <limits>

namespace kivane
{
namespace
{
    /** Fine-drag factor while Shift is held. */
    constexpr float fineDragScale = 0.1f;

    bool approximatelyEqual (float a, float b) noexcept
    {
        const auto difference = std::abs (a - b);
        // Uses an absolute tolerance near zero and a relative one elsewhere; for 0.5 the allowed
        // difference is about 0.5 × 1.19e-7 ≈ 6e-8.
        return difference <= std::numeric_limits<float>::min()
               || difference <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
    }
} // namespace

GestureAttachment::~GestureAttachment()
{
    // Each open begin gets its end, so the host sees balanced pairs.
    while (openGestures > 0)
        endGesture();
}

void GestureAttachment::beginGesture()
{
    ++openGestures;
    juce::ParameterAttachment::beginGesture();
}

void GestureAttachment::endGesture()
{
    if (openGestures == 0)
        return;

    --openGestures;
    juce::ParameterAttachment::endGesture();
}

ParamControl::ParamControl (juce::RangedAudioParameter& parameter) :
    param (parameter),
    fonts (sharedFonts()),
    attachment (
        parameter, [this] (float) { valueChanged(); }, nullptr)
{
    // Calls valueChanged once with the current value, so the first paint is up to date.
    attachment.sendInitialUpdate();
    setRepaintsOnMouseActivity (true);
}

ParamControl::~ParamControl() = default;

void ParamControl::valueChanged() { repaint(); }

void ParamControl::callOnEdit()
{
    if (onEdit)
        onEdit();
}

bool ParamControl::wouldLeaveUnchanged (const juce::RangedAudioParameter& parameter, float realValue)
{
    // Compared in the normalised domain, the form the parameter stores.
    return approximatelyEqual (parameter.convertTo0to1 (realValue), parameter.getValue());
}

float ParamControl::realFromNormalised (const juce::RangedAudioParameter& parameter, float normalised)
{
    // Clamping first lets drag arithmetic overshoot 0..1 without leaving the range.
    return parameter.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised));
}

void ParamControl::setAsPartOfGesture (juce::ParameterAttachment& attachment, juce::RangedAudioParameter& parameter,
                                       float realValue)
{
    if (!wouldLeaveUnchanged (parameter, realValue))
        attachment.setValueAsPartOfGesture (realValue);
}

void ParamControl::setAsCompleteGesture (juce::ParameterAttachment& attachment, juce::RangedAudioParameter& parameter,
                                         float realValue)
{
    if (!wouldLeaveUnchanged (parameter, realValue))
        attachment.setValueAsCompleteGesture (realValue);
}

float dragScale (const juce::MouseEvent& e) noexcept { return e.mods.isShiftDown() ? fineDragScale : 1.0f; }
} // namespace kivane
