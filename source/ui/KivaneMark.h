#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kivane
{
/** The product's mark, made from its embedded SVG so that every stroke ends in a round cap at any
    size.

    The framework's SVG parser ends each arc with a short line to the arc's exact end point; where
    the arc's own end lies a rounding error away, that line points in an arbitrary direction and
    the stroke's end cap follows it. Such lines are dropped here. */
std::unique_ptr<juce::Drawable> makeMarkDrawable();

/** The maker's logo, from its embedded SVG. */
std::unique_ptr<juce::Drawable> makeLogoDrawable();

/** A path without the line segments, shorter than tolerance, that follow a curve. */
juce::Path withoutStubsAfterCurves (const juce::Path& path, float tolerance);
} // namespace kivane
