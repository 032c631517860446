#pragma once

#include "ClapAbi.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace kivane::clap
{
/** The host's track-info, under its released id or, from a host that still uses it, the draft's;
    null when the host has none. */
const clap_host_track_info* findHostTrackInfo (const clap_host& host);

/** What the host reports of its track, as JUCE hands it to a processor: the name only when the
    host flags one and it is well-formed UTF-8 (an unknown name is empty), the colour only when
    the host flags one (an unknown colour is transparent black). */
juce::AudioProcessor::TrackProperties toTrackProperties (const clap_track_info& info);

/** Asks the host about its track and hands the answer to the processor. A host that cannot
    answer changes nothing. Main thread. */
void readHostTrackInfo (const clap_host& host, const clap_host_track_info& trackInfo, juce::AudioProcessor& processor);
} // namespace kivane::clap
