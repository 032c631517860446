#pragma once

#include <juce_graphics/juce_graphics.h>

// The palette and the fixed geometry that every part of the interface draws with. The values are
// declared once here and shared by every source that draws.
namespace kivane::theme
{
// Surfaces
inline const juce::Colour window{ 0xff0d0e10 };
inline const juce::Colour surface{ 0xff111316 };
inline const juce::Colour well{ 0xff0f1113 };
inline const juce::Colour card{ 0xff15171a };
inline const juce::Colour popup{ 0xff1c1f23 };
inline const juce::Colour hover{ 0xff23262b };
inline const juce::Colour pressed{ 0xff2a2e34 };
inline const juce::Colour divider{ 0xff1e2125 };
inline const juce::Colour border{ 0xff272a30 };
inline const juce::Colour borderHover{ 0xff363a42 };

// Text and icons
inline const juce::Colour text{ 0xffe8eae6 };
inline const juce::Colour textSecondary{ 0xffa1a7b3 };
inline const juce::Colour icon{ 0xff848b98 };
inline const juce::Colour textMuted{ 0xff727987 };
inline const juce::Colour textFaint{ 0xff5d6370 };
inline const juce::Colour textDisabled{ 0xff4a505b };
inline const juce::Colour textBright{ 0xffc9ced6 };
inline const juce::Colour modified{ 0xffffd08a };

// Accent; onAccent is drawn on it and shares the window's value
inline const juce::Colour onAccent{ 0xff0d0e10 };
inline const juce::Colour accent{ 0xff58d896 };
inline const juce::Colour accentHover{ 0xff7be3ad };
inline const juce::Colour accentDim{ 0xff15291f };

// Graphs and meter
inline const juce::Colour blue{ 0xff5c97e0 };
inline const juce::Colour yellow{ 0xfffcd14e };
inline const juce::Colour lows{ 0xffa9aeb5 };
inline const juce::Colour meterLow{ 0xff4dc68b };
inline const juce::Colour meterMid{ 0xfff9ae41 };
inline const juce::Colour meterHigh{ 0xffe2786c };

// States; error shares the meter top's value
inline const juce::Colour ok{ 0xff6cc48a };
inline const juce::Colour okFill{ 0xff12291f };
inline const juce::Colour warn{ 0xffd9a95e };
inline const juce::Colour warnFill{ 0xff2b2317 };
inline const juce::Colour error{ 0xffe2786c };

// Tooltips
inline const juce::Colour tooltipFill{ 0xff262a33 };
inline const juce::Colour tooltipBorder{ 0xff343a45 };
inline const juce::Colour tooltipTitle{ 0xffeef0f4 };
inline const juce::Colour tooltipBody{ 0xffc5cad3 };

// The four sections of the editor body, in editor coordinates.
inline const juce::Rectangle<int> volumeSection{ 24, 74, 300, 318 };
inline const juce::Rectangle<int> delaySection{ 24, 408, 300, 200 };
inline const juce::Rectangle<int> panSection{ 340, 74, 584, 534 };
inline const juce::Rectangle<int> meterSection{ 940, 74, 96, 534 };

// "…" (U+2026), for labels that lead to more.
inline const juce::String ellipsis{ juce::String::charToString (static_cast<juce::juce_wchar> (0x2026)) };
} // namespace kivane::theme
