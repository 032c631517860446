/*
 * Loads the three embedded typefaces once per process on demand, hands them out behind a shared
 * pointer, and maps numeric weights onto them.
 */
#include "ui/KivaneFonts.h"

#include <BinaryData.h>

namespace kivane
{
const juce::Typeface::Ptr& KivaneFonts::faceFor (int weight) const
{
    // Weights below 500, zero and negatives included, get regular; 550 gets medium and 700
    // semibold.
    if (weight < 500)
        return regular;

    if (weight < 600)
        return medium;

    return semibold;
}

juce::Font KivaneFonts::makeFont (float height, int weight) const
{
    return juce::Font (faceFor (weight)).withHeight (height);
}

std::shared_ptr<KivaneFonts> sharedFonts()
{
    static juce::SpinLock lock;
    static std::weak_ptr<KivaneFonts> current;

    const juce::SpinLock::ScopedLockType held (lock);

    // A weak pointer lets the fonts die with their last holder and be remade later; the lock keeps
    // two first calls from loading two sets.
    if (auto live = current.lock())
        return live;

    auto face = [] (const char* data, int size)
    { return juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size)); };

    auto fonts = std::make_shared<KivaneFonts>();
    fonts->regular = face (BinaryData::Geist400_ttf, BinaryData::Geist400_ttfSize);
    fonts->medium = face (BinaryData::Geist500_ttf, BinaryData::Geist500_ttfSize);
    fonts->semibold = face (BinaryData::Geist600_ttf, BinaryData::Geist600_ttfSize);

    current = fonts;
    return fonts;
}

float textWidth (const juce::Font& font, const juce::String& text) { return font.getStringWidthFloat (text); }
} // namespace kivane
