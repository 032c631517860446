#include "editor/KivaneEditor.h"

#include "editor/TrayPanel.h"
#include "engine/KivaneProcessor.h"
#include "panels/Updater.h"
#include "ui/Theme.h"

#include <cmath>

namespace kivane
{
/** Listens to the keys at the top of the plug-in's window when that is not the editor itself. */
class KivaneEditor::WindowKeys : public juce::KeyListener
{
public:
    explicit WindowKeys (KivaneEditor& editorToServe) : editor (editorToServe) {}
    ~WindowKeys() override { attachTo (nullptr); }

    void attachTo (juce::Component* top)
    {
        if (top == window.getComponent())
            return;

        if (auto* old = window.getComponent())
            old->removeKeyListener (this);

        window = top;

        if (top != nullptr)
            top->addKeyListener (this);
    }

    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        // A key on its way up from a focused control of the editor has passed the editor already.
        return !editor.hasKeyboardFocus (true) && editor.keyPressed (key);
    }

private:
    KivaneEditor& editor;
    juce::Component::SafePointer<juce::Component> window;
};

KivaneEditor::KivaneEditor (KivaneProcessor& owner) :
    juce::AudioProcessorEditor (owner),
    ownInstance (owner),
    editedInstance (&owner),
    registry (InstanceRegistry::shared()),
    updater (sharedUpdater()),
    windowKeys (std::make_unique<WindowKeys> (*this))
{
    lookAndFeel.iconMenus = true;
    registry->addWatcher (this);

    if (ownInstance.trayOpen)
        setTrayOpen (true);

    rebuildContent();
    setResizable (true, true);
    updateSize();
}

KivaneEditor::~KivaneEditor()
{
    windowKeys.reset();
    const auto heldHere = mouseSourcesHeldInside();

    // A deletion may make another (a content closing its panels can touch the tray): repeat until
    // both are gone. A control held by the mouse ends its gesture as it goes.
    while (content != nullptr || tray != nullptr)
    {
        content.reset();
        tray.reset();
    }

    letGoOf (heldHere);

    // Only now: while the content is bound to another instance's parameters, a host thread that
    // destroys that instance must wait for the message thread, and it does so only for a watcher.
    registry->removeWatcher (this);
}

juce::Array<juce::MouseInputSource> KivaneEditor::mouseSourcesHeldInside() const
{
    juce::Array<juce::MouseInputSource> held;

    for (const auto& source : juce::Desktop::getInstance().getMouseSources())
        if (auto* under = source.getComponentUnderMouse();
            source.isDragging() && under != nullptr && (under == this || isParentOf (under)))
            held.add (source);

    return held;
}

void KivaneEditor::letGoOf (const juce::Array<juce::MouseInputSource>& heldSources)
{
    if (heldSources.isEmpty())
        return;

    // The window goes while a button is held in it, so its release will never reach the plug-in.
    // Without one the framework would take the next press, in the next window, for a drag still
    // going on. The controls are gone by now: the release reaches nothing that could act on it.
    const auto released = juce::ModifierKeys::currentModifiers.withoutMouseButtons();
    juce::ModifierKeys::currentModifiers = released;

    if (auto* peer = getPeer())
        for (const auto& source : heldSources)
            if (source.isDragging())
                peer->handleMouseEvent (source.getType(), peer->globalToLocal (source.getScreenPosition()), released,
                                        source.getCurrentPressure(), source.getCurrentOrientation(),
                                        juce::Time::currentTimeMillis(), {}, source.getIndex());
}

int KivaneEditor::contentHeight() const
{
    if (tray == nullptr)
        return bodyHeight;

    return bodyHeight + (tray->compact ? compactTrayHeight : cardsTrayHeight);
}

void KivaneEditor::paint (juce::Graphics& g) { g.fillAll (theme::window); }

bool KivaneEditor::keyPressed (const juce::KeyPress& key) { return content != nullptr && content->keyPressed (key); }

void KivaneEditor::parentHierarchyChanged()
{
    auto* top = getTopLevelComponent();
    windowKeys->attachTo (top != this ? top : nullptr);
}

void KivaneEditor::resized()
{
    if (content == nullptr)
        return;

    applyScale();
}

void KivaneEditor::applyScale()
{
    const auto h = contentHeight();
    const auto w = static_cast<float> (getWidth());
    const auto s =
        std::min (w / static_cast<float> (contentWidth), static_cast<float> (getHeight()) / static_cast<float> (h));

    // While the limits and the size are being set the window passes through sizes of the
    // framework's choosing: only the size that updateSize asked for may store a scale.
    if (!settingSize)
        ownInstance.setUiScale (s);

    content->setBounds (0, 0, contentWidth, h);
    content->setTransform (juce::AffineTransform::scale (s).translated ((w - contentWidth * s) / 2.0f, 0.0f));
}

void KivaneEditor::updateSize()
{
    const auto h = contentHeight();
    const auto s = juce::jlimit (KivaneProcessor::minScale, KivaneProcessor::maxScale,
                                 std::isfinite (ownInstance.uiScale) ? ownInstance.uiScale : 1.0f);
    ownInstance.setUiScale (s);

    {
        const juce::ScopedValueSetter<bool> sizing (settingSize, true);
        const auto minHeight = juce::roundToInt (minHeightFactor * h);

        // The aspect ratio first: the limits end in a constrained resize of the current bounds.
        if (auto* sizeRules = getConstrainer())
            sizeRules->setFixedAspectRatio (static_cast<double> (contentWidth) / h);

        setResizeLimits (minWindowWidth, minHeight, maxWindowWidth, std::max (maxHeightFactor * h, minHeight));

        setSize (juce::roundToInt (static_cast<float> (contentWidth) * s),
                 juce::roundToInt (static_cast<float> (h) * s));
    }

    if (content != nullptr)
        applyScale();
}

void KivaneEditor::rebuildContent()
{
    content.reset();
    content = std::make_unique<Content> (*this, *editedInstance);
    addAndMakeVisible (*content);
    content->setBounds (0, 0, contentWidth, contentHeight());

    if (resizableCorner != nullptr)
        resizableCorner->toFront (false);

    if (getWidth() > 0)
        applyScale();
}

void KivaneEditor::setTrayOpen (bool open)
{
    if (open == (tray != nullptr))
        return;

    if (open)
    {
        ownInstance.setTrayOpen (true);
        tray = std::make_unique<TrayPanel> (ownInstance);
        tray->menuLookAndFeel = &lookAndFeel;

        tray->onLayoutChange = [this]
        {
            if (content != nullptr)
            {
                content->setBounds (0, 0, contentWidth, contentHeight());
                updateSize();
            }
        };

        tray->getEditing = [this] { return editedInstance; };

        tray->onOpen = [this] (KivaneProcessor& instance)
        {
            juce::MessageManager::callAsync (
                [safeEditor = juce::WeakReference<KivaneEditor> (this),
                 safeInstance = juce::WeakReference<KivaneProcessor> (&instance)]
                {
                    if (auto* self = safeEditor.get())
                        if (auto* chosen = safeInstance.get())
                            self->editInstance (*chosen);
                });
        };
    }
    else
    {
        ownInstance.setTrayOpen (false);
        tray.reset();
    }

    if (content != nullptr)
    {
        content->setBounds (0, 0, contentWidth, contentHeight());
        updateSize();
    }
}

void KivaneEditor::editInstance (KivaneProcessor& instance)
{
    if (&instance != &ownInstance && !registry->contains (&instance))
        return;

    if (&instance == editedInstance)
        return;

    editedInstance = &instance;
    rebuildContent();

    if (tray != nullptr)
        tray->repaint();
}

void KivaneEditor::switchToOwnInstance()
{
    editedInstance = &ownInstance;
    rebuildContent();

    if (tray != nullptr)
        tray->repaint();
}

void KivaneEditor::instanceRemoved (KivaneProcessor* instance)
{
    // The registry calls with the message thread held, on it or on the host thread that destroys
    // the instance: the content bound to its parameters lets go of them before they go.
    if (instance != &ownInstance && instance == editedInstance)
        switchToOwnInstance();
}

void KivaneEditor::refreshEditorAfterLoad()
{
    if (content != nullptr)
        content->refreshPresetState();
}
} // namespace kivane
