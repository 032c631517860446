#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kivane
{
/** Dims the whole editor content and centres one panel in it. Escape (without Shift, Ctrl or Alt)
    and a click on the dimmed backdrop call onDismiss. */
class CentredOverlay : public juce::Component
{
public:
    /** The backdrop's alpha over black. */
    static constexpr juce::uint8 backdropAlpha = 0x66;

    CentredOverlay (std::unique_ptr<juce::Component> panel, int width);
    ~CentredOverlay() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    juce::Component* getPanel() const noexcept { return panel.get(); }

    std::function<void()> onDismiss;

private:
    std::unique_ptr<juce::Component> panel;
    int width;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CentredOverlay)
};
} // namespace kivane
