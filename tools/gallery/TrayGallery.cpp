/*
 * Renders a gallery of a plug-in instance's tray from a fixed project of five processors that
 * share one freshly made project id. Parts owns those processors and builds a TrayPanel on the
 * first of them whenever one is needed. paint makes two sets of snapshots, each in the cards and
 * the compact view: one of the tray alone and one of an editor with its tray open. With a display
 * it also puts the editor on the desktop and opens a card's group menu, then draws editor and menu
 * into one picture. groupMenu and contextMenu each build a throwaway tray just to return one
 * card's menu.
 */
#include "TrayGallery.h"

#include "ControlsGallery.h"
#include "GalleryLoop.h"
#include "editor/KivaneEditor.h"
#include "editor/TrayCard.h"
#include "editor/TrayPanel.h"
#include "engine/KivaneProcessor.h"
#include "ui/Theme.h"

#include <iostream>
#include <vector>

namespace kivane::gallery
{
namespace
{
    constexpr float scales[] = { 1.0f, 2.0f };

    void setValue (KivaneProcessor& p, const char* id, float value)
    {
        auto* param = p.parameters.getParameter (id);
        // Parameters take a normalised value, so the plain value is converted through the
        // parameter's own range first, and the host is notified as for a user change.
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }
} // namespace

struct TrayScene::Parts
{
    juce::LookAndFeel& lookAndFeel;
    juce::LookAndFeel& menuLookAndFeel;
    std::vector<std::unique_ptr<KivaneProcessor>> instances;
    KivaneProcessor* edited = nullptr;
    KivaneProcessor* renamed = nullptr;

    Parts (juce::LookAndFeel& look, juce::LookAndFeel& menuLook) : lookAndFeel (look), menuLookAndFeel (menuLook)
    {
        // One id for the whole scene, so all five instances count as one project.
        const auto project = juce::Uuid().toString();

        auto add = [&] (const juce::String& name, const juce::String& group, float pan) -> KivaneProcessor&
        {
            // Each processor lives on the heap behind a unique_ptr, so the references add returns
            // stay valid as the vector grows.
            instances.push_back (std::make_unique<KivaneProcessor>());
            auto& p = *instances.back();

            {
                // projectId is written under the processor's stateLock.
                const juce::ScopedLock sl (p.stateLock);
                p.projectId = project;
            }

            p.setCustomName (name);
            p.setGroup (group, 0);
            setValue (p, paramIDs::pan, pan);
            return p;
        };

        auto& own = add ("Lead Vocal", "Vocals", 0.0f);
        auto& doubled = add ("Backing Vocals, Left and Right Doubles", "Vocals", -0.6f);
        auto& harmony = add ("Harmony", "Vocals", 0.55f);
        auto& guitar = add ("Acoustic Guitar", "Guitars", -0.3f);
        // An instance with no name and no group.
        auto& keys = add ({}, {}, 0.35f);

        doubled.setLinked (true);
        harmony.setLinked (true);
        setValue (harmony, paramIDs::xover, 1.0f);
        setValue (harmony, paramIDs::lowsPan, 0.2f);
        setValue (guitar, paramIDs::bypass, 1.0f); // by hand

        // Off by Bypass all, as the tray does it.
        keys.bypassedByGroup = true;
        // The guard is set only for the duration of this one bypass change.
        keys.bypassAllGuard = true;
        setValue (keys, paramIDs::bypass, 1.0f);
        keys.bypassAllGuard = false;

        (void) own;
        // The tray's getEditing reports harmony, and the rename field opens on the keys card.
        edited = &harmony;
        renamed = &keys;
    }

    std::unique_ptr<TrayPanel> makeTray (bool compact)
    {
        // The view is read from the first instance, which the tray is then built on, so it must be
        // set before construction.
        instances.front()->trayCompact = compact;
        auto tray = std::make_unique<TrayPanel> (*instances.front());
        // The tray's timer is stopped so that nothing it would do on a tick runs between
        // snapshots.
        tray->stopTimer();
        tray->setLookAndFeel (&lookAndFeel);
        tray->menuLookAndFeel = &menuLookAndFeel;
        tray->getEditing = [this] { return edited; };
        // The width is fixed; the height is 232 for cards and 156 for the compact view.
        tray->setBounds (0, 0, 1060, compact ? 156 : 232);
        return tray;
    }

    // Linear search by processor address; gives nullptr when the tray has no card for p.
    TrayPanel::Card* cardOf (TrayPanel& tray, const KivaneProcessor* p) const
    {
        for (const auto& c : tray.getCards())
            if (&c->processor == p)
                return c.get();

        return nullptr;
    }
};

TrayScene::TrayScene (juce::LookAndFeel& lookAndFeel, juce::LookAndFeel& menuLookAndFeel) :
    parts (std::make_unique<Parts> (lookAndFeel, menuLookAndFeel))
{
}

TrayScene::~TrayScene() = default;

void TrayScene::paint (const juce::File& folder, bool withDisplay)
{
    for (auto compact : { false, true })
    {
        auto tray = parts->makeTray (compact);

        // The rename field is opened only in the cards view.
        if (!compact)
            if (auto* card = parts->cardOf (*tray, parts->renamed))
                card->startRename();

        for (auto scale : scales)
            writePng (tray->createComponentSnapshot (tray->getLocalBounds(), true, scale), folder, scale,
                      compact ? "tray-compact" : "tray-cards");

        // The caller's look and feel is detached before the tray is destroyed at the end of this
        // pass.
        tray->setLookAndFeel (nullptr);
    }

    // The editor with the tray open, showing another instance of the project.
    for (auto compact : { false, true })
    {
        auto& own = *parts->instances.front();
        own.trayCompact = compact;
        // The editor is owned here and released at the end of the pass, after the processor is
        // told through editorBeingDeleted.
        std::unique_ptr<KivaneEditor> editor (dynamic_cast<KivaneEditor*> (own.createEditorIfNeeded()));
        editor->setTrayOpen (true);
        editor->editInstance (*parts->edited);
        editor->tray->stopTimer();
        auto& content = *editor->content;
        // One tick is run by hand so the content is up to date before the first snapshot.
        content.timerCallback();

        if (!compact)
            if (auto* card = parts->cardOf (*editor->tray, parts->renamed))
                card->startRename();

        for (auto scale : scales)
            writePng (content.createComponentSnapshot (content.getLocalBounds(), true, scale), folder, scale,
                      compact ? "editor-tray-compact" : "editor-tray-cards");

        // The group menu of the edited instance's card, open under its chip.
        if (withDisplay && !compact)
        {
            editor->setTopLeftPosition (40, 40);
            // A popup menu needs a real window, so the editor goes onto the desktop and messages
            // are pumped to let it appear and take focus.
            editor->addToDesktop (0);
            editor->setVisible (true);
            pumpMessages (150);

            if (auto* peer = editor->getPeer())
                peer->grabFocus();

            pumpMessages (100);
            auto* card = parts->cardOf (*editor->tray, parts->edited);
            for (auto* child : card->getChildren())
                if (child->getName() == "Group")
                    card->showGroupMenu (*child);

            juce::Component* menu = nullptr;

            // Polls up to 100 times at 20 ms each, so about two seconds of messages, until the
            // menu shows.
            for (int tries = 0; tries < 100 && menu == nullptr; ++tries)
            {
                pumpMessages (20);
                menu = shownMenu (*editor);
            }

            if (menu != nullptr)
            {
                pumpMessages (200);
                // The menu's bounds are moved into the content's coordinates.
                const auto menuBounds = menu->getScreenBounds() - content.getScreenPosition();

                // The menu is a window of its own and may reach past the editor: the picture
                // takes in both, on a transparent desktop.
                const auto area = content.getLocalBounds().getUnion (menuBounds);

                for (auto scale : scales)
                {
                    // The picture covers the union of content and menu. For example, a menu
                    // starting 20 px left of the content gives area x = -20, so at 2x the content
                    // is drawn 40 px in from the left.
                    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) area.getWidth() * scale),
                                       juce::roundToInt ((float) area.getHeight() * scale), true);
                    const auto contentImage = content.createComponentSnapshot (content.getLocalBounds(), true, scale);
                    const auto menuImage = menu->createComponentSnapshot (menu->getLocalBounds(), true, scale);
                    {
                        juce::Graphics g (image);
                        g.drawImageAt (contentImage, juce::roundToInt ((float) -area.getX() * scale),
                                       juce::roundToInt ((float) -area.getY() * scale));
                        g.drawImageAt (menuImage, juce::roundToInt ((float) (menuBounds.getX() - area.getX()) * scale),
                                       juce::roundToInt ((float) (menuBounds.getY() - area.getY()) * scale));
                    }
                    writePng (image, folder, scale, "editor-tray-group-menu");
                }
            }
            else
            {
                std::cerr << "the tray's group menu did not show\n";
            }

            // Menus are dismissed before the editor leaves the desktop.
            juce::PopupMenu::dismissAllActiveMenus();
            pumpMessages (100);
            editor->removeFromDesktop();
        }

        own.editorBeingDeleted (editor.get());
        editor.reset();
    }
}

juce::PopupMenu TrayScene::groupMenu() const
{
    auto tray = parts->makeTray (false);
    // The menu is built from a cards-view tray; it lists the project's group names.
    auto menu = parts->cardOf (*tray, parts->edited)->makeGroupMenu (tray->projectGroupNames());
    tray->setLookAndFeel (nullptr);
    return menu;
}

juce::PopupMenu TrayScene::contextMenu() const
{
    auto tray = parts->makeTray (false);
    auto menu = parts->cardOf (*tray, parts->edited)->makeContextMenu (tray->projectGroupNames());
    tray->setLookAndFeel (nullptr);
    return menu;
}
} // namespace kivane::gallery
