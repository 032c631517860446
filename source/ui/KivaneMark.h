#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kivane
{
/** The product's mark, made from its embedded SVG so that every stroke ends in a round cap at any
    size.

    The framework draws an arc as short lines and ends it with whatever piece is left; its SVG
    parser then adds another line to the arc's written end point. Where those last pieces are a
    rounding error long, they point in an arbitrary direction and the stroke's end cap follows them,
    leaving a slanted or pointed end. Such lines are dropped here. */
std::unique_ptr<juce::Drawable> makeMarkDrawable();

/** The maker's logo, from its embedded SVG. */
std::unique_ptr<juce::Drawable> makeLogoDrawable();

/** A path without its line segments shorter than tolerance (a sub-path keeps at least one). */
juce::Path withoutStubs (const juce::Path& path, float tolerance);
} // namespace kivane
