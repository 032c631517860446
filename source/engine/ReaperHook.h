#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kivane
{
class IReaperHostApplication;

/** Keeps REAPER's host interface when the VST3 host context offers it; every other host (and the
    CLAP module, which never calls it) leaves the hook empty. */
struct ReaperHook : public juce::VST3ClientExtensions
{
    ReaperHook() = default;
    ~ReaperHook() override;

    /** Releases the interface kept so far, then keeps REAPER's interface when the host context
        answers its id. */
    void setIHostApplication (Steinberg::FUnknown* host) override;

    /** The address of the project that REAPER says this instance belongs to; null outside REAPER
        or when REAPER gives none. */
    void* currentProject() const;

    /** Whether REAPER's interface is held. */
    bool hasHost() const noexcept { return reaper != nullptr; }

private:
    IReaperHostApplication* reaper = nullptr; // counted: one reference is ours

    JUCE_DECLARE_NON_COPYABLE (ReaperHook)
};
} // namespace kivane
