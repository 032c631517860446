#include "EngineSettings.h"

#include "engine/KivaneProcessor.h"

#include <cmath>
#include <limits>

namespace kivane
{
namespace
{
    /** The nearest whole number (halves away from zero), clamped to 0..highest; a value that is not
        a number gives the fallback, as the engine reads it. */
    int nearestIndex (float value, int fallback, int highest) noexcept
    {
        if (std::isnan (value))
            return fallback;

        return static_cast<int> (std::lround (juce::jlimit (0.0f, static_cast<float> (highest), value)));
    }

    bool isOn (float value) noexcept { return value > 0.5f; }

    /** The parameter's own real value. A float parameter keeps the value it was given (its default,
        exactly, until something sets it), which the round trip through its normalised form would
        not: the crossover's default reads 1500 here, not 1500.0002. */
    float realValueOf (const juce::RangedAudioParameter* parameter) noexcept
    {
        if (parameter == nullptr)
            return std::numeric_limits<float>::quiet_NaN();

        if (auto* f = dynamic_cast<const juce::AudioParameterFloat*> (parameter))
            return f->get();

        if (auto* c = dynamic_cast<const juce::AudioParameterChoice*> (parameter))
            return static_cast<float> (c->getIndex());

        if (auto* b = dynamic_cast<const juce::AudioParameterBool*> (parameter))
            return b->get() ? 1.0f : 0.0f;

        return parameter->convertFrom0to1 (parameter->getValue());
    }
} // namespace

EngineSettings EngineSettings::fromValues (const std::array<float, paramIDs::count>& v) noexcept
{
    const EngineSettings defaults;
    EngineSettings s;
    s.pan = v[0];
    s.lowsPan = v[1];
    s.method = nearestIndex (v[2], defaults.method, 2);
    s.mode = nearestIndex (v[3], defaults.mode, 1) > 0 ? 1 : 0;
    s.law = nearestIndex (v[4], defaults.law, 3);
    s.xover = isOn (v[5]);
    s.xoverHz = v[6];
    s.maxDelay = v[7];
    s.delayBand = nearestIndex (v[8], defaults.delayBand, 2);
    s.mono = isOn (v[9]);
    s.bypass = isOn (v[10]);
    return s;
}

EngineSettings EngineSettings::of (const KivaneProcessor& instance) noexcept
{
    std::array<float, paramIDs::count> values{};

    for (size_t i = 0; i < values.size(); ++i)
        values[i] = realValueOf (instance.parameters.getParameter (paramIDs::all[i]));

    return fromValues (values);
}

bool EngineSettings::operator== (const EngineSettings& o) const noexcept
{
    return pan == o.pan && lowsPan == o.lowsPan && method == o.method && mode == o.mode && law == o.law
           && xover == o.xover && xoverHz == o.xoverHz && maxDelay == o.maxDelay && delayBand == o.delayBand
           && mono == o.mono && bypass == o.bypass;
}
} // namespace kivane
