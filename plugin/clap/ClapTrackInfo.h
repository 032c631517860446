#pragma once

#include "ClapAbi.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace kivane::clap
{
/** The host's track-info, under its released id or, from a host that still uses it, the draft's;
    null when the host has none. */
const clap_host_track_info* findHostTrackInfo (const clap_host& host);

/** Asks the host about its track and hands the answer to the processor as JUCE's wrappers do:
    the name only when the host flags one and it is well-formed UTF-8 (an unknown name is empty),
    the colour only when the host flags one (an unknown colour is transparent black). A host that
    doesn't answer changes nothing. Main thread. */
void readHostTrackInfo (const clap_host& host, const clap_host_track_info& trackInfo, juce::AudioProcessor& processor);
} // namespace kivane::clap
