// The kept drop shadows draw what the framework's own drop shadow draws.

#include "ui/ShadowCache.h"

#include <gtest/gtest.h>

using namespace kivane;

// The knob's ellipse sits at fractional offsets, so the shadow is checked off the pixel grid as
// well as on it; the tray is a small rounded rectangle with no offset.
TEST (ShadowCache, DrawsTheFrameworksShadowAgainAndAgain)
{
    juce::Path knob;
    knob.addEllipse (40.3f, 37.9f, 90.0f, 90.0f);
    juce::Path tray;
    tray.addRoundedRectangle (1.0f, 1.5f, 36.0f, 27.0f, 7.0f);

    for (const auto& [shadow, path] :
         { std::pair{ juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x8c), 11, { 0, 4 }), knob },
           std::pair{ juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x40), 2, {}), tray } })
    {
        // The reference comes from the framework's DropShadow, drawn once into a cleared 200 by
        // 200 image.
        juce::Image expected (juce::Image::ARGB, 200, 200, true);
        {
            juce::Graphics g (expected);
            shadow.drawForPath (g, path);
        }

        for (int round = 0; round < 3; ++round) // drawn afresh, then from what was kept
        {
            juce::Image drawn (juce::Image::ARGB, 200, 200, true);
            {
                juce::Graphics g (drawn);
                drawShadowForPath (g, shadow, path);
            }

            // Counts the pixels whose alpha differs from the reference by more than 1; colour is
            // not compared, since both shadows are black.
            int differing = 0;

            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 200; ++x)
                    differing +=
                        std::abs (drawn.getPixelAt (x, y).getAlpha() - expected.getPixelAt (x, y).getAlpha()) > 1;

            EXPECT_EQ (differing, 0) << "round " << round;
        }
    }
}
