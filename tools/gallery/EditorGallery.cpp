/*
 * Paints the full editor, as a new processor builds it, into PNG sheets at 1x and 2x. Each picture
 * gets its own processor and editor, so no state passes from one picture to the next. Each case
 * sets parameters through setReal before Shown creates the editor, and saveContent then refreshes
 * the content component and snapshots it. Most cases never touch the desktop. The hover and
 * preset-menu cases need a display: they put the editor on it, move the real pointer and send
 * matching mouse events to its window. HOME points at an empty temporary folder while the pictures
 * are made.
 */
#include "EditorGallery.h"

#include "ControlsGallery.h"
#include "GalleryLoop.h"
#include "editor/KivaneEditor.h"
#include "engine/KivaneProcessor.h"
#include "support/GuiDisplay.h"

#include <functional>
#include <iostream>

namespace kivane::gallery
{
namespace
{
    constexpr float scales[] = { 1.0f, 2.0f };

    // The value is given in the parameter's own range and converted to the 0..1 value that
    // setValueNotifyingHost expects, so pan 0.4 passes through convertTo0to1 and is not sent as it
    // is.
    void setReal (KivaneProcessor& p, const char* id, float value)
    {
        auto* param = p.parameters.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    /** An editor as a host opens it, on the desktop when there is a display. */
    struct Shown
    {
        // Gets the editor through createEditorIfNeeded, as a host would, and owns it until the
        // destructor. Only with onDesktop does it get a window (a peer); without one, moveAway
        // does nothing.
        explicit Shown (KivaneProcessor& p, bool onDesktop) :
            processor (p), editor (dynamic_cast<KivaneEditor*> (p.createEditorIfNeeded()))
        {
            if (onDesktop)
            {
                editor->setTopLeftPosition (40, 40);
                editor->addToDesktop (0);
                editor->setVisible (true);
                // Lets pending messages run so the new window is up before anything uses it.
                pumpMessages (150);
            }
        }

        ~Shown()
        {
            // The order matters: the pointer leaves first so no hover state remains, then the
            // window goes, then the processor hears the editor is about to be deleted, and only
            // then is it deleted.
            moveAway();
            editor->removeFromDesktop();
            processor.editorBeingDeleted (editor.get());
            editor.reset();
        }

        KivaneEditor::Content& content() const { return *editor->content; }

        /** The pointer over a point of the content, as a person's would be. */
        void hover (juce::Point<float> p)
        {
            auto& c = content();
            // Content-local, then global logical, then physical pixels, which the display's
            // pointer works in. If the content sits at global (40, 40) on a display scaled 2, the
            // point (363, 28) becomes (806, 136).
            const auto screen = juce::Desktop::getInstance().getDisplays().logicalToPhysical (c.localPointToGlobal (p));
            gui::display::movePointer (juce::roundToInt (screen.x), juce::roundToInt (screen.y));
            gui::display::sync();

            // Besides the real pointer move, the peer gets the same position directly as a move
            // with no buttons, in editor coordinates, stamped later than any event sent before.
            if (auto* peer = editor->getPeer())
                peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, editor->getLocalPoint (&c, p),
                                        {}, juce::MouseInputSource::defaultPressure,
                                        juce::MouseInputSource::defaultOrientation,
                                        juce::Time::currentTimeMillis() + (eventTime += 500));
            pumpMessages (50);
        }

        void moveAway()
        {
            // With no window there is no pointer to take away. Otherwise the pointer goes to (1,
            // 1) and the peer gets a move to (-40, -40), outside the editor, so whatever was under
            // the mouse sees it leave.
            if (editor->getPeer() != nullptr)
            {
                gui::display::movePointer (1, 1);
                gui::display::sync();
                editor->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { -40.0f, -40.0f },
                                                     {}, juce::MouseInputSource::defaultPressure,
                                                     juce::MouseInputSource::defaultOrientation,
                                                     juce::Time::currentTimeMillis() + (eventTime += 500));
            }
        }

        KivaneProcessor& processor;
        std::unique_ptr<KivaneEditor> editor;
        // Grows by 500 with every event sent, so successive timestamps always increase.
        juce::int64 eventTime = 0;
    };

    void saveContent (const Shown& shown, const juce::File& folder, const juce::String& name,
                      const std::function<void (juce::Graphics&, float)>& over = {})
    {
        auto& content = shown.content();
        // Runs the content's timer callback once by hand, so whatever it refreshes is current in
        // the snapshot without waiting for the timer.
        content.timerCallback();

        for (auto scale : scales)
        {
            // Snapshots only the content and its children at this scale. The optional over then
            // draws on top in image pixels, which is why it also receives the scale.
            auto image = content.createComponentSnapshot (content.getLocalBounds(), true, scale);

            if (over)
            {
                juce::Graphics g (image);
                over (g, scale);
            }

            writePng (image, folder, scale, name);
        }
    }
} // namespace

void paintEditor (const juce::File& folder, bool withDisplay)
{
    // The pictures show the factory presets only, whatever the machine's user has saved.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("kivane-gallery-home", "", false);
    (void) home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    {
        KivaneProcessor p;
        Shown shown (p, false);
        saveContent (shown, folder, "editor-default");
    }

    {
        KivaneProcessor p;
        // Turns the crossover on with the main and low pans on opposite sides, in each parameter's
        // own units.
        setReal (p, paramIDs::xover, 1.0f);
        setReal (p, paramIDs::pan, 0.4f);
        setReal (p, paramIDs::lowsPan, -0.2f);
        Shown shown (p, false);
        saveContent (shown, folder, "editor-xover-on");
    }

    for (const auto& [method, name] : { std::pair{ 1, "editor-method-both" }, std::pair{ 2, "editor-method-delay" } })
    {
        KivaneProcessor p;
        // Method values 1 and 2 in the parameter's own numbers; the picture names say what each
        // shows.
        setReal (p, paramIDs::method, static_cast<float> (method));
        setReal (p, paramIDs::pan, -0.55f);
        setReal (p, paramIDs::delayBand, 0.0f);
        Shown shown (p, false);
        saveContent (shown, folder, name);
    }

    {
        KivaneProcessor p;
        // The presets must be scanned before the list is searched. If no preset has that name,
        // nothing loads and the default state is painted.
        p.scanPresets();

        // Checks every entry; if two share the name, the later one is the one left loaded.
        for (size_t i = 0; i < p.presets.size(); ++i)
            if (p.presets[i].name == "Keys Left 35")
                p.loadPreset (static_cast<int> (i));

        setReal (p, paramIDs::pan, 0.1f);
        p.setNotes ("Doubled with the Rhodes on the right.");
        p.peakLeft = 0.5f;
        p.peakRight = 0.25f;
        Shown shown (p, false);
        saveContent (shown, folder, "editor-modified-preset");
    }

    {
        // own is the instance whose editor is shown. other gets own's project key, a track name
        // and a colour, set while holding other's stateLock, plus its own pan, and the shown
        // editor is then pointed at it with editInstance.
        KivaneProcessor own, other;
        {
            const juce::ScopedLock sl (other.stateLock);
            other.projectId = own.projectKey();
            other.trackName = "Lead vocal double";
            other.trackColour = 0xfff472b6;
            other.hasTrackColour = true;
        }
        setReal (other, paramIDs::pan, 0.7f);
        Shown shown (own, false);
        shown.editor->editInstance (other);
        saveContent (shown, folder, "editor-editing-another");
    }

    // The popovers and overlays over the editor.
    for (const auto& [name, open] :
         std::vector<std::pair<juce::String, std::function<void (KivaneEditor::Content&)>>>{
             { "editor-notes-popover", [] (KivaneEditor::Content& c) { c.toggleNotes(); } },
             { "editor-save-popover", [] (KivaneEditor::Content& c) { c.toggleSave(); } },
             { "editor-feedback-overlay", [] (KivaneEditor::Content& c) { c.showFeedback(); } },
             { "editor-about-overlay", [] (KivaneEditor::Content& c) { c.showAbout(); } },
             { "editor-settings-dialog", [] (KivaneEditor::Content& c) { c.openSettings(); } } })
    {
        // Each overlay gets a processor with notes set, then its own opener is run on the content
        // before the snapshot.
        KivaneProcessor p;
        p.setNotes ("Panned against the room mic: check in mono before the mix is printed.");
        Shown shown (p, false);
        open (shown.content());
        saveContent (shown, folder, name);
    }

    if (!withDisplay)
    {
        std::cerr << "no display: the editor under the mouse and its preset menu are left out\n";
        return;
    }

    // Under the mouse: a header button, the preset box and the power switch.
    for (const auto& [name, point] : { std::pair{ "editor-hover-save", juce::Point<float> (363.0f, 28.0f) },
                                       std::pair{ "editor-hover-preset", juce::Point<float> (160.0f, 28.0f) },
                                       std::pair{ "editor-hover-tray", juce::Point<float> (370.0f, 577.0f) } })
    {
        KivaneProcessor p;
        // These need the editor on the desktop, since hovering moves the real pointer and sends
        // events to its window.
        Shown shown (p, true);
        shown.hover (point);
        saveContent (shown, folder, name);
    }

    // The preset menu, open under its box.
    {
        KivaneProcessor p;
        Shown shown (p, true);

        // A popup menu closes itself when its program has no focus, so the editor's window takes
        // focus first.
        if (auto* peer = shown.editor->getPeer())
            peer->grabFocus();

        pumpMessages (100);
        shown.content().showPresetMenu();
        juce::Component* menu = nullptr;

        // Polls up to 100 times, pumping messages between checks, until shownMenu finds the menu's
        // window.
        for (int tries = 0; tries < 100 && menu == nullptr; ++tries)
        {
            pumpMessages (20);
            menu = shownMenu (*shown.editor);
        }

        if (menu == nullptr)
        {
            std::cerr << "the preset menu did not show\n";
            return;
        }

        pumpMessages (200);
        // The menu is a window of its own and not a child of the content, so the content snapshot
        // lacks it. Its offset from the content, in logical pixels, places its own snapshot on
        // top: at 2x, a menu 12 px right of and 44 px below the content's corner is drawn at (24,
        // 88).
        const auto menuBounds = menu->getScreenBounds() - shown.content().getScreenPosition();

        for (auto scale : scales)
        {
            auto& content = shown.content();
            auto image = content.createComponentSnapshot (content.getLocalBounds(), true, scale);
            const auto menuImage = menu->createComponentSnapshot (menu->getLocalBounds(), true, scale);
            {
                juce::Graphics g (image);
                g.drawImageAt (menuImage, juce::roundToInt (static_cast<float> (menuBounds.getX()) * scale),
                               juce::roundToInt (static_cast<float> (menuBounds.getY()) * scale));
            }
            writePng (image, folder, scale, "editor-preset-menu");
        }

        // Closes the menu before shown is destroyed and the editor leaves the desktop.
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages (100);
    }

    // The temporary home and everything in it are removed once the pictures are written.
    home.deleteRecursively();
}
} // namespace kivane::gallery
