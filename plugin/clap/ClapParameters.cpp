/*
 * Maps the processor's parameters to CLAP ids, info records and values. The constructor builds one
 * entry per parameter in processor order. It then builds a second list of pointers into those
 * entries, sorted by id, so a lookup by index is direct and a lookup by id is a binary search. A
 * host cookie is a pointer to an entry and is checked against the entry array before it is used.
 * Values convert between JUCE's normalised float and CLAP's double, which is a step index for
 * stepped parameters.
 */
#include "ClapParameters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kivane::clap
{
namespace
{
    void copyText (char* destination, size_t capacity, const juce::String& text)
    {
        // With zero capacity there is no room even for the terminator, so the destination is left
        // untouched.
        if (capacity == 0)
            return;

        const auto utf8 = text.toRawUTF8();
        // At most capacity - 1 bytes are copied, so the terminator always fits; a long name may be
        // cut in the middle of a UTF-8 sequence.
        const auto length = std::min (std::strlen (utf8), capacity - 1);
        std::memcpy (destination, utf8, length);
        destination[length] = 0;
    }
} // namespace

ClapParameterMap::ClapParameterMap (juce::AudioProcessor& processorToMap) : processor (processorToMap)
{
    const auto& parameters = processor.getParameters();
    entries.reserve (static_cast<size_t> (parameters.size()));

    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* parameter = parameters[i];
        Entry entry;
        entry.parameter = parameter;
        entry.index = i;
        entry.id = stableIdFor (*parameter, i);
        entry.stepped = parameter->isDiscrete() || parameter->isBoolean();
        // A stepped parameter's CLAP range is 0 to steps - 1, with a floor of 1. A 2-step switch
        // gives 1 and a 5-way choice gives 4. A parameter reporting one step or fewer still gets
        // 1, so the range is never empty.
        entry.maxValue = entry.stepped ? static_cast<double> (std::max (1, parameter->getNumSteps() - 1)) : 1.0;
        entries.push_back (entry);
    }

    // The pointers are taken only after every entry is pushed, and entries is never changed
    // afterwards, so they stay valid for the map's lifetime.
    for (const auto& entry : entries)
        sortedById.push_back (&entry);

    std::sort (sortedById.begin(), sortedById.end(), [] (auto* a, auto* b) { return a->id < b->id; });

    // Two parameter IDs whose hashes collide would make one of them unreachable.
    jassert (std::adjacent_find (sortedById.begin(), sortedById.end(), [] (auto* a, auto* b) { return a->id == b->id; })
             == sortedById.end());
}

const ClapParameterMap::Entry* ClapParameterMap::byIndex (uint32_t index) const noexcept
{
    return index < entries.size() ? &entries[index] : nullptr;
}

const ClapParameterMap::Entry* ClapParameterMap::byId (clap_id id) const noexcept
{
    // lower_bound relies on sortedById being in id order, which the constructor's sort provides.
    const auto found = std::lower_bound (sortedById.begin(), sortedById.end(), id,
                                         [] (const Entry* entry, clap_id wanted) { return entry->id < wanted; });
    return found != sortedById.end() && (*found)->id == id ? *found : nullptr;
}

const ClapParameterMap::Entry* ClapParameterMap::byCookieOrId (void* cookie, clap_id id) const noexcept
{
    if (cookie != nullptr)
    {
        const auto* entry = static_cast<const Entry*> (cookie);

        // A cookie is used only if it points inside this map's entry array and its entry carries
        // the same id; anything else falls back to the id lookup.
        if (entry >= entries.data() && entry < entries.data() + entries.size() && entry->id == id)
            return entry;
    }

    return byId (id);
}

bool ClapParameterMap::fillInfo (uint32_t index, clap_param_info& info) const
{
    const auto* entry = byIndex (index);

    if (entry == nullptr)
        return false;

    const auto& parameter = *entry->parameter;
    // Zeroing first leaves flags, module and any field not set below at zero.
    info = {};
    info.id = entry->id;
    info.cookie = const_cast<Entry*> (entry);

    if (entry->stepped)
        info.flags |= CLAP_PARAM_IS_STEPPED;

    if (parameter.isAutomatable())
        info.flags |= CLAP_PARAM_IS_AUTOMATABLE;

    if (&parameter == processor.getBypassParameter())
        info.flags |= CLAP_PARAM_IS_BYPASS;

    copyText (info.name, sizeof (info.name), parameter.getName (static_cast<int> (sizeof (info.name)) - 1));
    info.module[0] = 0;
    info.min_value = 0.0;
    info.max_value = entry->maxValue;
    info.default_value = toClapValue (*entry, parameter.getDefaultValue());
    return true;
}

clap_id ClapParameterMap::stableIdFor (const juce::AudioProcessorParameter& parameter, int index)
{
    const auto* withId = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter);
    const auto text = withId != nullptr ? withId->getParameterID() : juce::String (index);
    // The mask clears the top bit, so ids fall in 0 to 0x7fffffff. A parameter without parameter
    // ID text hashes its index written as text.
    return static_cast<clap_id> (text.hashCode()) & 0x7fffffffu;
}

double ClapParameterMap::toClapValue (const Entry& entry, float normalised) noexcept
{
    const auto clamped = static_cast<double> (juce::jlimit (0.0f, 1.0f, normalised));
    // For a stepped entry with max 4, normalised 0.5 gives 2.0, and 0.6 gives 2.4, which rounds to
    // 2.0.
    return entry.stepped ? std::round (clamped * entry.maxValue) : clamped;
}

float ClapParameterMap::toNormalised (const Entry& entry, double clapValue) noexcept
{
    // A NaN from the host maps to the parameter's current value, so nothing moves.
    if (std::isnan (clapValue))
        return entry.parameter->getValue();

    // A stepped value that is not a whole number is converted as a cast: truncated (0.7 is 0).
    const auto clamped = juce::jlimit (0.0, entry.maxValue, clapValue);
    // For a stepped entry with max 4, a host value of 2.6 truncates to 2 and becomes 0.5; a value
    // of 9 clamps to 4 and becomes 1.0.
    return static_cast<float> (entry.stepped ? std::trunc (clamped) / entry.maxValue : clamped);
}
} // namespace kivane::clap
