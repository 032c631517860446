/*
 * Paints the plug-in's UI controls, each in a list of states, to PNG sheets at 1x and 2x. One
 * Parameters processor holds all the parameters: each sheet function builds controls bound to it
 * and adds rows whose prepare callback sets parameter values through setOnly and sets flags on the
 * control. Sheet::save then runs the rows in order, snapshots each control and lays the snapshots
 * out with captions under a title. Rows with a pointer callback put the control on the desktop
 * through Stage and send it mouse events; they are drawn only when pointerStates is true. The
 * meter sheet is drawn directly, and writePng files each image under a folder named by its scale.
 */
#include "ControlsGallery.h"

#include "engine/ParameterLayout.h"
#include "ui/ChoiceSwitch.h"
#include "ui/CrossoverGraph.h"
#include "ui/DelayGraph.h"
#include "ui/EngineSettings.h"
#include "ui/KivaneFonts.h"
#include "ui/Knob.h"
#include "ui/LawGraph.h"
#include "ui/OutMeter.h"
#include "ui/PanField.h"
#include "ui/PanKnob.h"
#include "ui/Theme.h"
#include "ui/ValueField.h"

#include "support/GuiDisplay.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <iostream>
#include <optional>
#include <vector>

namespace kivane::gallery
{
namespace
{
    // Every sheet is drawn once at each scale; writePng names the folder after the scale as an
    // integer, giving "1x" and "2x".
    constexpr float scales[] = { 1.0f, 2.0f };

    //==============================================================================
    // The eleven parameters, on a processor of their own: the controls need real parameters, and the
    // gallery needs none of the plug-in's own per-instance machinery.
    struct Parameters : juce::AudioProcessor
    {
        // The tree state builds the parameters from createLayout and adds them to this processor,
        // with no undo manager.
        Parameters() : state (*this, nullptr, parameterTreeType, createLayout()) {}

        // None of these overrides does anything: no audio is processed, there is no editor, there
        // is one program and no state is saved or restored.
        const juce::String getName() const override { return "Gallery"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        using juce::AudioProcessor::processBlock;
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}

        // Looks the parameter up by ID and dereferences the result unchecked, so the ID must be
        // one of the layout's.
        juce::RangedAudioParameter& operator[] (const char* id) { return *state.getParameter (id); }

        juce::AudioParameterChoice& choice (const char* id)
        {
            // The cast result is dereferenced unchecked, so only IDs of choice parameters may be
            // passed.
            return *dynamic_cast<juce::AudioParameterChoice*> (state.getParameter (id));
        }

        /** Sets real values by ID; every other parameter goes back to its default. */
        void setOnly (std::initializer_list<std::pair<const char*, float>> values)
        {
            // Every parameter is reset to its default first, so a row's parameter values never
            // depend on the row before it; flags on the controls, such as lit, are left as they
            // are.
            for (const auto* id : paramIDs::all)
                (*this)[id].setValueNotifyingHost ((*this)[id].getDefaultValue());

            // Values are in real units, converted by each parameter's own range: maxDelay 2.0f is
            // the normalised value for 2 ms, and for a choice 2.0f is the third option.
            for (const auto& [id, value] : values)
                (*this)[id].setValueNotifyingHost ((*this)[id].convertTo0to1 (value));
        }

        // Gives the graphs and the pan field the current parameter values in real units; they call
        // it through getSettings every time they need them.
        EngineSettings settings()
        {
            // One value per parameter in the order of paramIDs::all; the loop walks the same
            // order, so values[i] belongs to all[i].
            std::array<float, paramIDs::count> values{};

            for (size_t i = 0; i < values.size(); ++i)
            {
                auto& p = (*this)[paramIDs::all[i]];
                // getValue is normalised, and convertFrom0to1 turns it back into real units,
                // undoing what setOnly does.
                values[i] = p.convertFrom0to1 (p.getValue());
            }

            return EngineSettings::fromValues (values);
        }

        // Owns the parameters that the controls hold by reference, so it must outlive every
        // control made from it.
        juce::AudioProcessorValueTreeState state;
    };

    //==============================================================================
    // A component on the desktop with the pointer over it: the pointer is moved on the display (the
    // framework reads its position back from there) and each event is handed to the window's peer,
    // so the component sees the mouse as it would in use.
    class Stage
    {
    public:
        // The component becomes a desktop window with a peer of its own, which send needs to
        // deliver mouse events.
        explicit Stage (juce::Component& c) : component (c)
        {
            component.setTopLeftPosition (60, 60);
            component.addToDesktop (0);
            component.setVisible (true);
        }

        // A held button is released first, at the point where the last event went, and the pointer
        // then moves to (-40, -40), outside the component; the global modifiers that send set are
        // cleared before the component leaves the desktop.
        ~Stage()
        {
            if (buttons.isAnyMouseButtonDown())
                send (last, {});

            send ({ -40.0f, -40.0f }, {});
            juce::ModifierKeys::currentModifiers = {};
            component.removeFromDesktop();
        }

        // Keeps whatever buttons are held, so a move after press is a drag.
        void move (juce::Point<float> p) { send (p, buttons); }

        // A move to the point without buttons comes first, then the same point with the left
        // button held, which the peer receives as a press.
        void press (juce::Point<float> p)
        {
            send (p, {});
            buttons = juce::ModifierKeys::leftButtonModifier;
            send (p, buttons);
        }

    private:
        void send (juce::Point<float> p, juce::ModifierKeys mods)
        {
            // Converts the local point to global logical coordinates, then to physical pixels, the
            // units in which the display's pointer is placed.
            const auto screen =
                juce::Desktop::getInstance().getDisplays().logicalToPhysical (component.localPointToGlobal (p));
            // The pointer is moved and the display synced before the event is sent, because the
            // framework reads the pointer position back from the display.
            gui::display::movePointer (juce::roundToInt (screen.x), juce::roundToInt (screen.y));
            gui::display::sync();

            // Set before the event so that code reading the current modifiers while handling it
            // sees the same buttons as the event.
            juce::ModifierKeys::currentModifiers = mods;

            // Without a peer the pointer still moves but no event is sent; each event is stamped
            // 500 ms after the one before, counted from the current time.
            if (auto* peer = component.getPeer())
                peer->handleMouseEvent (
                    juce::MouseInputSource::InputSourceType::mouse, p, mods, juce::MouseInputSource::defaultPressure,
                    juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis() + (eventTime += 500));

            // Kept so the destructor can release a held button at the point where it is.
            last = p;
        }

        juce::Component& component;
        // Empty until press sets the left button; nothing clears it again before the destructor.
        juce::ModifierKeys buttons;
        juce::Point<float> last;
        // Grows by 500 on every send, so no two events get the same time.
        juce::int64 eventTime = 0;
    };

    //==============================================================================
    // A sheet: a title, then one row per state, a caption at the left of each.
    struct Sheet
    {
        // Several rows may point at one component; each row's prepare gives it the state that row
        // shows.
        struct Row
        {
            juce::String caption;
            juce::Component* component;
            std::function<void()> prepare;
            std::function<void (Stage&)> pointer; // only with a display
        };

        juce::String name, title;
        juce::Colour background;
        std::vector<Row> rows;

        // The pointer callback defaults to empty, which makes a row that needs no mouse.
        void add (const juce::String& caption, juce::Component& c, std::function<void()> prepare,
                  std::function<void (Stage&)> pointer = {})
        {
            rows.push_back ({ caption, &c, std::move (prepare), std::move (pointer) });
        }

        // Every row is run and snapshotted before anything is drawn; rows share components, so
        // each snapshot has to be taken straight after that row's own prepare and pointer steps.
        void save (const juce::File& folder, bool pointerStates) const
        {
            struct Shot
            {
                juce::String caption;
                juce::Rectangle<int> bounds;
                std::vector<juce::Image> images; // one per scale
            };

            std::vector<Shot> shots;

            for (const auto& row : rows)
            {
                // Rows that need the mouse are dropped entirely without pointerStates, so neither
                // the layout nor the height counts them.
                if (row.pointer && !pointerStates)
                    continue;

                row.prepare();
                // The bounds are read after prepare, so a prepare step that changed the size would
                // be reflected.
                Shot shot{ row.caption, row.component->getLocalBounds(), {} };
                // The stage lives until the end of this pass, so the snapshots are taken while the
                // pointer is still over the component and any button is still down; its destructor
                // releases them before the next row.
                std::optional<Stage> stage;

                if (row.pointer)
                {
                    stage.emplace (*row.component);
                    row.pointer (*stage);
                }

                // One snapshot per scale, clipped to the component's bounds, in the order of
                // scales, so images[s] belongs to scales[s].
                for (auto scale : scales)
                    shot.images.push_back (row.component->createComponentSnapshot (shot.bounds, true, scale));

                shots.push_back (std::move (shot));
            }

            // The layout is in logical pixels; each image is drawn scaled afterwards.
            constexpr int margin = 20, captionWidth = 250, titleHeight = 40, gap = 16;
            // One gap is taken off because the loop adds a gap after every row, the last included;
            // for two rows of 50 px the height is 40 + 40 - 16 + 2 * (50 + 16) = 196, which is 20
            // + 40 + 50 + 16 + 50 + 20.
            auto width = 0, height = margin * 2 + titleHeight - gap;

            for (const auto& shot : shots)
            {
                width = std::max (width, shot.bounds.getWidth());
                // A row is at least 20 px high, even beside a shorter control.
                height += std::max (shot.bounds.getHeight(), 20) + gap;
            }

            // For the 552 px pan field as the widest shot, the sheet is 552 + 40 + 250 = 842 px
            // wide.
            width += margin * 2 + captionWidth;
            const auto fonts = sharedFonts();

            for (size_t s = 0; s < std::size (scales); ++s)
            {
                const auto scale = scales[s];
                // The pixel size is the logical size times the scale, rounded; the transform below
                // lets every drawing call use logical coordinates.
                juce::Image image (juce::Image::ARGB, juce::roundToInt (static_cast<float> (width) * scale),
                                   juce::roundToInt (static_cast<float> (height) * scale), true);
                {
                    juce::Graphics g (image);
                    g.addTransform (juce::AffineTransform::scale (scale));
                    g.fillAll (background);
                    g.setColour (theme::text);
                    g.setFont (fonts->makeFont (15.0f, 600));
                    g.drawText (title, margin, margin, width - 2 * margin, 24, juce::Justification::centredLeft, false);

                    // Rows start under the title band and move down by the same amounts the height
                    // was summed from, so the last row ends one margin above the bottom.
                    auto y = margin + titleHeight;

                    for (const auto& shot : shots)
                    {
                        const auto rowHeight = std::max (shot.bounds.getHeight(), 20);
                        g.setColour (theme::textMuted);
                        g.setFont (fonts->makeFont (12.0f, 400));
                        // The caption keeps 12 px clear of the control column and may wrap onto up
                        // to three lines.
                        g.drawFittedText (shot.caption, margin, y, captionWidth - 12, rowHeight,
                                          juce::Justification::centredLeft, 3);
                        // The snapshot taken at this scale is drawn into the control's logical
                        // bounds, which the scaling transform maps back to the snapshot's own
                        // pixel size.
                        g.drawImage (shot.images[s],
                                     juce::Rectangle<float> (static_cast<float> (margin + captionWidth),
                                                             static_cast<float> (y),
                                                             static_cast<float> (shot.bounds.getWidth()),
                                                             static_cast<float> (shot.bounds.getHeight())));
                        y += rowHeight + gap;
                    }
                }

                // Each scale writes a file of the same name into its own folder.
                writePng (image, folder, scale, name);
            }
        }
    };

    /** A component that only holds others, laid out by their bounds. */
    struct Holder : juce::Component
    {
        // Children are given as pointers with bounds local to the holder; they are added, not
        // owned, so each must outlive the holder.
        Holder (int w, int h, std::initializer_list<std::pair<juce::Component*, juce::Rectangle<int>>> children)
        {
            setSize (w, h);

            for (const auto& [child, bounds] : children)
            {
                addAndMakeVisible (*child);
                child->setBounds (bounds);
            }
        }
    };

    //==============================================================================
    void knobs (Parameters& p, const juce::File& folder, bool pointerStates)
    {
        // Each knob serves several rows; the rows differ only in what their prepare sets.
        Knob delay (p[paramIDs::maxDelay]), crossover (p[paramIDs::xoverHz]);
        delay.setSize (50, 50);
        crossover.setSize (50, 50);

        Sheet sheet{ "knob", "Knob", theme::card, {} };
        sheet.add ("Max delay 0.50 ms (default), lit", delay, [&] { p.setOnly ({}); });
        // Only clears lit, so this row shows the values the row before set; moving the rows around
        // would change what it shows.
        sheet.add ("Max delay 0.50 ms, unlit", delay, [&] { delay.lit = false; });
        sheet.add ("Max delay 0 ms: no value arc", delay,
                   [&]
                   {
                       // The row before left lit false, so it is set again here.
                       delay.lit = true;
                       p.setOnly ({ { paramIDs::maxDelay, 0.0f } });
                   });
        sheet.add ("Max delay 2 ms: the whole arc", delay, [&] { p.setOnly ({ { paramIDs::maxDelay, 2.0f } }); });
        sheet.add ("Crossover 1.50 kHz", crossover, [&] { p.setOnly ({}); });
        sheet.add ("Crossover 20 kHz", crossover, [&] { p.setOnly ({ { paramIDs::xoverHz, 20000.0f } }); });
        sheet.add (
            "Under the mouse", delay, [&] { p.setOnly ({}); },
            [] (Stage& s) {
                // The middle of the 50 px knob.
                s.move ({ 25, 25 });
            });
        sheet.add (
            "Pressed and dragged up", delay, [&] { p.setOnly ({}); },
            [] (Stage& s)
            {
                // Pressed 10 px above the bottom edge, then dragged 30 px up.
                s.press ({ 25, 40 });
                s.move ({ 25, 10 });
            });
        sheet.save (folder, pointerStates);
    }

    void panKnobs (Parameters& p, const juce::File& folder, bool pointerStates)
    {
        PanKnob knob (p[paramIDs::pan], p[paramIDs::lowsPan]);
        knob.setSize (224, 224);
        // The knob's centre is (112, 112) on a 224 px side; the ring lies ringInset inside the
        // edge, so points at the centre plus or minus ring lie on it.
        const auto ring = 112.0f - PanKnob::ringInset;

        Sheet sheet{ "pan-knob", "PanKnob", theme::card, {} };
        sheet.add ("Centre, X-Over off", knob,
                   [&]
                   {
                       // xoverOn is a flag on the knob, apart from the xover parameter; the rows
                       // set the two together, on or off.
                       knob.xoverOn = false;
                       p.setOnly ({});
                   });
        sheet.add (
            "L 35%, lows R 50%, X-Over on", knob,
            [&]
            {
                knob.xoverOn = true;
                p.setOnly ({ { paramIDs::pan, -0.35f }, { paramIDs::lowsPan, 0.5f }, { paramIDs::xover, 1.0f } });
            });
        sheet.add ("Hard left, lows R 40%, X-Over off", knob,
                   [&]
                   {
                       knob.xoverOn = false;
                       p.setOnly ({ { paramIDs::pan, -1.0f }, { paramIDs::lowsPan, 0.4f } });
                   });
        sheet.add ("Hard right, lows hard left, X-Over on", knob,
                   [&]
                   {
                       knob.xoverOn = true;
                       p.setOnly ({ { paramIDs::pan, 1.0f }, { paramIDs::lowsPan, -1.0f }, { paramIDs::xover, 1.0f } });
                   });
        sheet.add (
            "Under the mouse, on the cap", knob,
            [&]
            {
                knob.xoverOn = true;
                p.setOnly ({ { paramIDs::pan, 0.3f }, { paramIDs::xover, 1.0f } });
            },
            [] (Stage& s) {
                s.move ({ 112, 112 });
            });
        sheet.add (
            "Under the mouse, on the ring, X-Over off", knob,
            [&]
            {
                knob.xoverOn = false;
                p.setOnly ({ { paramIDs::pan, 0.3f }, { paramIDs::lowsPan, -0.2f } });
            },
            [ring] (Stage& s) {
                s.move ({ 112, 112 + ring });
            });
        sheet.add (
            "Under the mouse, on the ring, X-Over on", knob,
            [&]
            {
                knob.xoverOn = true;
                p.setOnly ({ { paramIDs::pan, 0.3f }, { paramIDs::lowsPan, -0.2f }, { paramIDs::xover, 1.0f } });
            },
            [ring] (Stage& s) {
                s.move ({ 112, 112 + ring });
            });
        sheet.add (
            "Pressed on the ring and dragged, X-Over on", knob,
            [&]
            {
                knob.xoverOn = true;
                p.setOnly ({ { paramIDs::pan, 0.3f }, { paramIDs::xover, 1.0f } });
            },
            [ring] (Stage& s)
            {
                // Pressed at the top of the ring, then moved 60 px to the left while the button is
                // held.
                s.press ({ 112, 112 - ring });
                s.move ({ 112 - 60, 112 - ring });
            });
        sheet.save (folder, pointerStates);
    }

    void valueFields (Parameters& p, const juce::File& folder, bool pointerStates)
    {
        ValueField crossover (p[paramIDs::xoverHz], false), delay (p[paramIDs::maxDelay], false);
        crossover.setSize (206, 32);
        delay.setSize (206, 32);

        ValueField panAlone (p[paramIDs::pan], true);
        panAlone.setSize (156, 34);

        ValueField pan (p[paramIDs::pan], true), lows (p[paramIDs::lowsPan], true);
        lows.label = "LOWS";
        lows.accent = theme::lows;
        // The pan and lows fields sit side by side in one 292 px holder, 12 px apart.
        Holder panAndLows (292, 34, { { &pan, { 0, 0, 140, 34 } }, { &lows, { 152, 0, 140, 34 } } });

        ValueField trayPan (p[paramIDs::pan], false), trayLows (p[paramIDs::lowsPan], false),
            trayCrossover (p[paramIDs::xoverHz], false);
        trayPan.label = "PAN";
        trayLows.label = "LOWS";
        trayLows.accent = theme::lows;
        trayCrossover.label = "X-OVER";
        trayLows.lit = false;
        // All three tray fields are made compact; only trayLows is unlit.
        for (auto* f : { &trayPan, &trayLows, &trayCrossover })
            f->compact = true;
        Holder tray (372, 24,
                     { { &trayPan, { 0, 0, 116, 24 } },
                       { &trayLows, { 124, 0, 116, 24 } },
                       { &trayCrossover, { 248, 0, 124, 24 } } });

        Sheet sheet{ "value-field", "ValueField", theme::card, {} };
        sheet.add ("Crossover, lit", crossover, [&] { p.setOnly ({}); });
        // Only clears lit, so it shows the defaults the row before set.
        sheet.add ("Crossover, unlit", crossover, [&] { crossover.lit = false; });
        sheet.add ("Max delay 2 ms", delay, [&] { p.setOnly ({ { paramIDs::maxDelay, 2.0f } }); });
        sheet.add ("Typing a value", delay,
                   [&]
                   {
                       p.setOnly ({});
                       // The typed text is set without a change message, so the parameter keeps
                       // its value and the snapshot shows the entry box with "1.5" in it; nothing
                       // is typed if no entry is there.
                       delay.openTextEntry();
                       if (auto* entry = delay.getTextEntry())
                           entry->setText ("1.5", false);
                   });
        sheet.add ("PAN alone (pan style), centred", panAlone, [&] { p.setOnly ({ { paramIDs::pan, 0.0f } }); });
        sheet.add (
            "PAN L 35% beside LOWS R 50%", panAndLows,
            [&] {
                p.setOnly ({ { paramIDs::pan, -0.35f }, { paramIDs::lowsPan, 0.5f }, { paramIDs::xover, 1.0f } });
            });
        sheet.add (
            "Tray card: compact, LOWS unlit", tray,
            [&] {
                p.setOnly ({ { paramIDs::pan, 1.0f }, { paramIDs::lowsPan, -0.2f }, { paramIDs::xoverHz, 250.0f } });
            });
        sheet.add (
            "Under the mouse", crossover,
            [&]
            {
                // Row 724 left crossover unlit, so lit is set again.
                crossover.lit = true;
                p.setOnly ({});
            },
            [] (Stage& s) {
                s.move ({ 100, 16 });
            });
        sheet.add (
            "Dragged (past the 3 px threshold)", crossover, [&] { p.setOnly ({}); },
            [] (Stage& s)
            {
                // Pressed, then moved 12 px up to 8.
                s.press ({ 100, 20 });
                s.move ({ 100, 8 });
            });
        sheet.save (folder, pointerStates);
    }

    void choiceSwitches (Parameters& p, const juce::File& folder, bool pointerStates)
    {
        ChoiceSwitch method (p.choice (paramIDs::method), { theme::accent, theme::yellow, theme::blue },
                             { "Pan method" }, false);
        method.setSize (244, 36);
        ChoiceSwitch band (p.choice (paramIDs::delayBand), { theme::lows, theme::yellow, theme::accent },
                           { "Delay band" }, true);
        band.setSize (168, 28);

        Sheet sheet{ "choice-switch", "ChoiceSwitch", theme::card, {} };
        sheet.add ("Method: Volume", method, [&] { p.setOnly ({}); });
        // A choice value is the option's index, so 1.0f picks the second option and 2.0f the
        // third.
        sheet.add ("Method: Both", method, [&] { p.setOnly ({ { paramIDs::method, 1.0f } }); });
        sheet.add ("Method: Delay", method, [&] { p.setOnly ({ { paramIDs::method, 2.0f } }); });
        sheet.add ("Delay band (compact): Lows, lit", band, [&] { p.setOnly ({ { paramIDs::delayBand, 0.0f } }); });
        sheet.add ("Delay band: Both, unlit", band,
                   [&]
                   {
                       // Only this row and the one before use band, so leaving it unlit affects
                       // nothing else.
                       band.lit = false;
                       p.setOnly ({});
                   });
        sheet.add (
            "Under the mouse on Delay", method, [&] { p.setOnly ({}); },
            [] (Stage& s) {
                // Near the right end of the 244 px switch, at half its height.
                s.move ({ 200, 18 });
            });
        sheet.add (
            "Under the mouse on the selected option", method, [&] { p.setOnly ({}); },
            [] (Stage& s) {
                s.move ({ 40, 18 });
            });
        sheet.save (folder, pointerStates);
    }

    void panFields (Parameters& p, const juce::File& folder, bool pointerStates)
    {
        PanField field (p[paramIDs::pan], p[paramIDs::lowsPan]);
        field.setSize (552, 198);
        // Reads the parameters each time it is called, so the field draws whatever the latest
        // prepare set.
        field.getSettings = [&p] { return p.settings(); };

        Sheet sheet{ "pan-field", "PanField", theme::card, {} };
        sheet.add ("Centre, X-Over off", field, [&] { p.setOnly ({}); });
        sheet.add (
            "L 35%, lows R 50%, X-Over on", field,
            [&] {
                p.setOnly ({ { paramIDs::pan, -0.35f }, { paramIDs::lowsPan, 0.5f }, { paramIDs::xover, 1.0f } });
            });
        sheet.add ("Hard left: the sweep down to the base line", field,
                   [&] {
                       p.setOnly ({ { paramIDs::pan, -1.0f } });
                   });
        sheet.add ("Hard right, lows hard left, X-Over on", field,
                   [&] {
                       p.setOnly ({ { paramIDs::pan, 1.0f }, { paramIDs::lowsPan, -1.0f }, { paramIDs::xover, 1.0f } });
                   });
        sheet.add (
            "Under the mouse", field,
            [&] {
                p.setOnly ({ { paramIDs::pan, 0.5f } });
            },
            [] (Stage& s) {
                s.move ({ 420, 60 });
            });
        sheet.save (folder, pointerStates);
    }

    void crossoverGraphs (Parameters& p, const juce::File& folder, bool pointerStates)
    {
        // The crossover frequency is passed by reference and the xover switch by pointer.
        CrossoverGraph graph (p[paramIDs::xoverHz], &p[paramIDs::xover]);
        graph.setSize (268, 56);
        graph.getSettings = [&p] { return p.settings(); };

        Sheet sheet{ "crossover-graph", "CrossoverGraph", theme::card, {} };
        sheet.add ("X-Over on, 1.50 kHz", graph, [&] { p.setOnly ({ { paramIDs::xover, 1.0f } }); });
        sheet.add ("X-Over on, 200 Hz", graph,
                   [&] {
                       p.setOnly ({ { paramIDs::xover, 1.0f }, { paramIDs::xoverHz, 200.0f } });
                   });
        sheet.add ("X-Over on, 20 Hz", graph,
                   [&] {
                       p.setOnly ({ { paramIDs::xover, 1.0f }, { paramIDs::xoverHz, 20.0f } });
                   });
        sheet.add ("X-Over on, 20 kHz", graph,
                   [&] {
                       p.setOnly ({ { paramIDs::xover, 1.0f }, { paramIDs::xoverHz, 20000.0f } });
                   });
        sheet.add ("X-Over off, Both, delay on the lows: active", graph,
                   [&] {
                       p.setOnly ({ { paramIDs::method, 1.0f }, { paramIDs::delayBand, 0.0f } });
                   });
        sheet.add ("X-Over off: everything pans together", graph, [&] { p.setOnly ({}); });
        sheet.add (
            "Pressed and dragged", graph,
            [&] {
                p.setOnly ({ { paramIDs::xover, 1.0f } });
            },
            [] (Stage& s)
            {
                // Pressed in the middle of the 268 px graph and dragged 54 px to the left.
                s.press ({ 134, 30 });
                s.move ({ 80, 30 });
            });
        sheet.save (folder, pointerStates);
    }

    void lawGraphs (Parameters& p, const juce::File& folder)
    {
        LawGraph graph;
        graph.setSize (268, 50);
        graph.getSettings = [&p] { return p.settings(); };
        // The same kind of graph at a taller size, for the last row.
        LawGraph large;
        large.setSize (268, 120);
        large.getSettings = [&p] { return p.settings(); };

        Sheet sheet{ "law-graph", "LawGraph", theme::card, {} };
        const char* laws[] = { "Linear", "3 dB", "4.5 dB", "6 dB" };

        // The loop index is the law parameter's option index, in the same order as laws; the
        // lambda takes law by value, since save runs it after the loop has ended.
        for (int law = 0; law < 4; ++law)
            sheet.add (juce::String (laws[law]) + ", L 35%", graph,
                       [&p, law] {
                           p.setOnly ({ { paramIDs::law, static_cast<float> (law) }, { paramIDs::pan, -0.35f } });
                       });

        sheet.add ("6 dB, hard left", graph,
                   [&] {
                       p.setOnly ({ { paramIDs::law, 3.0f }, { paramIDs::pan, -1.0f } });
                   });
        sheet.add ("3 dB, R 60%, lows L 50%, X-Over on", graph,
                   [&] {
                       p.setOnly ({ { paramIDs::pan, 0.6f }, { paramIDs::lowsPan, -0.5f }, { paramIDs::xover, 1.0f } });
                   });
        sheet.add ("Method Delay: no level change", graph,
                   [&] {
                       p.setOnly ({ { paramIDs::method, 2.0f }, { paramIDs::pan, 0.5f } });
                   });
        sheet.add ("Taller: 4.5 dB, R 60%, lows L 50%", large,
                   [&]
                   {
                       p.setOnly ({ { paramIDs::law, 2.0f },
                                    { paramIDs::pan, 0.6f },
                                    { paramIDs::lowsPan, -0.5f },
                                    { paramIDs::xover, 1.0f } });
                   });
        // Passing false makes no difference here, since none of these rows has a pointer callback.
        sheet.save (folder, false);
    }

    void delayGraphs (Parameters& p, const juce::File& folder)
    {
        DelayGraph graph;
        graph.setSize (268, 50);
        graph.getSettings = [&p] { return p.settings(); };

        Sheet sheet{ "delay-graph", "DelayGraph", theme::card, {} };
        sheet.add (
            "Both, both bands, L 50%, 0.6 ms", graph,
            [&] {
                p.setOnly ({ { paramIDs::method, 1.0f }, { paramIDs::pan, -0.5f }, { paramIDs::maxDelay, 0.6f } });
            });
        sheet.add ("Delay, X-Over on, R 80%, lows L 40%", graph,
                   [&]
                   {
                       p.setOnly ({ { paramIDs::method, 2.0f },
                                    { paramIDs::pan, 0.8f },
                                    { paramIDs::lowsPan, -0.4f },
                                    { paramIDs::xover, 1.0f },
                                    { paramIDs::maxDelay, 1.0f } });
                   });
        sheet.add (
            "Both, lows only, R 100%", graph,
            [&] {
                p.setOnly ({ { paramIDs::method, 1.0f }, { paramIDs::delayBand, 0.0f }, { paramIDs::pan, 1.0f } });
            });
        sheet.add ("Both, highs only, X-Over on, L 70%", graph,
                   [&]
                   {
                       p.setOnly ({ { paramIDs::method, 1.0f },
                                    { paramIDs::delayBand, 2.0f },
                                    { paramIDs::pan, -0.7f },
                                    { paramIDs::xover, 1.0f } });
                   });
        sheet.add (
            "Delay, 2 ms, hard right", graph,
            [&] {
                p.setOnly ({ { paramIDs::method, 2.0f }, { paramIDs::pan, 1.0f }, { paramIDs::maxDelay, 2.0f } });
            });
        sheet.add ("Volume only: no delay", graph, [&] { p.setOnly ({ { paramIDs::pan, -0.5f } }); });
        // None of these rows has a pointer callback either.
        sheet.save (folder, false);
    }

    void meters (const juce::File& folder)
    {
        struct Level
        {
            const char* caption;
            float level, hold, peak;
        };

        // Level, hold and peak are in dB; the left channel uses them as given.
        const Level levels[] = {
            { "Silence", -100.0f, -100.0f, -100.0f },  { "-18 dB", -18.0f, -15.0f, -12.4f },
            { "-6 dB, held -3", -6.0f, -3.0f, -3.0f }, { "0 dB", 0.0f, 0.0f, 0.0f },
            { "Over: +0.3", -1.0f, 0.0f, 0.3f },       { "Below -48", -60.0f, -50.0f, -20.0f },
        };

        // Meters are painted straight into the image without a Sheet, one column each, with the
        // caption above.
        constexpr int margin = 20, titleHeight = 40, captionHeight = 24, columnGap = 24, w = 80, h = 506;
        const auto count = static_cast<int> (std::size (levels));
        // For the six levels the sheet is 40 + 6 * 80 + 5 * 24 = 640 px wide and 40 + 40 + 24 +
        // 506 = 610 px high.
        const auto width = margin * 2 + count * w + (count - 1) * columnGap;
        const auto height = margin * 2 + titleHeight + captionHeight + h;
        const auto fonts = sharedFonts();

        OutMeter meter;
        meter.setSize (w, h);

        for (auto scale : scales)
        {
            juce::Image image (juce::Image::ARGB, juce::roundToInt (static_cast<float> (width) * scale),
                               juce::roundToInt (static_cast<float> (height) * scale), true);
            {
                juce::Graphics g (image);
                g.addTransform (juce::AffineTransform::scale (scale));
                g.fillAll (theme::card);
                g.setColour (theme::text);
                g.setFont (fonts->makeFont (15.0f, 600));
                g.drawText ("OutMeter", margin, margin, width - 2 * margin, 24, juce::Justification::centredLeft,
                            false);

                for (int i = 0; i < count; ++i)
                {
                    const auto& l = levels[static_cast<size_t> (i)];
                    const auto x = margin + i * (w + columnGap);
                    meter.levelLeft = l.level;
                    // The right channel's level and hold are drawn 4 dB below the left's.
                    meter.levelRight = l.level - 4.0f;
                    meter.holdLeft = l.hold;
                    meter.holdRight = l.hold - 4.0f;
                    meter.peak = l.peak;

                    g.setColour (theme::textMuted);
                    g.setFont (fonts->makeFont (12.0f, 400));
                    // The caption is centred on the column and may run half a gap into the space
                    // on each side.
                    g.drawText (l.caption, x - columnGap / 2, margin + titleHeight, w + columnGap, captionHeight - 6,
                                juce::Justification::centred, false);

                    // The saved state restores the origin after each meter; setOrigin adds to the
                    // scaling transform, so each meter is scaled with the rest.
                    juce::Graphics::ScopedSaveState state (g);
                    g.setOrigin (x, margin + titleHeight + captionHeight);
                    // Painted directly through the graphics context, with no window or snapshot.
                    meter.paintEntireComponent (g, true);
                }
            }

            writePng (image, folder, scale, "out-meter");
        }
    }
} // namespace

void paintControls (const juce::File& folder, bool pointerStates)
{
    // One set of parameters is shared by every sheet; each row's setOnly resets it before use.
    Parameters parameters;

    knobs (parameters, folder, pointerStates);
    panKnobs (parameters, folder, pointerStates);
    valueFields (parameters, folder, pointerStates);
    choiceSwitches (parameters, folder, pointerStates);
    panFields (parameters, folder, pointerStates);
    crossoverGraphs (parameters, folder, pointerStates);
    // The law and delay graphs and the meters take no pointerStates, as none of their rows uses
    // the mouse.
    lawGraphs (parameters, folder);
    delayGraphs (parameters, folder);
    meters (folder);

    // Without a display the mouse rows were skipped, and this line says so on standard error.
    if (!pointerStates)
        std::cerr << "no display: the controls under the mouse and pressed are left out (run under xvfb-run)\n";
}

void writePng (const juce::Image& image, const juce::File& folder, float scale, const juce::String& name)
{
    // For scale 2 and name "knob" the file is folder/2x/knob.png.
    const auto file = folder.getChildFile (juce::String (static_cast<int> (scale)) + "x").getChildFile (name + ".png");
    file.getParentDirectory().createDirectory();
    // Deleted first because a FileOutputStream on an existing file writes at its end instead of
    // replacing it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;

    // The path of each file written goes to standard output, and a failure to open or write goes
    // to standard error.
    if (out.openedOk() && png.writeImageToStream (image, out))
        std::cout << file.getFullPathName() << "\n";
    else
        std::cerr << "could not write " << file.getFullPathName() << "\n";
}
} // namespace kivane::gallery
