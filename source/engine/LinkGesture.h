#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace kivane
{
class KivaneProcessor;

/** A gesture that a linked instance has opened on its peers. */
struct LinkGesture
{
    juce::String paramID;
    float lastValue = 0.0f;
    std::vector<juce::WeakReference<KivaneProcessor>> peers;
};
} // namespace kivane
