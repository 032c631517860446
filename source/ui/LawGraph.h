#pragma once

#include "engine/PanLaw.h"
#include "ui/EngineSettings.h"
#include "ui/KivaneFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kivane
{
/** The level of each output channel against the pan for the current pan law, with the current pan
    (and the lows' own pan) marked. It draws the very gains the engine applies (panGains). */
class LawGraph : public juce::Component, public juce::SettableTooltipClient
{
public:
    LawGraph();
    ~LawGraph() override;

    /** The edited instance's engine values, asked for at every paint; when empty only the box is
        drawn. */
    std::function<EngineSettings()> getSettings;

    /** The gains the graph plots at a pan: the engine's own, or (1, 1) when the method is Delay. */
    static PanGains gainsAt (float pan, const EngineSettings& settings) noexcept;

    /** The height fraction of a gain: 0 at +6 dB (the top), 0.2 at 0 dB, 1 at -24 dB and below. */
    static float heightFraction (float gain) noexcept;

    void paint (juce::Graphics&) override;

private:
    std::shared_ptr<KivaneFonts> fonts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LawGraph)
};
} // namespace kivane
