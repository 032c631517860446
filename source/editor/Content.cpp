/*
 * Builds the editor's content: a header with preset navigation, preset file actions, undo and
 * redo, notes, feedback, settings, about and bypass, and four body cards (volume, delay, pan,
 * meter) whose controls act on the edited instance's parameters, which may belong to another
 * instance. Layout uses fixed coordinates, recomputed in resized through layoutHeader and then
 * layoutBody; paint relies on values layout stores (dividerX, titleArea). Which instance is edited
 * and whether the tray is open live in the owning editor, and clicks that change them are posted
 * to the message queue through a weak reference. The constructor builds everything, runs
 * timerCallback once and only then starts the timer.
 */
#include "editor/KivaneEditor.h"

#include "editor/CentredOverlay.h"
#include "editor/EditorIcons.h"
#include "editor/TrayPanel.h"
#include "engine/KivaneProcessor.h"
#include "panels/SettingsDialog.h"
#include "panels/Updater.h"
#include "ui/IconPath.h"
#include "ui/KivaneMark.h"
#include "ui/Theme.h"

namespace kivane
{
namespace
{
    // The id must name a parameter in the processor's tree: the lookup result is dereferenced
    // without a check.
    juce::RangedAudioParameter& param (KivaneProcessor& p, const char* id) { return *p.parameters.getParameter (id); }

    juce::AudioParameterChoice& choiceParam (KivaneProcessor& p, const char* id)
    {
        // The id must name a choice parameter: dynamic_cast gives null for any other kind, and the
        // result is dereferenced.
        return *dynamic_cast<juce::AudioParameterChoice*> (p.parameters.getParameter (id));
    }

    // Joins a title and a body on two lines, the form the tooltips here are built in.
    juce::String tip (const char* title, const char* body) { return juce::String (title) + "\n" + juce::String (body); }

    // The header's geometry.
    constexpr int headerHeight = 56;
    // Header buttons are 28 px squares at y 14, which centres them in the 56-px header (14 + 28 +
    // 14).
    constexpr int buttonSize = 28;
    constexpr int buttonY = 14;
    constexpr int presetBoxWidth = 236;
    // The left edge of the right-hand button group. The title is kept at least 12 px clear of it,
    // and it caps the editing chip's width.
    constexpr int rightGroupLeft = 880;
    // The width of the title block (the mark, a gap and the word). layoutHeader centres it, and
    // only shows it where the free space between the undo and redo group and the right group is at
    // least 24 px wider than it.
    constexpr int titleBlockWidth = 118;
    // Neither the title's centre nor the editing chip's centre moves right of this x when pulled
    // toward the middle.
    constexpr int titleCentreLimit = 550;
    constexpr int chipY = 13;
    constexpr int chipHeight = 30;
    // The cards' corner radius. paint also uses it to keep the window fill out of each card except
    // its corner squares.
    constexpr int cardCorner = 12;

    // Icons of the header and the body.
    juce::Path chevronLeftIcon() { return makeIconPath ({ "m15 18-6-6 6-6" }); }
    juce::Path chevronRightIcon() { return makeIconPath ({ "m9 18 6-6-6-6" }); }
} // namespace

// These three have external linkage, unlike the icons in the anonymous namespaces around them.
juce::Path saveIcon()
{
    return makeIconPath (
        { "M15.2 3a2 2 0 0 1 1.4.6l3.8 3.8a2 2 0 0 1 .6 1.4V19a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2z",
          "M17 21v-7a1 1 0 0 0-1-1H8a1 1 0 0 0-1 1v7", "M7 3v4a1 1 0 0 0 1 1h7" });
}

juce::Path folderIcon()
{
    return makeIconPath ({ "M20 20a2 2 0 0 0 2-2V8a2 2 0 0 0-2-2h-7.9a2 2 0 0 1-1.69-.9L9.6 3.9A2 2 0 0 0 7.93 3H4a2 2 "
                           "0 0 0-2 2v13a2 2 0 0 0 2 2Z" });
}

juce::Path resetIcon() { return makeIconPath ({ "M3 12a9 9 0 1 0 9-9 9.75 9.75 0 0 0-6.74 2.74L3 8", "M3 3v5h5" }); }

namespace
{
    juce::Path settingsIcon()
    {
        auto path =
            makeIconPath ({ "M12.22 2h-.44a2 2 0 0 0-2 2v.18a2 2 0 0 1-1 1.73l-.43.25a2 2 0 0 1-2 0l-.15-.08a2 2 0 0 "
                            "0-2.73.73l-.22.38a2 2 0 0 0 .73 "
                            "2.73l.15.1a2 2 0 0 1 1 1.72v.51a2 2 0 0 1-1 1.74l-.15.09a2 2 0 0 0-.73 2.73l.22.38a2 2 0 "
                            "0 0 2.73.73l.15-.08a2 2 0 0 1 2 "
                            "0l.43.25a2 2 0 0 1 1 1.73V20a2 2 0 0 0 2 2h.44a2 2 0 0 0 2-2v-.18a2 2 0 0 1 "
                            "1-1.73l.43-.25a2 2 0 0 1 2 0l.15.08a2 2 0 0 0 "
                            "2.73-.73l.22-.39a2 2 0 0 0-.73-2.73l-.15-.08a2 2 0 0 1-1-1.74v-.5a2 2 0 0 1 "
                            "1-1.74l.15-.09a2 2 0 0 0 .73-2.73l-.22-.38a2 "
                            "2 0 0 0-2.73-.73l-.15.08a2 2 0 0 1-2 0l-.43-.25a2 2 0 0 1-1-1.73V4a2 2 0 0 0-2-2z" });
        // Adds a circle of diameter 6 centred at (12, 12) to the outline from the path data.
        path.addEllipse (9.0f, 9.0f, 6.0f, 6.0f);
        return path;
    }

    juce::Path aboutIcon()
    {
        auto path = makeIconPath ({ "M12 16v-4", "M12 8h.01" });
        // Adds a circle of radius 10 centred at (12, 12).
        path.addEllipse (2.0f, 2.0f, 20.0f, 20.0f);
        return path;
    }

    juce::Path monoIcon()
    {
        // Built without makeIconPath: two concentric circles (radius 10 and radius 1, both centred
        // at 12, 12).
        juce::Path path;
        path.addEllipse (2.0f, 2.0f, 20.0f, 20.0f);
        path.addEllipse (11.0f, 11.0f, 2.0f, 2.0f);
        // Two bare moveTo markers stretch the path's bounds to the square from (0, 0) to
        // (iconBoxSize, iconBoxSize), matching the bounding markers that makeIconPath adds. Both
        // markers are needed for the bounds to span both corners.
        path.startNewSubPath (0.0f, 0.0f);
        path.startNewSubPath (iconBoxSize, iconBoxSize);
        return path;
    }
} // namespace

const char* const KivaneEditor::Content::settingsTooltip = "Kivane's version and updates, and what it keeps private.";

//==============================================================================
KivaneEditor::Content::Content (KivaneEditor& ownerEditor, KivaneProcessor& edited) :
    editor (ownerEditor),
    editedInstance (edited),
    ownInstance (ownerEditor.ownInstance),
    fonts (sharedFonts()),
    updater (sharedUpdater()),
    prevButton ("Previous preset", chevronLeftIcon()),
    nextButton ("Next preset", chevronRightIcon()),
    saveButton ("Save preset", saveIcon()),
    folderButton ("Presets folder", folderIcon()),
    resetButton ("Reset", resetIcon()),
    undoButton ("Undo", makeIconPath ({ "M9 14 4 9l5-5", "M4 9h10.5a5.5 5.5 0 0 1 5.5 5.5a5.5 5.5 0 0 1-5.5 5.5H11" })),
    redoButton ("Redo", makeIconPath ({ "m15 14 5-5-5-5", "M20 9H9.5A5.5 5.5 0 0 0 4 14.5A5.5 5.5 0 0 0 9.5 20H13" })),
    notesButton ("Notes", makeIconPath ({ "M13.4 2H6a2 2 0 0 0-2 2v16a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2v-7.4", "M2 6h4",
                                          "M2 10h4", "M2 14h4", "M2 18h4",
                                          "M21.378 5.626a1 1 0 1 0-3.004-3.004l-5.01 5.012a2 2 0 0 0-.506.854l-.837 "
                                          "2.87a.5.5 0 0 0 .62.62l2.87-.837a2 2 0 0 0 .854-.506z" })),
    feedbackButton ("Send feedback",
                    makeIconPath ({ "M21 15a2 2 0 0 1-2 2H7l-4 4V5a2 2 0 0 1 2-2h14a2 2 0 0 1 2 2z" })),
    settingsButton ("Settings", settingsIcon()),
    aboutButton ("About", aboutIcon()),
    crossoverGraph (param (edited, paramIDs::xoverHz), &param (edited, paramIDs::xover)),
    crossoverKnob (param (edited, paramIDs::xoverHz)),
    crossoverField (param (edited, paramIDs::xoverHz), false),
    delayBandSwitch (
        choiceParam (edited, paramIDs::delayBand), { theme::lows, theme::yellow, theme::accent },
        { tip ("Delay band", "Which part of the sound the delay moves: each band by its own pan."),
          tip ("Lows", "Only the lows are delayed: the sense of direction stays, and the highs sum to mono "
                       "without comb filtering."),
          tip ("Both", "The whole sound is delayed, each band by its own pan: the strongest effect, and the "
                       "most comb filtering in mono."),
          tip ("Highs", "Only the highs are delayed.") },
        true),
    maxDelayKnob (param (edited, paramIDs::maxDelay)),
    maxDelayField (param (edited, paramIDs::maxDelay), false),
    swapButton ("Swap", makeIconPath ({ "M8 3 4 7l4 4", "M4 7h16", "m16 21 4-4-4-4", "M20 17H4" })),
    monoButton ("Mono", monoIcon()),
    methodSwitch (choiceParam (edited, paramIDs::method), { theme::accent, theme::yellow, theme::blue },
                  { tip ("Pan method", "How Kivane moves the sound: by level, by a small delay, or both."),
                    tip ("Volume", "Pans by level, as a DAW's pan does: the far channel turns down."),
                    tip ("Both", "Level and a small delay on the far channel together: left and right, and a sense of "
                                 "distance. The most natural on headphones, with X-Over."),
                    tip ("Delay", "Pans by time alone: the far channel hears it up to Max delay later, the level "
                                  "doesn't change. Check it in mono.") },
                  false),
    panField (param (edited, paramIDs::pan), param (edited, paramIDs::lowsPan)),
    panKnob (param (edited, paramIDs::pan), param (edited, paramIDs::lowsPan)),
    panValueField (param (edited, paramIDs::pan), true),
    lowsValueField (param (edited, paramIDs::lowsPan), true),
    tooltipWindow (this, 600)
{
    // With icon menus on, items added through addIconItem draw their images in the icon column.
    iconMenuLookAndFeel.iconMenus = true;
    mark = makeMarkDrawable();
    logo = makeLogoDrawable();
    setWantsKeyboardFocus (true);

    // The header is built before the content starts listening to its own children, so the header's
    // buttons exist before any mouse events are routed.
    buildHeader();
    // Listening to itself, with nested children included, sends every click anywhere in the
    // content to mouseDown, which stamps the activity time. The destructor removes this listener
    // first.
    addMouseListener (this, true);
    buildBody();

    tooltipWindow.setOpaque (false);
    setLookAndFeel (&lookAndFeel);

    // A snapshot of the edited instance's engine settings. Graphs and the pan field read it
    // through the lambda set in buildBody, which returns whatever this member holds at call time.
    engineSettings = EngineSettings::of (editedInstance);

    // With no shared updater, no update check starts.
    if (updater != nullptr)
        updater->startIfDue();

    // Called once directly so the first paint shows current state instead of waiting one
    // timerPeriodMs.
    timerCallback();
    startTimer (timerPeriodMs);
}

void KivaneEditor::Content::buildHeader()
{
    prevButton.setTooltip (tip ("Previous preset", "Steps back through the presets: the factory ones, then yours."));
    prevButton.onClick = [this]
    {
        // Steps the edited instance's preset list back by one. The preset display is refreshed at
        // once rather than on the next timer tick.
        editedInstance.stepPreset (-1);
        refreshPresetState();
    };

    nextButton.setTooltip (tip ("Next preset", "Steps on through the presets: the factory ones, then yours."));
    nextButton.onClick = [this]
    {
        editedInstance.stepPreset (1);
        refreshPresetState();
    };

    presetBox.setTooltip (tip ("Presets", "The factory presets, then yours, each folder of yours a menu of its own."));
    presetBox.setRepaintsOnMouseActivity (true);
    presetBox.onClick = [this] { showPresetMenu(); };

    saveButton.setTooltip (tip ("Save preset", "Saves these settings as a preset of yours. A name you've used replaces "
                                               "that preset. Right-click to save them as the default."));
    saveButton.onClick = [this]
    {
        // The modifiers delivered with the click: by now the current ones no longer hold the button.
        if (saveButton.clickModifiers.isRightButtonDown())
            showSaveMenu();
        else
            toggleSave();
    };

    folderButton.setTooltip (tip ("Presets folder", "Shows your presets in Finder or Explorer, where folders become "
                                                    "menus, or imports a preset someone sent you."));
    folderButton.onClick = [this] { showFolderMenu(); };

    resetButton.setTooltip (tip ("Reset", "Back to the default settings: the ones you saved as the default, or the "
                                          "factory Init."));
    // Reset and the preset arrows all refresh the preset state right after changing it.
    resetButton.onClick = [this]
    {
        editedInstance.resetToDefault();
        refreshPresetState();
    };

    undoButton.setTooltip (tip ("Undo", "Steps back through the changes you've made."));
    // Undo and redo act on the edited instance's history, so they follow whichever instance this
    // editor is showing.
    undoButton.onClick = [this] { editedInstance.history.undo(); };
    redoButton.setTooltip (tip ("Redo", "Steps forward again through what you undid."));
    redoButton.onClick = [this] { editedInstance.history.redo(); };

    notesButton.setTooltip (tip ("Notes", "This Kivane's own notepad: why it's here, what it's for. Every Kivane has "
                                          "its own."));
    notesButton.onClick = [this] { toggleNotes(); };
    feedbackButton.setTooltip (tip ("Send feedback", "Tell us what works, what doesn't, or what Kivane should do next. "
                                                     "Only what you write is sent."));
    feedbackButton.onClick = [this] { showFeedback(); };
    settingsButton.setTooltip (settingsButtonTooltip (false));
    settingsButton.onClick = [this] { openSettings(); };
    aboutButton.setTooltip (tip ("About", "Kivane's version, the user manual, and where it comes from."));
    aboutButton.onClick = [this] { showAbout(); };

    // Nine buttons are drawn bare; the preset arrows keep the default look.
    for (auto* b :
         std::initializer_list<IconButton*>{ &saveButton, &folderButton, &resetButton, &undoButton, &redoButton,
                                             &notesButton, &feedbackButton, &settingsButton, &aboutButton })
        b->bare = true;

    powerButton.setTooltip (
        tip ("Plugin enable", "Turns Kivane on, or bypasses it: the sound passes through untouched."));
    powerButton.setRepaintsOnMouseActivity (true);
    // The attachment drives the power button from the bypass parameter, inverted: the button is on
    // while the normalised bypass is below 0.5. Example: bypass at 0 gives 0 < 0.5, so the button
    // is on.
    powerAttachment = std::make_unique<juce::ParameterAttachment> (
        param (editedInstance, paramIDs::bypass),
        [this] (float value)
        {
            powerButton.setToggleState (param (editedInstance, paramIDs::bypass).convertTo0to1 (value) < 0.5f,
                                        juce::dontSendNotification);
        });
    // Sets the button from the parameter's current value at once, before any change arrives.
    powerAttachment->sendInitialUpdate();
    // Sends 0 when the button reads as on and 1 when it reads as off, as one complete gesture
    // (begin, set, end).
    powerButton.onClick = [this]
    { powerAttachment->setValueAsCompleteGesture (powerButton.getToggleState() ? 0.0f : 1.0f); };

    for (auto* c : std::initializer_list<juce::Component*>{
             &prevButton, &nextButton, &presetBox, &saveButton, &folderButton, &resetButton, &undoButton, &redoButton,
             &notesButton, &feedbackButton, &settingsButton, &aboutButton, &powerButton })
        addAndMakeVisible (c);

    trayButton.setRepaintsOnMouseActivity (true);
    trayButton.setTooltip (tip ("Kivanes in this project", "Opens a tray of every Kivane in the project, to adjust, "
                                                           "bypass or open any of them here."));
    trayButton.onClick = [this]
    {
        // Deferred to the message queue with a weak reference. setTrayOpen runs after this click
        // has returned, toggles according to whether a tray exists at that moment, and does
        // nothing if the editor has been destroyed meanwhile.
        juce::MessageManager::callAsync (
            [safe = juce::WeakReference<KivaneEditor> (&editor)]
            {
                if (auto* e = safe.get())
                    e->setTrayOpen (e->tray == nullptr);
            });
    };
    addAndMakeVisible (trayButton);

    // The editing chip is added only when this editor edits an instance other than its own;
    // otherwise it never becomes a child.
    if (&editedInstance != &ownInstance)
    {
        editingChip.instanceName = editedInstance.getDisplayName();

        {
            // hasTrackColour and trackColour are read together under the instance's state lock.
            // Without a track colour, the dot uses the accent.
            const juce::ScopedLock sl (editedInstance.stateLock);
            editingChip.dotColour =
                editedInstance.hasTrackColour ? juce::Colour (editedInstance.trackColour) : theme::accent;
        }

        editingChip.setTooltip ("Editing another Kivane\nEvery control here acts on " + editingChip.instanceName
                                + ", as its own window's would. Click to go back to this track's Kivane.");
        editingChip.setRepaintsOnMouseActivity (true);
        editingChip.onClick = [this]
        {
            // Posted the same way as the tray toggle, so switching back to the own instance runs
            // after this click and only if the editor still exists.
            juce::MessageManager::callAsync (
                [safe = juce::WeakReference<KivaneEditor> (&editor)]
                {
                    if (auto* e = safe.get())
                        e->editInstance (e->ownInstance);
                });
        };
        addAndMakeVisible (editingChip);
    }
}

void KivaneEditor::Content::buildBody()
{
    // Volume
    xoverButton.setRepaintsOnMouseActivity (true);
    // The X-Over button's state and the xover parameter follow each other through this attachment.
    xoverAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        editedInstance.parameters, paramIDs::xover, xoverButton);
    xoverButton.setTooltip (tip ("X-Over", "On, only the highs pan fully: the lows stay centred, so a hard pan sounds "
                                           "natural on headphones and barely changes on speakers. Off, Kivane pans "
                                           "like a normal pan knob."));
    crossoverKnob.setTooltip (tip ("Crossover", "Where the panning takes over: above it the sound pans fully, below it "
                                                "less and less, gently. Turning it turns X-Over on."));
    crossoverField.setTooltip (tip ("Crossover", "Drag to change it, double-click to type a frequency (1.5k, 800)."));

    // One lambda shared by the crossover graph, law graph, delay graph and pan field. Each call
    // copies engineSettings as it is then, not as it is here.
    auto settings = [this] { return engineSettings; };
    crossoverGraph.getSettings = settings;
    // Editing the crossover from the graph, knob or field calls xoverOn, which turns X-Over on
    // only if it is off.
    crossoverGraph.onEdit = [this] { xoverOn(); };
    crossoverKnob.onEdit = [this] { xoverOn(); };
    crossoverField.onEdit = [this] { xoverOn(); };

    // Item IDs start at 1. The combo box attachment selects by item index, so each list must
    // follow its parameter's choices in order.
    lawBox.addItemList ({ "Linear", "3 dB", "4.5 dB", "6 dB" }, 1);
    modeBox.addItemList ({ "Pan", "Balance" }, 1);
    lawAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (editedInstance.parameters,
                                                                                              paramIDs::law, lawBox);
    modeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
        editedInstance.parameters, paramIDs::mode, modeBox);
    lawBox.setTooltip (tip ("Pan law", "How much louder the near side gets as you pan, the centre staying where it "
                                       "is. 6 dB: 6 dB up at the side. Linear: no boost at all. 3 dB keeps a mono "
                                       "sound's loudness even."));
    modeBox.setTooltip (tip ("Mode", "For stereo tracks. Pan moves the far channel's content across (a double panned L "
                                     "and R ends up all on the left). Balance only turns the far channel down. A mono "
                                     "track sounds the same either way."));
    lawGraph.getSettings = settings;
    lawGraph.setTooltip (tip ("Pan law", "Each channel's level across the pan: the left in green, the right in blue, a "
                                         "dot on each where the pan is now."));

    for (auto* c : std::initializer_list<juce::Component*>{ &xoverButton, &crossoverGraph, &crossoverKnob,
                                                            &crossoverField, &lawBox, &modeBox, &lawGraph })
        addAndMakeVisible (c);

    // Delay
    delayGraph.getSettings = settings;
    delayGraph.setTooltip (tip ("Delay", "How late each channel is now. The far one is delayed up to Max delay (the "
                                         "dotted line) at 100% pan; the near one never is. With the bands apart, the "
                                         "grey mark is the lows."));
    maxDelayKnob.setTooltip (tip ("Max delay", "The far channel's delay at 100% pan; less as the pan comes in, none at "
                                               "the centre. A head is about 0.5 ms wide."));
    maxDelayField.setTooltip (tip ("Max delay", "Drag to change it, double-click to type one (0.6)."));

    for (auto* c :
         std::initializer_list<juce::Component*>{ &delayGraph, &maxDelayKnob, &maxDelayField, &delayBandSwitch })
        addAndMakeVisible (c);

    // Pan
    swapButton.setTooltip (tip ("Swap", "The pan to the other side, as far: 25% R becomes 25% L."));
    swapButton.onClick = [this] { editedInstance.swap(); };
    // The mono button toggles itself on click, so its attachment sees the new state and writes it
    // to the mono parameter.
    monoButton.setClickingTogglesState (true);
    monoAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        editedInstance.parameters, paramIDs::mono, monoButton);
    monoButton.setTooltip (tip ("Mono", "A quick check of the output summed to mono: delay panning can colour it. It "
                                        "isn't saved in presets."));
    panField.getSettings = settings;
    // Editing the lows' pan, from the knob or from its value field, also turns X-Over on.
    panKnob.onLowsEdit = [this] { xoverOn(); };
    panValueField.setTooltip (tip ("Pan", "Drag to change it, double-click to type one (L 40, R25, C)."));
    lowsValueField.label = "LOWS";
    lowsValueField.accent = theme::lows;
    lowsValueField.onEdit = [this] { xoverOn(); };
    lowsValueField.setTooltip (tip ("Lows",
                                    "The lows' own pan, with X-Over on: drag to change it, double-click to type "
                                    "one (L 40, R25, C)."));

    for (auto* c : std::initializer_list<juce::Component*>{ &swapButton, &monoButton, &methodSwitch, &panField,
                                                            &panKnob, &panValueField })
        addAndMakeVisible (c);

    // Added hidden. layoutBody places the pan value field alone and centred, or side by side with
    // this one, depending on whether this one is visible.
    addChildComponent (lowsValueField);

    // Meter
    outMeter.setTooltip (tip ("Out",
                              "Kivane's output, each channel's peak held for a moment. The number is the highest "
                              "peak: click to clear it."));
    addAndMakeVisible (outMeter);
}

KivaneEditor::Content::~Content()
{
    // The self-listener goes first so no click reaches mouseDown during teardown.
    removeMouseListener (this);
    closeOverlays();
    stopTimer();
    // The look-and-feel is cleared before the member it points to is destroyed with the other
    // members.
    setLookAndFeel (nullptr);

    // The rest goes in reverse order of declaration, the tooltip window first.
}

//==============================================================================
void KivaneEditor::Content::mouseDown (const juce::MouseEvent&)
{
    // Every click in the content or any child arrives here. Both the edited and the own instance
    // get the same stamp, which is one store twice when they are the same instance.
    const auto now = juce::Time::getMillisecondCounterHiRes();
    editedInstance.lastActiveMs.store (now);
    ownInstance.lastActiveMs.store (now);
}

void KivaneEditor::Content::SaveButton::clicked (const juce::ModifierKeys& modifiers)
{
    // Stores this click's modifiers before the base class fires onClick, which reads them to tell
    // a right-click from a left-click.
    clickModifiers = modifiers;
    IconButton::clicked (modifiers);
}

void KivaneEditor::Content::xoverOn()
{
    // Already on (normalised value above 0.5): turnXoverOn is not called again.
    if (param (editedInstance, paramIDs::xover).getValue() > 0.5f)
        return;

    editedInstance.turnXoverOn();
}

//==============================================================================
void KivaneEditor::Content::resized()
{
    // The header and body are laid out first. Then the tray, owned by the editor, is placed under
    // the body at bodyHeight across the content width, at the compact or cards height.
    layoutHeader();
    layoutBody();

    trayButton.open = editor.tray != nullptr;

    if (auto* trayPanel = editor.tray.get())
    {
        // The tray is made a child of this content if it is not one yet.
        if (trayPanel->getParentComponent() != this)
            addAndMakeVisible (*trayPanel);

        trayPanel->setBounds (0, bodyHeight, contentWidth, trayPanel->compact ? compactTrayHeight : cardsTrayHeight);

        // Popovers and overlays are brought back in front of the tray, and the settings dialog
        // last so it ends up on top. toFront(false) takes no focus.
        for (auto* c : std::initializer_list<juce::Component*>{ notesPopover.get(), savePopover.get(),
                                                                feedbackOverlay.get(), aboutOverlay.get() })
            if (c != nullptr)
                c->toFront (false);

        if (settingsDialog != nullptr)
            settingsDialog->toFront (false);
    }

    // The feedback, about and settings overlays cover the whole content and follow its size on
    // every resize.
    for (auto* c : std::initializer_list<juce::Component*>{ feedbackOverlay.get(), aboutOverlay.get() })
        if (c != nullptr)
            c->setBounds (getLocalBounds());

    if (settingsDialog != nullptr)
        settingsDialog->setBounds (getLocalBounds());
}

void KivaneEditor::Content::layoutHeader()
{
    // Everything right of the preset box is placed from its width b. With b = 236, the box spans
    // 50 to 286, next sits at 292, the divider at 334, save at 349 and redo at 477, ending at 505.
    constexpr int b = presetBoxWidth;
    constexpr int a = rightGroupLeft;

    powerButton.setBounds (1016, buttonY, buttonSize, buttonSize);
    aboutButton.setBounds (978, buttonY, buttonSize, buttonSize);
    settingsButton.setBounds (948, buttonY, buttonSize, buttonSize);
    feedbackButton.setBounds (918, buttonY, buttonSize, buttonSize);
    // The right group runs leftward from power at 1016 in 30-px steps (38 before power); notes at
    // 888 is 8 px right of rightGroupLeft.
    notesButton.setBounds (888, buttonY, buttonSize, buttonSize);

    prevButton.setBounds (16, buttonY, buttonSize, buttonSize);
    presetBox.setBounds (50, buttonY, b, buttonSize);
    nextButton.setBounds (b + 56, buttonY, buttonSize, buttonSize);
    dividerX = b + 98;
    saveButton.setBounds (b + 113, buttonY, buttonSize, buttonSize);
    folderButton.setBounds (b + 145, buttonY, buttonSize, buttonSize);
    resetButton.setBounds (b + 177, buttonY, buttonSize, buttonSize);
    undoButton.setBounds (b + 209, buttonY, buttonSize, buttonSize);
    redoButton.setBounds (b + 241, buttonY, buttonSize, buttonSize);

    if (&editedInstance == &ownInstance)
    {
        constexpr float d = titleBlockWidth;
        // The title's natural centre lies 12 px past the redo button's right edge (b + 273) plus
        // half its width. It is pulled right to titleCentreLimit only if it falls at or left of
        // it, and never closer than 12 px to the right group. Example: 236 + 285 + 59 = 580 is
        // above 550, so the centre stays at 580.
        auto centre = b + 285 + d / 2.0f;

        if (centre <= titleCentreLimit)
            centre = std::min (a - 12 - d / 2.0f, static_cast<float> (titleCentreLimit));

        // The title appears only if the gap from the redo button's end to the right group is at
        // least 24 px wider than the title block. Example: 880 - 509 = 371 is at least 142, so it
        // shows. Otherwise paint sees an empty area and draws no title.
        titleArea = (a - (b + 273) >= 24 + d) ? juce::Rectangle<float> (centre - d / 2.0f, 0.0f, d, headerHeight)
                                              : juce::Rectangle<float>();
    }
    else
    {
        titleArea = {};
        // The chip's natural width is its three labels' measured widths plus fixed padding,
        // rounded up.
        const auto w0 =
            static_cast<int> (std::ceil (textWidth (fonts->makeFont (11.0f, 400), "Editing") + 28.0f + 6.0f
                                         + textWidth (fonts->makeFont (12.5f, 600), editingChip.instanceName) + 14.0f
                                         + 12.0f + textWidth (fonts->makeFont (11.5f, 500), "Back") + 12.0f + 12.0f));
        // Capped at a - b - 297, which is 347 px with these constants.
        const auto w = std::min (a - b - 297, w0);
        const auto m = w / 2;
        // If the chip's centre, placed just past the redo button, would lie right of
        // titleCentreLimit, the chip starts there. Otherwise it is centred at titleCentreLimit, or
        // further left if needed to stay 12 px from the right group. Example: w = 200, m = 100,
        // and 236 + 100 + 285 = 621 > 550, so x = 521.
        const auto x = (b + m + 285 > titleCentreLimit) ? b + 285 : std::min (a - m - 12, titleCentreLimit) - m;
        editingChip.setBounds (x, chipY, w, chipHeight);
    }

    // Open popovers are re-anchored on each layout: notes by its top-right corner to the notes
    // button's right edge, save by its top-left corner to the save button's left edge.
    if (notesPopover != nullptr)
        notesPopover->setTopRightPosition (notesButton.getRight(), popoverY);

    if (savePopover != nullptr)
        savePopover->setTopLeftPosition (saveButton.getX(), popoverY);
}

void KivaneEditor::Content::layoutBody()
{
    {
        const auto r = theme::volumeSection;
        const auto x = r.getX(), y = r.getY(), w = r.getWidth();
        // c splits the row into two equal boxes with 16-px margins and a 12-px gap (16 + c + 12 +
        // c + 16 = w). Example: w = 300 gives c = 128.
        const auto c = (w - 44) / 2;
        xoverButton.setBounds (x + w - 42, y + 15, 26, 26);
        crossoverGraph.setBounds (x + 16, y + 54, w - 32, 56);
        crossoverKnob.setBounds (x + 14, y + 124, 50, 50);
        crossoverField.setBounds (x + 78, y + 144, w - 94, 32);
        lawBox.setBounds (x + 16, y + 210, c, 30);
        modeBox.setBounds (x + c + 28, y + 210, c, 30);
        lawGraph.setBounds (x + 16, y + 252, w - 32, 50);
    }

    {
        const auto r = theme::delaySection;
        const auto x = r.getX(), y = r.getY(), w = r.getWidth();
        delayBandSwitch.setBounds (x + w - 184, y + 15, 168, 28);
        delayGraph.setBounds (x + 16, y + 54, w - 32, 50);
        maxDelayKnob.setBounds (x + 14, y + 118, 50, 50);
        maxDelayField.setBounds (x + 78, y + 138, w - 94, 32);
    }

    {
        const auto r = theme::panSection;
        const auto x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
        // t is the pan card's horizontal centre. The method switch, the knob and the value fields
        // are centred on it.
        const auto t = x + w / 2;
        swapButton.setBounds (x + 16, y + 16, 86, 34);
        monoButton.setBounds (x + w - 102, y + 16, 86, 34);
        methodSwitch.setBounds (t - 122, y + 15, 244, 36);
        panField.setBounds (x + 16, y + 66, w - 32, 198);
        panKnob.setBounds (t - 112, y + 264, 224, 224);

        // With the lows field shown, both fields are 140 wide with a 12-px gap around t (t - 146
        // to t - 6, and t + 6 to t + 146). Otherwise the pan field alone is 156 wide and centred.
        if (lowsValueField.isVisible())
        {
            panValueField.setBounds (t - 146, y + h - 51, 140, 34);
            lowsValueField.setBounds (t + 6, y + h - 51, 140, 34);
        }
        else
        {
            panValueField.setBounds (t - 78, y + h - 51, 156, 34);
        }

        trayButton.setBounds (x + 16, y + h - 46, 74, 30);
    }

    {
        const auto r = theme::meterSection;
        // max(0, …) keeps the meter's size from going negative in a section under 16 px wide or 28
        // px tall.
        outMeter.setBounds (r.getX() + 8, r.getY() + 14, std::max (0, r.getWidth() - 16),
                            std::max (0, r.getHeight() - 28));
    }
}

//==============================================================================
void KivaneEditor::Content::paint (juce::Graphics& g)
{
    // The window's colour only where no header or card covers it: the cards fill the rest, so the
    // biggest part of the surface is filled once.
    {
        juce::RectangleList<int> background (getLocalBounds());
        background.subtract ({ 0, 0, contentWidth, headerHeight });

        for (const auto& card : { theme::volumeSection, theme::delaySection, theme::panSection, theme::meterSection })
        {
            // Two overlapping rectangles, one narrowed on the sides and one narrowed top and
            // bottom, remove everything except each card's four corner squares. Those squares keep
            // the window colour behind the rounded corners.
            background.subtract (card.reduced (cardCorner, 0));
            background.subtract (card.reduced (0, cardCorner));
        }

        g.setColour (theme::window);
        g.fillRectList (background);
    }

    g.setColour (theme::surface);
    g.fillRect (0, 0, contentWidth, headerHeight);
    g.setColour (theme::divider);
    g.fillRect (0, headerHeight - 1, contentWidth, 1);
    // The vertical divider between the preset arrows and the save group, at the dividerX that
    // layoutHeader set. It is only placed right once layout has run.
    g.fillRect (dividerX, 18, 1, 20);

    // The title area is empty when another instance is being edited, or when the title does not
    // fit.
    if (!titleArea.isEmpty())
    {
        const auto titleFont = fonts->makeFont (19.0f, 600).withExtraKerningFactor (-0.02f);
        const auto tw = textWidth (titleFont, "kivane");
        // The mark (24 wide) and a 9-px gap take 33 px before the word, and the whole group is
        // centred on the title area. Example: tw = 60 gives a 93-px group starting 46.5 px left of
        // the centre.
        const auto f = titleArea.getCentreX() - (33.0f + tw) / 2.0f;
        const auto gy = titleArea.getCentreY();

        if (mark != nullptr)
            mark->drawWithin (g, { f, gy - 12.0f, 24.0f, 24.0f }, juce::RectanglePlacement::centred, 1.0f);

        g.setColour (theme::text);
        g.setFont (titleFont);
        g.drawText ("kivane", juce::Rectangle<float> (f + 33.0f, gy - 12.0f, tw + 2.0f, 22.0f),
                    juce::Justification::centredLeft, false);
    }

    {
        const auto r = theme::volumeSection;
        const auto x = r.getX(), y = r.getY(), w = r.getWidth();
        const auto c = (w - 44) / 2;
        paintSectionCard (*fonts, g, r, "Volume");
        g.setFont (fonts->makeFont (12.5f, 600));
        // The X-Over label is bright or dim according to the engineSettings snapshot, not the
        // parameter read directly.
        g.setColour (engineSettings.xover ? theme::text : theme::textSecondary);
        g.drawText ("X-Over", juce::Rectangle<int> (x + w - 110, y + 14, 60, 28), juce::Justification::centredRight,
                    false);
        drawSectionCaption (*fonts, g, { x + 78, y + 124, 160, 16 }, "CROSSOVER");
        drawSectionCaption (*fonts, g, { x + 16, y + 190, c, 16 }, "PAN LAW");
        drawSectionCaption (*fonts, g, { x + c + 28, y + 190, c, 16 }, "MODE");
    }

    {
        const auto r = theme::delaySection;
        paintSectionCard (*fonts, g, r, "Delay");
        drawSectionCaption (*fonts, g, { r.getX() + 78, r.getY() + 118, 160, 16 }, "MAX DELAY");
    }

    {
        const auto r = theme::panSection;
        paintSectionCard (*fonts, g, r, {});

        if (logo != nullptr)
        {
            constexpr float logoHeight = 84.0f * 674.0f / 2881.0f;
            logo->drawWithin (g,
                              { static_cast<float> (r.getRight() - 100),
                                static_cast<float> (r.getBottom()) - 40.825755f, 84.0f, logoHeight },
                              juce::RectanglePlacement::centred, 1.0f);
        }
    }

    // The meter card has no title.
    paintSectionCard (*fonts, g, theme::meterSection, {});
}

void KivaneEditor::Content::paintSectionCard (const KivaneFonts& fonts, juce::Graphics& g, juce::Rectangle<int> r,
                                              const juce::String& title)
{
    // Fills the rounded card, then draws a 1-px outline inset by half a pixel so the stroke falls
    // on pixel centres. The max calls keep the outline's size non-negative for cards under 1 px.
    // An empty title draws no heading.
    const auto rf = r.toFloat();
    g.setColour (theme::card);
    g.fillRoundedRectangle (rf, static_cast<float> (cardCorner));
    g.setColour (theme::divider.brighter (0.08f));
    g.drawRoundedRectangle (rf.getX() + 0.5f, rf.getY() + 0.5f, std::max (rf.getWidth() - 1.0f, 0.0f),
                            std::max (rf.getHeight() - 1.0f, 0.0f), static_cast<float> (cardCorner), 1.0f);

    if (title.isNotEmpty())
    {
        g.setColour (theme::text);
        g.setFont (fonts.makeFont (14.0f, 600));
        g.drawText (title, juce::Rectangle<int> (r.getX() + 18, r.getY() + 14, 160, 28),
                    juce::Justification::centredLeft, false);
    }
}

void KivaneEditor::Content::drawSectionCaption (const KivaneFonts& fonts, juce::Graphics& g, juce::Rectangle<int> rect,
                                                const juce::String& text)
{
    // Captions use a small, widely spaced, muted font, left-aligned and vertically centred in the
    // given rectangle.
    g.setFont (fonts.makeFont (10.5f, 600).withExtraKerningFactor (0.07f));
    g.setColour (theme::textMuted);
    g.drawText (text, rect, juce::Justification::centredLeft, false);
}
} // namespace kivane
