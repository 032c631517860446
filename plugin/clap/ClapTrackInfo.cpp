/*
 * Finds the host's track-info extension and turns its answer into JUCE track properties for the
 * processor. findHostTrackInfo tries the released id, then the draft's, and keeps the first one
 * with a non-null get; readHostTrackInfo calls it and passes the converted result to
 * updateTrackProperties.
 */
#include "ClapTrackInfo.h"

#include "engine/Utf8.h"

#include <algorithm>
#include <iterator>

namespace kivane::clap
{
namespace
{
    juce::AudioProcessor::TrackProperties toTrackProperties (const clap_track_info& info)
    {
        juce::AudioProcessor::TrackProperties properties;

        if ((info.flags & CLAP_TRACK_INFO_HAS_TRACK_NAME) != 0)
        {
            // A host may fill the whole field without a terminator.
            const auto* end = std::find (std::begin (info.name), std::end (info.name), '\0');
            // The count up to the first terminator; with no terminator, find returns std::end, so
            // the length is the whole array.
            const auto length = static_cast<size_t> (end - info.name);

            // A name that is not valid UTF-8 is left empty.
            if (isValidUtf8 (info.name, length))
                properties.name = juce::String::fromUTF8 (info.name, static_cast<int> (length));
        }

        if ((info.flags & CLAP_TRACK_INFO_HAS_TRACK_COLOR) != 0)
            properties.colour = juce::Colour (info.color.red, info.color.green, info.color.blue, info.color.alpha);

        return properties;
    }
} // namespace

const clap_host_track_info* findHostTrackInfo (const clap_host& host)
{
    if (host.get_extension == nullptr)
        return nullptr;

    // The released id is tried first, so a host that offers both is always used through the
    // released one.
    for (const auto* id : { clapExtTrackInfo, clapExtTrackInfoDraft })
    {
        const auto* trackInfo = static_cast<const clap_host_track_info*> (host.get_extension (&host, id));

        if (trackInfo != nullptr && trackInfo->get != nullptr)
            return trackInfo;
    }

    return nullptr;
}

void readHostTrackInfo (const clap_host& host, const clap_host_track_info& trackInfo, juce::AudioProcessor& processor)
{
    clap_track_info info{};

    if (trackInfo.get != nullptr && trackInfo.get (&host, &info))
        processor.updateTrackProperties (toTrackProperties (info));
}
} // namespace kivane::clap
