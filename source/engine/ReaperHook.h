#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kivane
{
/** Receives the VST3 host's application interface. Under REAPER it will give the project. */
struct ReaperHook : public juce::VST3ClientExtensions
{
    ReaperHook() = default;
    ~ReaperHook() override = default;

    void setIHostApplication (Steinberg::FUnknown* host) override;
};
} // namespace kivane
