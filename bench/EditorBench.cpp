// The editor's cost on the message thread: one full paint of the content at 1x and 2x, and one
// timer tick while nothing changes.

#include "editor/KivaneEditor.h"
#include "engine/KivaneProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace
{
/** An instance with its editor open, as a host keeps it while the window shows. */
struct OpenEditor
{
    OpenEditor()
    {
        // The editor asks the update feed whether a check is due: here it asks a closed port.
        ::setenv ("KIVANE_UPDATE_FEED", "http://127.0.0.1:1/", 0);
        editor.reset (dynamic_cast<kivane::KivaneEditor*> (processor.createEditorIfNeeded()));
    }

    ~OpenEditor()
    {
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    kivane::KivaneProcessor processor;
    std::unique_ptr<kivane::KivaneEditor> editor;
};

void contentPaint (benchmark::State& state)
{
    const auto scale = static_cast<float> (state.range (0));
    OpenEditor open;
    auto& content = *open.editor->content;
    juce::Image image (juce::Image::ARGB, juce::roundToInt (content.getWidth() * scale),
                       juce::roundToInt (content.getHeight() * scale), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        content.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
}

void idleTick (benchmark::State& state)
{
    OpenEditor open;
    auto& content = *open.editor->content;
    content.timerCallback();

    for (auto _ : state)
        content.timerCallback();
}
} // namespace

BENCHMARK (contentPaint)->Name ("editor/paint")->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (idleTick)->Name ("editor/idle_tick")->Unit (benchmark::kMicrosecond);
