#pragma once

#include "editor/TrayCard.h"
#include "editor/TrayPanel.h"
#include "support/GuiHarness.h"
#include "ui/KivaneLookAndFeel.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kivane::testing
{
/** Several instances of one project of their own (a fresh key, so that instances of other tests
    in the process stay out), and a tray opened on one of them. */
struct TrayTest : ::testing::Test
{
    const juce::String project = juce::Uuid().toString();
    std::vector<std::unique_ptr<KivaneProcessor>> instances;
    KivaneLookAndFeel lookAndFeel;
    std::unique_ptr<TrayPanel> tray;
    KivaneProcessor* edited = nullptr;
    std::vector<KivaneProcessor*> opened;

    ~TrayTest() override
    {
        if (tray != nullptr)
            tray->setLookAndFeel (nullptr);

        tray.reset();
        instances.clear();
        settle();
    }

    /** A new instance of the project, with a custom name and a group when given. */
    KivaneProcessor& add (const juce::String& name = {}, const juce::String& group = {}, juce::uint32 colour = 0)
    {
        instances.push_back (std::make_unique<KivaneProcessor>());
        auto& p = *instances.back();
        inProject (p, project);

        if (name.isNotEmpty())
            p.setCustomName (name);

        if (group.isNotEmpty())
            p.setGroup (group, (int) colour);

        return p;
    }

    static void inProject (KivaneProcessor& p, const juce::String& key)
    {
        const juce::ScopedLock sl (p.stateLock);
        p.projectId = key;
    }

    /** The tray of the first instance (or the given one), at the content's width, with the
        editor's callbacks set as the editor sets them. */
    TrayPanel& open (KivaneProcessor* own = nullptr, bool withCallbacks = true)
    {
        tray = std::make_unique<TrayPanel> (own != nullptr ? *own : *instances.front());
        tray->setLookAndFeel (&lookAndFeel);

        if (withCallbacks)
        {
            tray->menuLookAndFeel = &lookAndFeel;
            tray->getEditing = [this] { return edited != nullptr ? edited : &tray->processor; };
            tray->onOpen = [this] (KivaneProcessor& p) { opened.push_back (&p); };
        }

        tray->setBounds (0, 0, 1060, tray->compact ? 156 : 232);
        settle();
        return *tray;
    }

    /** Lets the registry's updates, the deferred calls and the attachments run. */
    static void settle() { gui::pumpMessages (20); }

    TrayPanel::Card& card (size_t i) const { return *tray->getCards().at (i); }

    TrayPanel::Card* cardOf (const KivaneProcessor& p) const
    {
        for (const auto& c : tray->getCards())
            if (&c->processor == &p)
                return c.get();

        return nullptr;
    }

    static juce::String groupOf (KivaneProcessor& p)
    {
        const juce::ScopedLock sl (p.stateLock);
        return p.groupName;
    }

    static juce::uint32 colourOf (KivaneProcessor& p)
    {
        const juce::ScopedLock sl (p.stateLock);
        return p.groupColour;
    }

    static juce::String customNameOf (KivaneProcessor& p)
    {
        const juce::ScopedLock sl (p.stateLock);
        return p.customName;
    }

    static void setTrackName (KivaneProcessor& p, const juce::String& name)
    {
        juce::AudioProcessor::TrackProperties properties;
        properties.name = name;
        p.updateTrackProperties (properties);
    }

    static float valueOf (KivaneProcessor& p, const char* id)
    {
        auto* param = p.parameters.getParameter (id);
        return param->convertFrom0to1 (param->getValue());
    }

    /** Sets a parameter by its real value as the host would, outside any gesture. */
    static void setValue (KivaneProcessor& p, const char* id, float value)
    {
        auto* param = p.parameters.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    static bool bypassed (KivaneProcessor& p) { return valueOf (p, paramIDs::bypass) > 0.5f; }
};
} // namespace kivane::testing
