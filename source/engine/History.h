#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <map>
#include <vector>

namespace kivane
{
/** Undo and redo of parameter changes. Every completed gesture on a parameter other than
    "bypass" becomes one step with the normalised values of all parameters before and after;
    grouped changes (preset loads, Reset, Swap) are recorded as one step through record(). */
class History : public juce::AudioProcessorListener
{
public:
    using Snapshot = std::map<juce::String, float>;

    struct Step
    {
        juce::String label;
        Snapshot before;
        Snapshot after;
    };

    /** At most this many steps stay in the undo list. */
    static constexpr size_t maxSteps = 200;

    /** Parameter values within this distance of a step's value are left alone by undo and redo. */
    static constexpr float applyTolerance = 1.0e-6f;

    /** Longest label taken from a parameter's name. */
    static constexpr int maxLabelLength = 32;

    History (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& state);
    ~History() override;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override;

    void undo();
    void redo();
    void clear();

    /** Runs the action and records what it changed as one step. An empty action throws
        std::bad_function_call before anything changes. */
    void record (const juce::String& label, std::function<void()> action);

    /** The parameters' normalised values, by ID, without "bypass". */
    Snapshot snapshot() const;

    std::vector<Step> undoSteps;
    std::vector<Step> redoSteps;

private:
    juce::AudioProcessorParameter* parameterAt (int index) const;
    bool isBypass (int index) const;
    void commit (Step step);
    void applyValues (const Snapshot& values);

    juce::AudioProcessor& processor;
    juce::AudioProcessorValueTreeState* state;
    Snapshot pending;
    juce::String pendingLabel;
    int depth = 0;
    bool applying = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (History)
};
} // namespace kivane
