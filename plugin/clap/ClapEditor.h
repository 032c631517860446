#pragma once

#include "ClapAbi.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace kivane::clap
{
/** The processor's editor embedded in a CLAP host's X11 window. Lives on the main thread, from
    the host's gui create to its gui destroy. */
class ClapEditor : private juce::ComponentListener
{
public:
    /** Creates the processor's editor; isValid() tells whether there is one. */
    ClapEditor (juce::AudioProcessor& processor, const clap_host& host);
    ~ClapEditor() override;

    bool isValid() const noexcept { return editor != nullptr; }

    bool setParent (unsigned long x11Window);
    bool getSize (uint32_t& width, uint32_t& height) const;
    bool canResize() const;
    bool getResizeHints (clap_gui_resize_hints& hints) const;
    bool adjustSize (uint32_t& width, uint32_t& height) const;
    bool setSize (uint32_t width, uint32_t height);
    bool show();
    bool hide();

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    /** Physical pixels per editor pixel. */
    double scale() const;
    juce::Rectangle<int> constrained (juce::Rectangle<int> logicalBounds) const;

    juce::AudioProcessor& processor;
    const clap_host& host;
    const clap_host_gui* hostGui = nullptr;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool resizingForHost = false;
};
} // namespace kivane::clap
