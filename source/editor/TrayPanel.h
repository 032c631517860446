#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kivane
{
class KivaneProcessor;

/** The strip under the editor content that lists every instance of the project. */
class TrayPanel : public juce::Component
{
public:
    explicit TrayPanel (KivaneProcessor& processor);
    ~TrayPanel() override;

    void paint (juce::Graphics&) override;

    std::function<void (KivaneProcessor&)> onOpen;
    std::function<KivaneProcessor*()> getEditing;
    std::function<void()> onLayoutChange;
    juce::LookAndFeel* menuLookAndFeel = nullptr;

    KivaneProcessor& processor;
    bool compact = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrayPanel)
};
} // namespace kivane
