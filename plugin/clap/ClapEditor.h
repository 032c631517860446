#pragma once

#include "ClapAbi.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <utility>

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

    /** The size in host pixels that an editor with these size rules takes for a size a host asks
        for, at this many host pixels per editor pixel. It depends on the asked size alone, is
        whole editor pixels, and is its own answer: set as it is, the editor takes it exactly. */
    static std::pair<uint32_t, uint32_t> sizeFor (const juce::ComponentBoundsConstrainer& rules, uint32_t width,
                                                  uint32_t height, double scale);

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    /** Physical pixels per editor pixel. */
    double scale() const;
    /** The editor size, in editor pixels, that the rules give for an asked one. */
    static juce::Rectangle<int> constrained (const juce::ComponentBoundsConstrainer& rules,
                                             juce::Rectangle<int> logicalBounds);

    juce::AudioProcessor& processor;
    const clap_host& host;
    const clap_host_gui* hostGui = nullptr;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool resizingForHost = false;
};
} // namespace kivane::clap
