#pragma once

#include "ClapAbi.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace kivane::clap
{
/** How the processor's parameters look to a CLAP host.

    Ids: each parameter's CLAP id is the hash of its parameter ID text (juce::String::hashCode,
    lower 31 bits), the same number the VST3 module gives it, so it never depends on the order of
    the layout. For Kivane's eleven parameters, in layout order:

        pan        0x0001ac6d      xoverHz    0x298b2ae4
        lowsPan    0x16f8b0d1      maxDelay   0x17f14af9
        method     0x3f6d2fb2      delayBand  0x3dfe3c41
        mode       0x00333e3a      mono       0x00335513
        law        0x0001a466      bypass     0x2a7bad6a
        xover      0x06c3d9ac

    Values: a stepped parameter (a choice or a switch) takes the index of its step, 0 to
    steps - 1; any other parameter takes its normalised value, 0 to 1, as in the VST3 module, so
    that a host's automation moves the same way as the editor's control. */
class ClapParameterMap
{
public:
    struct Entry
    {
        juce::AudioProcessorParameter* parameter = nullptr;
        clap_id id = clapInvalidId;
        int index = 0;
        bool stepped = false;
        double maxValue = 1.0;
    };

    explicit ClapParameterMap (juce::AudioProcessor& processor);

    uint32_t size() const noexcept { return static_cast<uint32_t> (entries.size()); }
    const Entry* byIndex (uint32_t index) const noexcept;
    const Entry* byId (clap_id id) const noexcept;

    /** The host's cookie for a parameter is its entry. */
    const Entry* byCookieOrId (void* cookie, clap_id id) const noexcept;

    bool fillInfo (uint32_t index, clap_param_info& info) const;

    static clap_id stableIdFor (const juce::AudioProcessorParameter& parameter, int index);
    static double toClapValue (const Entry& entry, float normalised) noexcept;
    static float toNormalised (const Entry& entry, double clapValue) noexcept;

private:
    juce::AudioProcessor& processor;
    std::vector<Entry> entries;
    std::vector<const Entry*> sortedById;
};
} // namespace kivane::clap
