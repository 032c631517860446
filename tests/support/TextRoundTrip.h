#pragma once

// Every text a parameter shows must read back to a value that shows the same text: a host that
// shows a value, lets the user confirm it and reads it back must not move the value to another
// text. These helpers walk a parameter's values the way a host meets them, through any road
// from a value to a text and back (the processor's parameters, the VST3 edit controller, the
// CLAP params extension). Plain C++ only, so that a test that loads a module without JUCE can
// use them too.

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace kivane::testing
{
/** One parameter as a host sees it: its value (from 0 to maxValue) to text, and text to value. */
struct TextRoad
{
    std::function<std::string (double)> toText;
    std::function<double (const std::string&)> toValue;
    double maxValue = 1.0;
};

/** The texts at which a parameter's text changes its form (side, unit, number of decimals) or
    meets an end of its range, and every text of a choice or a switch. */
struct BoundaryTexts
{
    const char* id;
    const char* name;
    std::vector<const char*> texts;
};

inline const std::vector<BoundaryTexts>& boundaryTexts()
{
    static const std::vector<BoundaryTexts> table{
        { "pan", "Pan", { "L 100%", "L 99%", "L 1%", "C", "R 1%", "R 50%", "R 99%", "R 100%" } },
        { "lowsPan", "Lows Pan", { "L 100%", "L 1%", "C", "R 1%", "R 100%" } },
        { "method", "Method", { "Volume", "Both", "Delay" } },
        { "mode", "Mode", { "Pan", "Balance" } },
        { "law", "Pan Law", { "Linear", "3 dB", "4.5 dB", "6 dB" } },
        { "xover", "X-Over", { "Off", "On" } },
        { "xoverHz",
          "Crossover",
          { "20 Hz", "21 Hz", "99 Hz", "100 Hz", "999 Hz", "1.00 kHz", "1.01 kHz", "1.50 kHz", "9.99 kHz", "10.0 kHz",
            "10.1 kHz", "19.9 kHz", "20.0 kHz" } },
        { "maxDelay", "Max Delay", { "0.00 ms", "0.01 ms", "0.99 ms", "1.00 ms", "1.99 ms", "2.00 ms" } },
        { "delayBand", "Delay Band", { "Lows", "Both", "Highs" } },
        { "mono", "Mono", { "Off", "On" } },
        { "bypass", "Bypass", { "Off", "On" } },
    };
    return table;
}

/** The values a text's own value neighbours: the nearest floats on either side (hosts hand
    values over as floats or doubles) and a few small steps, kept within the range. */
inline std::vector<double> valuesAround (double centre, double maxValue)
{
    std::vector<double> values;
    auto below = static_cast<float> (centre), above = static_cast<float> (centre);
    values.push_back (centre);

    for (int i = 0; i < 64; ++i)
    {
        below = std::nextafter (below, -std::numeric_limits<float>::infinity());
        above = std::nextafter (above, std::numeric_limits<float>::infinity());
        values.push_back (below);
        values.push_back (above);
    }

    for (const auto step : { 1.0e-6, 1.0e-5, 1.0e-4, 1.0e-3 })
    {
        values.push_back (centre - step * maxValue);
        values.push_back (centre + step * maxValue);
    }

    values.erase (
        std::remove_if (values.begin(), values.end(), [maxValue] (double v) { return v < 0.0 || v > maxValue; }),
        values.end());
    return values;
}

/** n + 1 values spread evenly over the whole range, ends included. */
inline std::vector<double> sweep (double maxValue, int n)
{
    std::vector<double> values;

    for (int i = 0; i <= n; ++i)
        values.push_back (maxValue * static_cast<double> (i) / static_cast<double> (n));

    return values;
}

/** Takes each value to a text, the text back to a value and that to a text again; describes
    every value whose two texts differ (an empty text when all read back as themselves). */
inline std::string textsThatMove (const TextRoad& road, const std::vector<double>& values)
{
    std::ostringstream report;
    report.precision (std::numeric_limits<double>::max_digits10);
    int count = 0;

    for (const auto value : values)
    {
        const auto text = road.toText (value);
        const auto readBack = road.toValue (text);
        const auto again = road.toText (readBack);

        if (again != text && ++count <= 8)
            report << value << " shows \"" << text << "\", reads back as " << readBack << ", which shows \"" << again
                   << "\"\n";
    }

    if (count > 8)
        report << "... and " << count - 8 << " more\n";

    return report.str();
}

/** Checks a whole parameter: each boundary text reads back as itself, the values around it show
    texts that read back as themselves, and so does a sweep over the range. Describes every
    failure; an empty text when there is none. */
inline std::string checkParameter (const TextRoad& road, const BoundaryTexts& boundaries, int sweepSteps)
{
    std::string report;

    for (const auto* text : boundaries.texts)
    {
        const auto value = road.toValue (text);
        const auto shown = road.toText (value);

        if (shown != text)
            report += std::string ("\"") + text + "\" reads back as a value that shows \"" + shown + "\"\n";

        report += textsThatMove (road, valuesAround (value, road.maxValue));
    }

    return report + textsThatMove (road, sweep (road.maxValue, sweepSteps));
}
} // namespace kivane::testing
