#include "GalleryLoop.h"

namespace juce
{
// The framework's own step of its message loop: what runDispatchLoopUntil runs.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace kivane::gallery
{
void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);

    while (juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

namespace
{
    /** A menu shown inside the component (the editor's menus show in its content): JUCE names a
        menu's window "menu". */
    juce::Component* menuInside (const juce::Component& component)
    {
        for (auto* child : component.getChildren())
        {
            if (child->getName() == "menu" && child->isShowing())
                return child;

            if (auto* found = menuInside (*child))
                return found;
        }

        return nullptr;
    }
} // namespace

juce::Component* shownMenu (const juce::Component& besides)
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c != &besides && c->isShowing() && c->getNumChildComponents() > 0)
            return c;

    return menuInside (besides);
}
} // namespace kivane::gallery
