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

        pan        0x0001b09d      xoverHz    0x1004277e
        lowsPan    0x154d587e      maxDelay   0x16cfe27f
        method     0x3fc5d0e1      delayBand  0x6401ba58
        mode       0x003339a3      mono       0x00333ae3
        law        0x0001a1a2      bypass     0x2e186ce8
        xover      0x06cf414c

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
