#pragma once

#include "engine/KivaneProcessor.h"

#include <gtest/gtest.h>

#include <vector>

namespace kivane::test
{
/** Records the gesture notifications a host would receive from a processor. */
struct GestureLog : juce::AudioProcessorListener
{
    struct Event
    {
        bool begin;
        juce::String id;
    };

    explicit GestureLog (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~GestureLog() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ true, idOf (index) });
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ false, idOf (index) });
    }

    int begins (const juce::String& id) const
    {
        int n = 0;
        for (const auto& e : events)
            n += (e.begin && e.id == id) ? 1 : 0;
        return n;
    }

    int ends (const juce::String& id) const
    {
        int n = 0;
        for (const auto& e : events)
            n += (!e.begin && e.id == id) ? 1 : 0;
        return n;
    }

    /** The sequence as text, for example "+pan -pan": + a begin, - an end. */
    juce::String sequence() const
    {
        juce::StringArray parts;
        for (const auto& e : events)
            parts.add ((e.begin ? "+" : "-") + e.id);
        return parts.joinIntoString (" ");
    }

    void clear() { events.clear(); }

    std::vector<Event> events;

private:
    juce::String idOf (int index) const
    {
        if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]))
            return p->getParameterID();
        return "?";
    }

    juce::AudioProcessor& processor;
};

/** A real processor with its parameters, a log of the gestures its host would see, and its undo
    history. */
struct ControlFixture : ::testing::Test
{
    KivaneProcessor processor;
    GestureLog gestures{ processor };

    juce::RangedAudioParameter& parameter (const char* id) { return *processor.parameters.getParameter (id); }

    juce::AudioParameterChoice& choice (const char* id)
    {
        return *dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter (id));
    }

    /** The parameter's real value. */
    float real (const char* id)
    {
        auto& p = parameter (id);
        return p.convertFrom0to1 (p.getValue());
    }

    /** Sets a real value as the host does, outside any gesture (no undo step). */
    void setReal (const char* id, float value)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    size_t undoSteps() const { return processor.history.undoSteps.size(); }
};
} // namespace kivane::test
