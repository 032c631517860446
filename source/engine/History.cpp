/*
 * Turns parameter gestures into undo steps. A gesture's begin on the message thread takes a
 * snapshot of every normalised value and a label, and its matching end takes a second snapshot.
 * commit keeps the pair unless nothing changed. undo and redo move steps between the two lists and
 * write values back with the applying flag set, so the gestures those writes raise are not
 * recorded again; record works the same way around a grouped action.
 */
#include "History.h"

#include "ParameterLayout.h"

namespace kivane
{
namespace
{
    bool onMessageThread()
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        return mm != nullptr && mm->isThisTheMessageThread();
    }

    /** Sets a flag for a scope and puts the previous value back, also when leaving by an exception. */
    struct ScopedFlag
    {
        explicit ScopedFlag (bool& f) : flag (f), previous (f) { flag = true; }
        ~ScopedFlag() { flag = previous; }
        bool& flag;
        const bool previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedFlag)
    };
} // namespace

History::History (juce::AudioProcessor& p, juce::AudioProcessorValueTreeState& s) : processor (p), state (&s)
{
    processor.addListener (this);
}

History::~History() { processor.removeListener (this); }

juce::AudioProcessorParameter* History::parameterAt (int index) const
{
    const auto& params = processor.getParameters();
    return juce::isPositiveAndBelow (index, params.size()) ? params[index] : nullptr;
}

bool History::isBypass (int index) const
{
    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameterAt (index)))
        return ranged->getParameterID() == paramIDs::bypass;
    return false;
}

History::Snapshot History::snapshot() const
{
    Snapshot values;

    for (auto* param : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            if (ranged->getParameterID() != paramIDs::bypass)
                values[ranged->getParameterID()] = ranged->getValue();

    return values;
}

void History::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex)
{
    // Gestures raised by undo, redo or record are skipped, and so are gestures reported off the
    // message thread, so steps are built only from message-thread gestures.
    if (applying || !onMessageThread())
        return;

    if (isBypass (parameterIndex))
        return;

    // Only the outermost of overlapping gestures takes the before snapshot: two controls held at
    // once give depth 2 and a single step once both end.
    if (depth++ > 0)
        return;

    pending = snapshot();

    if (auto* param = parameterAt (parameterIndex))
        pendingLabel = param->getName (maxLabelLength).substring (0, maxLabelLength);
    else
        pendingLabel = "Change";
}

void History::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex)
{
    // An end whose begin was skipped finds depth 0 and is ignored, so depth never goes below zero.
    if (applying || !onMessageThread() || depth == 0)
        return;

    if (isBypass (parameterIndex))
        return;

    if (--depth > 0)
        return;

    commit ({ pendingLabel, pending, snapshot() });
}

void History::commit (Step step)
{
    const auto unchanged = [&]
    {
        if (step.before.size() != step.after.size())
            return false;

        for (auto b = step.before.begin(), a = step.after.begin(); b != step.before.end(); ++b, ++a)
            if (b->first != a->first || !(b->second == a->second)) // NaN never compares equal
                return false;

        return true;
    }();

    if (unchanged)
        return;

    undoSteps.push_back (std::move (step));

    // Once the list grows past maxSteps, the oldest step is dropped.
    if (undoSteps.size() > maxSteps)
        undoSteps.erase (undoSteps.begin());

    // A new step makes the old redo steps unreachable, so they are discarded.
    redoSteps.clear();
}

void History::applyValues (const Snapshot& values)
{
    ScopedFlag guard (applying);

    for (const auto& [id, value] : values)
    {
        auto* param = state->getParameter (id);

        if (param == nullptr)
            continue;

        // Only values that differ are written, each as its own complete gesture, so the host sees
        // no writes for unchanged parameters.
        if (std::abs (param->getValue() - value) > applyTolerance)
        {
            param->beginChangeGesture();
            param->setValueNotifyingHost (value);
            param->endChangeGesture();
        }
    }
}

void History::undo()
{
    if (undoSteps.empty())
        return;

    // The step is taken off the undo list before it is applied and is pushed to redo afterwards;
    // redo then reapplies its after values.
    auto step = std::move (undoSteps.back());
    undoSteps.pop_back();
    applyValues (step.before);
    redoSteps.push_back (std::move (step));
}

void History::redo()
{
    if (redoSteps.empty())
        return;

    auto step = std::move (redoSteps.back());
    redoSteps.pop_back();
    applyValues (step.after);
    undoSteps.push_back (std::move (step));
}

void History::clear()
{
    undoSteps.clear();
    redoSteps.clear();
    // depth is reset so that a gesture left open cannot block later recording.
    depth = 0;
}

void History::record (const juce::String& label, std::function<void()> action)
{
    if (!action)
        throw std::bad_function_call();

    auto before = snapshot();

    {
        // The action's own gestures are not recorded separately. If the action throws, the flag is
        // restored and no step is committed.
        ScopedFlag guard (applying);
        action();
    }

    commit ({ label, std::move (before), snapshot() });
}
} // namespace kivane
