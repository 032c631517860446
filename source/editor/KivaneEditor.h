#pragma once

#include "engine/InstanceRegistry.h"
#include "ui/Buttons.h"
#include "ui/ChoiceSwitch.h"
#include "ui/CrossoverGraph.h"
#include "ui/DelayGraph.h"
#include "ui/EngineSettings.h"
#include "ui/KivaneLookAndFeel.h"
#include "ui/Knob.h"
#include "ui/LawGraph.h"
#include "ui/OutMeter.h"
#include "ui/PanField.h"
#include "ui/PanKnob.h"
#include "ui/ValueField.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

namespace kivane
{
class KivaneProcessor;
class TrayPanel;
class CentredOverlay;
class SettingsDialog;
class Updater;
enum class SettingsPage;

/** The plug-in's editor window. It shows one content, a surface of fixed logical size scaled
    uniformly to the window, and under the content's body the tray while it is open.

    The content acts on the edited instance: this editor's own after construction, or another
    instance of the same project opened from the tray. The content is thrown away and built anew
    whenever the edited instance changes or goes away. */
class KivaneEditor : public juce::AudioProcessorEditor, public InstanceRegistry::Watcher
{
public:
    /** The content's logical width, whatever the window's size. */
    static constexpr int contentWidth = 1060;
    /** The content's height without a tray, and the tray's height in each view. */
    static constexpr int bodyHeight = 624;
    static constexpr int compactTrayHeight = 156;
    static constexpr int cardsTrayHeight = 232;

    /** The window's size limits: widths, and heights as a fraction of the content's height. */
    static constexpr int minWindowWidth = 742;
    static constexpr int maxWindowWidth = 2120;
    static constexpr double minHeightFactor = 0.7;
    static constexpr int maxHeightFactor = 2;

    explicit KivaneEditor (KivaneProcessor& processor);
    ~KivaneEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Keys that reach the window while nothing in the content has the focus (as after the host
        opens it) go to the content. */
    bool keyPressed (const juce::KeyPress&) override;
    /** Where the top of the plug-in's window is a component of the plug-in format's own that holds
        this editor, the keys that reach that top while nothing in this editor has the focus (a
        focused control was disabled or deleted meanwhile) come to this editor all the same. */
    void parentHierarchyChanged() override;

    void instancesChanged() override {}
    void instanceRemoved (KivaneProcessor* instance) override;

    class Content;

    /** 624 without a tray, 780 with the tray in compact view, 856 in cards view. */
    int contentHeight() const;

    /** Opens or closes the tray under the content, and sizes the window for it. */
    void setTrayOpen (bool open);

    /** Makes an instance of the project the edited one (a destroyed one is ignored). Reached only
        through deferred calls, since it deletes the content. */
    void editInstance (KivaneProcessor& instance);

    /** Builds a new content for the edited instance, in place of the current one. */
    void rebuildContent();

    /** Sizes the window for the content's height at the own instance's stored scale. */
    void updateSize();

    /** Brings an open editor in line with its instance after a state was restored. */
    void refreshEditorAfterLoad();

    KivaneProcessor& ownInstance;
    KivaneProcessor* editedInstance;
    std::shared_ptr<InstanceRegistry> registry;
    /** The editor's share of the process-wide update service. Each content takes one too, but a
        content is thrown away whenever another instance is opened here: this share keeps the
        service, with a check or download under way, for as long as the window is open. */
    std::shared_ptr<Updater> updater;
    KivaneLookAndFeel lookAndFeel;
    std::unique_ptr<TrayPanel> tray;
    std::unique_ptr<Content> content;

private:
    class WindowKeys;

    void applyScale();
    void switchToOwnInstance();

    /** The mouse sources whose button is held on this editor or a component inside it. */
    juce::Array<juce::MouseInputSource> mouseSourcesHeldInside() const;
    /** Releases the buttons of these sources, as the window goes. */
    void letGoOf (const juce::Array<juce::MouseInputSource>& heldSources);

    /** True while updateSize sets the limits and the size: a layout then must not store a scale. */
    bool settingSize = false;
    std::unique_ptr<WindowKeys> windowKeys;

    JUCE_DECLARE_WEAK_REFERENCEABLE (KivaneEditor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KivaneEditor)
};

/** The editor's surface: the header with the preset, history and panel buttons, and the four body
    sections with every control of the edited instance. Its menus, the tray's too, show inside it,
    scaled with it. */
class KivaneEditor::Content : public juce::Component, public juce::Timer, public KivaneLookAndFeel::MenuHolder
{
public:
    /** The content's timer period, in milliseconds. */
    static constexpr int timerPeriodMs = 33;
    /** The tray button's tooltip is brought up to date on one tick in this many. */
    static constexpr int trayTickInterval = 15;
    /** A preset value further than this from a parameter's value (normalised) marks it modified. */
    static constexpr float modifiedThreshold = 0.0001f;
    /** Ids of the preset menu's entries start here; the placeholder has placeholderId. */
    static constexpr int presetIdBase = 1000;
    static constexpr int placeholderId = -1;
    /** Popovers keep this margin from the content's sides, and sit at this y. */
    static constexpr int popoverMargin = 12;
    static constexpr int popoverY = 52;

    Content (KivaneEditor& editor, KivaneProcessor& edited);
    ~Content() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void timerCallback() override;

    /** Lays out the header row. */
    void layoutHeader();

    /** Brings the header in line with the edited instance after a preset change. */
    void refreshPresetState();

    void showPresetMenu();
    /** The preset menu for the list as it stands; remembers each entry's key by its item id. */
    juce::PopupMenu buildPresetMenu();
    /** The preset menu's result: the entry whose key the item had when the menu opened is loaded. */
    void presetMenuResult (int result);
    void showFolderMenu();
    void importPreset();

    /** The save button's two actions: the Save panel, and (right-click) the default-preset menu. */
    void toggleSave();
    void showSaveMenu();
    void toggleNotes();
    void showFeedback();
    void showAbout();
    void openSettings (std::optional<SettingsPage> page = std::nullopt);

    /** Empties every overlay and popover slot at once. */
    void closeOverlays();

    static void paintSectionCard (const KivaneFonts& fonts, juce::Graphics& g, juce::Rectangle<int> r,
                                  const juce::String& title);
    static void drawSectionCaption (const KivaneFonts& fonts, juce::Graphics& g, juce::Rectangle<int> rect,
                                    const juce::String& text);

    /** The results of the presets-folder menu and the save button's menu. */
    void folderMenuResult (int itemId);
    void saveMenuResult (int itemId);

    /** The header's save button, which keeps the modifiers of the click that triggered it. */
    class SaveButton : public IconButton
    {
    public:
        using IconButton::IconButton;
        juce::ModifierKeys clickModifiers;

    protected:
        using IconButton::clicked;
        void clicked (const juce::ModifierKeys& modifiers) override;
    };

    KivaneEditor& editor;
    KivaneProcessor& editedInstance;
    KivaneProcessor& ownInstance;
    KivaneLookAndFeel lookAndFeel;
    KivaneLookAndFeel iconMenuLookAndFeel;
    std::shared_ptr<KivaneFonts> fonts;
    std::shared_ptr<Updater> updater;
    std::unique_ptr<juce::Drawable> mark;
    std::unique_ptr<juce::Drawable> logo;

    IconButton prevButton;
    IconButton nextButton;
    PresetBox presetBox;
    SaveButton saveButton;
    IconButton folderButton;
    IconButton resetButton;
    IconButton undoButton;
    IconButton redoButton;
    IconButton notesButton;
    IconButton feedbackButton;
    IconButton settingsButton;
    IconButton aboutButton;
    PowerSquare powerButton;
    std::unique_ptr<juce::ParameterAttachment> powerAttachment;
    int dividerX = 0;
    juce::Rectangle<float> titleArea;
    EditingChip editingChip;
    TrayButton trayButton;
    int trayTick = 0;
    int trayCount = -1;

    PowerDisc xoverButton;
    CrossoverGraph crossoverGraph;
    Knob crossoverKnob;
    ValueField crossoverField;
    juce::ComboBox lawBox;
    juce::ComboBox modeBox;
    LawGraph lawGraph;
    DelayGraph delayGraph;
    ChoiceSwitch delayBandSwitch;
    Knob maxDelayKnob;
    ValueField maxDelayField;
    PillButton swapButton;
    PillButton monoButton;
    ChoiceSwitch methodSwitch;
    PanField panField;
    PanKnob panKnob;
    ValueField panValueField;
    ValueField lowsValueField;
    OutMeter outMeter;

    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> xoverAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> monoAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> lawAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> modeAttachment;

    std::unique_ptr<SettingsDialog> settingsDialog;
    std::unique_ptr<CentredOverlay> feedbackOverlay;
    std::unique_ptr<CentredOverlay> aboutOverlay;
    std::unique_ptr<juce::Component> notesPopover;
    std::unique_ptr<juce::Component> savePopover;
    std::unique_ptr<juce::MouseListener> notesCloser;
    std::unique_ptr<juce::MouseListener> saveCloser;
    std::unique_ptr<juce::FileChooser> importChooser;

    EngineSettings engineSettings;
    juce::TooltipWindow tooltipWindow;

    /** The settings button's tooltip while no update is ready. */
    static const char* const settingsTooltip;

    /** The time in seconds that the meter's ballistics run on (the high-resolution counter). */
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes() / 1000.0; };

    /** The keys of the preset menu's entries as the menu opened, by item id. */
    juce::StringArray presetMenuKeys;

    /** Wraps a panel in a centred overlay in the slot (replacing what it held) and shows it. */
    void showOverlay (std::unique_ptr<CentredOverlay>& slot, std::unique_ptr<juce::Component> panel, int width);
    /** Shows a panel under its header button, kept inside the content's margins, with a closer that
        closes it on a click elsewhere. Only while both slots are empty. */
    void showPopover (std::unique_ptr<juce::Component>& slot, std::unique_ptr<juce::MouseListener>& closerSlot,
                      std::unique_ptr<juce::Component> panel, juce::Component& anchor, bool alignRight);
    void closePopover (std::unique_ptr<juce::Component>& slot, std::unique_ptr<juce::MouseListener>& closerSlot);

private:
    /** Hands Escape to the settings dialog or centred overlay on top, whatever had the focus; true
        when that took the key. */
    bool passEscapeToTopOverlay (const juce::KeyPress& key);
    void dismissOverlay (juce::Component::SafePointer<CentredOverlay> overlay);
    void recentreFeedbackPanel();
    void showNotesDot();
    void syncNotesPanel();

    void buildHeader();
    void buildBody();
    void layoutBody();
    void xoverOn();
    void updateTrayTooltip (int count, bool open);
    juce::String settingsButtonTooltip (bool ready) const;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Content)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Content)
};
} // namespace kivane
