#pragma once

#include "engine/PanLaw.h"
#include "ui/EngineSettings.h"
#include "ui/KivaneFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kivane
{
/** How far each channel is delayed, per band, on a scale of 0 to 2 ms. It shows the very delays the
    engine applies (delayPair). */
class DelayGraph : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** What the graph shows for one set of engine values. */
    struct Bands
    {
        DelayPair lows, highs; // milliseconds, left and right
        bool combined = false; // the bands are shown as one
        bool showLowsMarker = false;
        bool showHighsMarker = false;
    };

    DelayGraph();
    ~DelayGraph() override;

    /** The edited instance's engine values, asked for at every paint; when empty only the box is
        drawn. */
    std::function<EngineSettings()> getSettings;

    static Bands bandsFor (const EngineSettings& settings) noexcept;

    void paint (juce::Graphics&) override;

private:
    std::shared_ptr<KivaneFonts> fonts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayGraph)
};
} // namespace kivane
