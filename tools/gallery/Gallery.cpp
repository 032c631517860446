// kivane-gallery: paints the look of the interface into PNG files for people to look at: every
// button and switch in each of its states, tooltips, a plain and an icon popup menu, the mark and
// the logo, at 1x and 2x.
//
//     kivane-gallery [output folder]        (default: ./gallery)
//
// The menus are real popup menus and need a display: run it under xvfb-run where there is none.
// Without a display everything else is still painted.

#include "ControlsGallery.h"
#include "EditorGallery.h"
#include "GalleryLoop.h"
#include "PanelsGallery.h"
#include "SettingsGallery.h"
#include "TrayGallery.h"
#include "ui/Buttons.h"
#include "ui/IconPath.h"
#include "ui/KivaneFonts.h"
#include "ui/KivaneLookAndFeel.h"
#include "ui/KivaneMark.h"
#include "ui/Theme.h"

#include "support/GuiDisplay.h"

#include <BinaryData.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <vector>

using namespace kivane;

namespace
{
// Every picture is painted once per entry here, giving a 1x and a 2x file of each.
constexpr float scales[] = { 1.0f, 2.0f };

// Set in main from the command line before anything is painted; save writes under it.
juce::File outputFolder;

// Writes into outputFolder, under the folder for this scale, through the shared writePng.
void save (const juce::Image& image, float scale, const juce::String& name)
{
    gallery::writePng (image, outputFolder, scale, name);
}

// Paints a picture of the given logical size at each scale and saves it.
void paintAndSave (const juce::String& name, int width, int height,
                   const std::function<void (juce::Graphics&)>& painter)
{
    // Each scale gets a fresh, cleared ARGB image sized at the logical size times the scale. The
    // painter draws in logical units through the scaling transform, so a 298 x 486 sheet becomes
    // 596 x 972 pixels at 2x.
    for (auto scale : scales)
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) width * scale),
                           juce::roundToInt ((float) height * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        painter (g);
        save (image, scale, name);
    }
}

//==============================================================================
// A sheet: one row per state of one kind of button, a caption at the left of each.
struct Sheet
{
    // A caption plus the code that puts the shared component into this row's state.
    struct Row
    {
        juce::String caption;
        std::function<void()> prepare;
    };

    juce::String name, title;
    // One component is painted in every row. Each row's prepare changes it in place, so one row's
    // state carries into the next unless prepare sets it again, and the component must outlive the
    // sheet.
    juce::Component& component;
    juce::Colour background;
    std::vector<Row> rows;

    void add (const juce::String& caption, std::function<void()> prepare)
    {
        rows.push_back ({ caption, std::move (prepare) });
    }

    // Lays out the rows from the component's size: a row is the component's height, at least 20,
    // plus the gap. For the 28 x 28 icon button with 10 rows, a row is 42, the width is 20*2 + 230
    // + 28 = 298, and the height is 40 + 40 + 42*10 - 14 = 486, with the last gap taken off.
    void paint() const
    {
        constexpr int margin = 20, captionWidth = 230, titleHeight = 40, gap = 14;
        const auto rowHeight = juce::jmax (component.getHeight(), 20) + gap;
        const auto width = margin * 2 + captionWidth + component.getWidth();
        const auto height = margin * 2 + titleHeight + rowHeight * (int) rows.size() - gap;
        const auto fonts = sharedFonts();

        // paintAndSave calls this lambda once per scale, so every prepare runs again for the 2x
        // picture. Each prepare must set the whole state it shows, not rely on the row before.
        paintAndSave (name, width, height,
                      [&] (juce::Graphics& g)
                      {
                          g.fillAll (background);
                          g.setColour (theme::text);
                          g.setFont (fonts->makeFont (15.0f, 600));
                          g.drawText (title, margin, margin, width - 2 * margin, 24, juce::Justification::centredLeft,
                                      false);

                          auto y = margin + titleHeight;

                          for (const auto& row : rows)
                          {
                              // The state is set before the caption and the component are drawn,
                              // so the component's paint sees it.
                              row.prepare();
                              g.setColour (theme::textMuted);
                              g.setFont (fonts->makeFont (12.0f, 400));
                              g.drawText (row.caption, margin, y, captionWidth - 12, component.getHeight(),
                                          juce::Justification::centredLeft, true);

                              // Saves the graphics state so the origin moved to this row's cell is
                              // undone before the next row.
                              juce::Graphics::ScopedSaveState state (g);
                              g.setOrigin (margin + captionWidth, y);
                              // Draws the component and its children without a window, so these
                              // sheets need no display.
                              component.paintEntireComponent (g, true);
                              y += rowHeight;
                          }
                      });
    }
};

using State = juce::Button::ButtonState;

// Returns a closure that enables or disables the button and sets its visual state directly, with
// no pointer involved. It holds the button by reference, so the button must outlive the closure.
std::function<void()> inState (juce::Button& button, State state, bool enabled = true)
{
    return [&button, state, enabled]
    {
        button.setEnabled (enabled);
        button.setState (state);
    };
}

// Each block builds one control at a fixed size, lists its states as rows and paints its sheet.
// The control is a local that is destroyed at the block's end, after its sheet is written.
void paintButtons (KivaneLookAndFeel& lookAndFeel)
{
    const auto closeIcon = makeIconPath ({ "M18 6 6 18", "m6 6 12 12" });
    const auto swapIcon = makeIconPath ({ "M8 3 4 7l4 4", "M4 7h16", "m16 21 4-4-4-4", "M20 17H4" });

    {
        IconButton button ("Notes",
                           makeIconPath ({ "M13.4 2H6a2 2 0 0 0-2 2v16a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2v-7.4", "M2 6h4",
                                           "M2 10h4", "M2 14h4", "M2 18h4",
                                           "M21.378 5.626a1 1 0 1 0-3.004-3.004l-5.01 5.012a2 2 0 0 0-.506.854l-.837 "
                                           "2.87a.5.5 0 0 0 .62.62l2.87-.837a2 2 0 0 0 .854-.506z" }));
        button.setSize (28, 28);
        Sheet sheet{ "icon-button", "IconButton", button, theme::surface, {} };

        // The same five rows twice, plain and then bare. Every row sets bare and the dot itself,
        // so nothing carries over from the row above.
        for (auto bare : { false, true })
        {
            const juce::String kind (bare ? "bare, " : "");
            auto set = [&button, bare] (bool dot)
            {
                button.bare = bare;
                button.showDot = dot;
            };
            // Each row gets its own copy of set, and so of bare and kind, while the button is held
            // by reference.
            sheet.add (kind + "at rest",
                       [=, &button]
                       {
                           set (false);
                           inState (button, State::buttonNormal)();
                       });
            sheet.add (kind + "under the mouse",
                       [=, &button]
                       {
                           set (false);
                           inState (button, State::buttonOver)();
                       });
            sheet.add (kind + "pressed",
                       [=, &button]
                       {
                           set (false);
                           inState (button, State::buttonDown)();
                       });
            sheet.add (kind + "disabled, under the mouse",
                       [=, &button]
                       {
                           set (false);
                           inState (button, State::buttonOver, false)();
                       });
            sheet.add (kind + "with the dot",
                       [=, &button]
                       {
                           set (true);
                           inState (button, State::buttonNormal)();
                       });
        }

        sheet.paint();
    }
    {
        PillButton pill ("Swap", swapIcon);
        pill.setSize (86, 34);
        Sheet sheet{ "pill-button", "PillButton", pill, theme::card, {} };
        // Sets the toggle with no notification, so only the look changes and no listener runs.
        auto on = [&pill] (bool isOn) { pill.setToggleState (isOn, juce::dontSendNotification); };
        sheet.add ("off, at rest",
                   [&]
                   {
                       on (false);
                       inState (pill, State::buttonNormal)();
                   });
        sheet.add ("off, under the mouse",
                   [&]
                   {
                       on (false);
                       inState (pill, State::buttonOver)();
                   });
        sheet.add ("off, pressed",
                   [&]
                   {
                       on (false);
                       inState (pill, State::buttonDown)();
                   });
        sheet.add ("on, at rest",
                   [&]
                   {
                       on (true);
                       inState (pill, State::buttonNormal)();
                   });
        sheet.add ("on, under the mouse",
                   [&]
                   {
                       on (true);
                       inState (pill, State::buttonOver)();
                   });
        sheet.paint();
    }
    {
        PowerDisc disc;
        disc.setSize (26, 26);
        Sheet sheet{ "power-disc", "PowerDisc", disc, theme::card, {} };
        auto on = [&disc] (bool isOn) { disc.setToggleState (isOn, juce::dontSendNotification); };
        sheet.add ("off, at rest",
                   [&]
                   {
                       on (false);
                       inState (disc, State::buttonNormal)();
                   });
        sheet.add ("off, under the mouse",
                   [&]
                   {
                       on (false);
                       inState (disc, State::buttonOver)();
                   });
        sheet.add ("off, held down (as under the mouse)",
                   [&]
                   {
                       on (false);
                       inState (disc, State::buttonDown)();
                   });
        sheet.add ("on, at rest",
                   [&]
                   {
                       on (true);
                       inState (disc, State::buttonNormal)();
                   });
        sheet.add ("on, under the mouse",
                   [&]
                   {
                       on (true);
                       inState (disc, State::buttonOver)();
                   });
        sheet.paint();
    }
    {
        PowerSquare power;
        power.setSize (28, 28);
        Sheet sheet{ "power-square", "PowerSquare", power, theme::surface, {} };
        auto on = [&power] (bool isOn) { power.setToggleState (isOn, juce::dontSendNotification); };
        sheet.add ("off (bypassed), at rest",
                   [&]
                   {
                       on (false);
                       inState (power, State::buttonNormal)();
                   });
        sheet.add ("off, under the mouse",
                   [&]
                   {
                       on (false);
                       inState (power, State::buttonOver)();
                   });
        sheet.add ("on, at rest",
                   [&]
                   {
                       on (true);
                       inState (power, State::buttonNormal)();
                   });
        sheet.add ("on, under the mouse",
                   [&]
                   {
                       on (true);
                       inState (power, State::buttonOver)();
                   });
        sheet.add ("on, pressed",
                   [&]
                   {
                       on (true);
                       inState (power, State::buttonDown)();
                   });
        sheet.paint();
    }
    {
        TrayButton tray;
        tray.setSize (74, 30);
        Sheet sheet{ "tray-button", "TrayButton", tray, theme::card, {} };
        // open is a plain field of the button and is set directly.
        auto open = [&tray] (bool isOpen) { tray.open = isOpen; };
        sheet.add ("closed, at rest",
                   [&]
                   {
                       open (false);
                       inState (tray, State::buttonNormal)();
                   });
        sheet.add ("closed, under the mouse",
                   [&]
                   {
                       open (false);
                       inState (tray, State::buttonOver)();
                   });
        sheet.add ("closed, pressed",
                   [&]
                   {
                       open (false);
                       inState (tray, State::buttonDown)();
                   });
        sheet.add ("open, at rest",
                   [&]
                   {
                       open (true);
                       inState (tray, State::buttonNormal)();
                   });
        sheet.add ("open, under the mouse",
                   [&]
                   {
                       open (true);
                       inState (tray, State::buttonOver)();
                   });
        sheet.paint();
    }
    {
        EditingChip chip;
        chip.setSize (260, 30);
        Sheet sheet{ "editing-chip", "EditingChip", chip, theme::surface, {} };
        // Sets both the name and the dot colour in every row, so no row inherits the previous
        // one's.
        auto edit = [&chip] (const juce::String& name, juce::Colour colour)
        {
            chip.instanceName = name;
            chip.dotColour = colour;
        };
        sheet.add ("at rest",
                   [&]
                   {
                       edit ("Lead Vocal", theme::accent);
                       inState (chip, State::buttonNormal)();
                   });
        sheet.add ("under the mouse",
                   [&]
                   {
                       edit ("Lead Vocal", theme::accent);
                       inState (chip, State::buttonOver)();
                   });
        sheet.add ("pressed",
                   [&]
                   {
                       edit ("Lead Vocal", theme::accent);
                       inState (chip, State::buttonDown)();
                   });
        sheet.add ("a track colour",
                   [&]
                   {
                       edit ("Guitar L", juce::Colour (0xffe0805c));
                       inState (chip, State::buttonNormal)();
                   });
        sheet.add ("no name",
                   [&]
                   {
                       // An empty name, for how the chip draws with none.
                       edit ({}, theme::accent);
                       inState (chip, State::buttonNormal)();
                   });
        sheet.add ("a name too long",
                   [&]
                   {
                       edit ("Doubled Rhythm Guitar, Left Side, Bridge", theme::blue);
                       inState (chip, State::buttonNormal)();
                   });
        sheet.paint();
    }
    {
        PresetBox box;
        box.setSize (236, 28);
        Sheet sheet{ "preset-box", "PresetBox", box, theme::surface, {} };
        // Sets the text, the modified flag and the menu-open flag together, so every row states
        // all three.
        auto show = [&box] (const juce::String& name, bool modified, bool menuOpen)
        {
            box.setButtonText (name);
            box.modified = modified;
            box.menuOpen = menuOpen;
        };
        sheet.add ("at rest",
                   [&]
                   {
                       show ("Init", false, false);
                       inState (box, State::buttonNormal)();
                   });
        sheet.add ("under the mouse",
                   [&]
                   {
                       show ("Init", false, false);
                       inState (box, State::buttonOver)();
                   });
        sheet.add ("pressed",
                   [&]
                   {
                       show ("Init", false, false);
                       inState (box, State::buttonDown)();
                   });
        sheet.add ("menu open",
                   [&]
                   {
                       show ("Guitar Left 60", false, true);
                       inState (box, State::buttonNormal)();
                   });
        sheet.add ("modified",
                   [&]
                   {
                       show ("Guitar Left 60", true, false);
                       inState (box, State::buttonNormal)();
                   });
        sheet.add ("a long name",
                   [&]
                   {
                       show ("Hard Right, Lows Centred and a Little Delay", false, false);
                       inState (box, State::buttonNormal)();
                   });
        sheet.paint();
    }
    {
        Switch toggle;
        toggle.setSize (120, 44);
        Sheet sheet{ "switch", "Switch", toggle, theme::popup, {} };
        auto on = [&toggle] (bool isOn) { toggle.setToggleState (isOn, juce::dontSendNotification); };
        sheet.add ("off",
                   [&]
                   {
                       on (false);
                       inState (toggle, State::buttonNormal)();
                   });
        sheet.add ("off, under the mouse",
                   [&]
                   {
                       on (false);
                       inState (toggle, State::buttonOver)();
                   });
        sheet.add ("on",
                   [&]
                   {
                       on (true);
                       inState (toggle, State::buttonNormal)();
                   });
        sheet.add ("on, under the mouse",
                   [&]
                   {
                       on (true);
                       inState (toggle, State::buttonOver)();
                   });
        sheet.paint();
    }
    {
        // The text button is painted inside a holder that carries the look-and-feel, which the
        // button takes from its parent. Disabling the holder disables the button with it.
        juce::Component holder;
        juce::TextButton button ("Install update");
        holder.setSize (124, 30);
        button.setBounds (0, 0, 124, 30);
        holder.addAndMakeVisible (button);
        holder.setLookAndFeel (&lookAndFeel);
        Sheet sheet{ "text-buttons", "Text buttons (look-and-feel)", holder, theme::popup, {} };

        // kind points to a string literal and is copied into set, so the rows can run whenever the
        // sheet paints.
        for (const auto* kind : { "primary", "secondary" })
        {
            auto set = [&, kind] (State state, bool enabled)
            {
                button.getProperties().set (KivaneLookAndFeel::kindProperty, kind);
                holder.setEnabled (enabled);
                button.setState (state);
            };
            const juce::String k (kind);
            sheet.add (k + ", at rest", [=] { set (State::buttonNormal, true); });
            sheet.add (k + ", under the mouse", [=] { set (State::buttonOver, true); });
            sheet.add (k + ", pressed", [=] { set (State::buttonDown, true); });
            // This row turns the holder off. The row after it, whether the next kind's first row
            // or "no kind", turns it back on.
            sheet.add (k + ", disabled", [=] { set (State::buttonNormal, false); });
        }

        // Removes the property altogether, for the look when none is set.
        sheet.add ("no kind",
                   [&]
                   {
                       button.getProperties().remove (KivaneLookAndFeel::kindProperty);
                       holder.setEnabled (true);
                       button.setState (State::buttonNormal);
                   });
        sheet.paint();
        // Detaches the look-and-feel from holder before holder goes out of scope.
        holder.setLookAndFeel (nullptr);
    }
}

//==============================================================================
void paintTooltips (KivaneLookAndFeel& lookAndFeel)
{
    // A single word, and titles with text after a line break. The last is built with fromUTF8 so
    // its non-ASCII characters read right.
    const juce::StringArray tips{
        "Find",
        "Swap\nThe pan to the other side, as far: 25% R becomes 25% L.",
        "Crossover\nWhere the panning takes over: above it the sound pans fully, below it less and less, gently. "
        "Turning it turns X-Over on.",
        juce::String::fromUTF8 ("Undo Pan\nSteps back through the changes you\xe2\x80\x99ve made: \xe2\x88\x92"
                                "6.0 dB "
                                "\xe2\x80\xa6 and back."),
    };

    constexpr int margin = 24, gap = 16;
    // A large area to measure against; only the width and height of the returned bounds are used,
    // and the position is replaced below.
    const juce::Rectangle<int> screen (0, 0, 2000, 2000);
    std::vector<juce::Rectangle<int>> bounds;
    int width = 0, height = margin;

    // Stacks the tips down the picture. Each starts at the running height, which then grows by its
    // own height plus the gap, and the width is the widest tip plus both margins.
    for (const auto& tip : tips)
    {
        const auto r = lookAndFeel.getTooltipBounds (tip, {}, screen);
        bounds.push_back (r.withPosition (margin, height));
        width = juce::jmax (width, r.getWidth() + 2 * margin);
        height += r.getHeight() + gap;
    }

    // Takes off the last gap and adds a bottom margin. With tips 30 and 60 high, the height runs
    // 24, 70, 146, and the picture is 146 - 16 + 24 = 154 high.
    paintAndSave ("tooltips", width, height - gap + margin,
                  [&] (juce::Graphics& g)
                  {
                      g.fillAll (theme::card);

                      for (int i = 0; i < tips.size(); ++i)
                      {
                          juce::Graphics::ScopedSaveState state (g);
                          // Each tip is drawn at its stacked position, at the size the
                          // look-and-feel gave for it.
                          g.setOrigin (bounds[(size_t) i].getPosition());
                          lookAndFeel.drawTooltip (g, tips[i], bounds[(size_t) i].getWidth(),
                                                   bounds[(size_t) i].getHeight());
                      }
                  });
}

void paintMarkAndLogo()
{
    auto mark = makeMarkDrawable();
    auto logo = juce::Drawable::createFromImageData (BinaryData::tolvarinhorizontalwhite_svg,
                                                     (size_t) BinaryData::tolvarinhorizontalwhite_svgSize);

    // If either fails to load, neither picture is painted.
    if (mark == nullptr || logo == nullptr)
    {
        std::cerr << "the mark or the logo does not read\n";
        return;
    }

    // The mark beside the title, as the header shows it, and large.
    const auto fonts = sharedFonts();
    paintAndSave ("mark", 260, 140,
                  [&] (juce::Graphics& g)
                  {
                      g.fillAll (theme::surface);
                      // The mark at 24 px, with the title beside it; the second call below draws
                      // it at 80 px.
                      mark->drawWithin (g, { 20.0f, 16.0f, 24.0f, 24.0f }, juce::RectanglePlacement::centred, 1.0f);
                      g.setColour (theme::text);
                      g.setFont (fonts->makeFont (19.0f, 600));
                      g.drawText ("kivane", 53, 16, 120, 22, juce::Justification::centredLeft, false);
                      mark->drawWithin (g, { 20.0f, 48.0f, 80.0f, 80.0f }, juce::RectanglePlacement::centred, 1.0f);
                  });

    // The logo at the size of the pan card's corner, and large.
    paintAndSave ("logo", 620, 200,
                  [&] (juce::Graphics& g)
                  {
                      g.fillAll (theme::card);
                      // Both boxes keep the same width-to-height ratio, 2881 : 674, since 84 * 674
                      // / 2881 is about 19.65.
                      logo->drawWithin (g, { 20.0f, 20.0f, 84.0f, 19.65151f }, juce::RectanglePlacement::centred, 1.0f);
                      logo->drawWithin (g, { 20.0f, 60.0f, 576.0f, 576.0f * 674.0f / 2881.0f },
                                        juce::RectanglePlacement::centred, 1.0f);
                  });
}

//==============================================================================
std::unique_ptr<juce::Drawable> iconDrawable (std::initializer_list<const char*> pathData)
{
    // Outline only: a transparent fill and a 1.8 px rounded stroke in the icon colour.
    auto icon = std::make_unique<juce::DrawablePath>();
    icon->setPath (makeIconPath (pathData));
    icon->setFill (juce::Colours::transparentBlack);
    icon->setStrokeFill (theme::icon);
    icon->setStrokeType ({ 1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });
    return icon;
}

// Builds the item field by field so it can carry an image, a shortcut text, an enabled flag and a
// tick. A null icon gives an item with no image.
void addIcon (juce::PopupMenu& menu, int id, const juce::String& text, std::unique_ptr<juce::Drawable> icon,
              const juce::String& shortcut = {}, bool enabled = true, bool ticked = false)
{
    juce::PopupMenu::Item item (text);
    item.itemID = id;
    item.image = std::move (icon);
    item.shortcutKeyDescription = shortcut;
    item.isEnabled = enabled;
    item.isTicked = ticked;
    menu.addItem (std::move (item));
}

juce::PopupMenu plainMenu (KivaneLookAndFeel& lookAndFeel)
{
    juce::PopupMenu headphones, delayOnly;
    headphones.addItem (10, "Guitar Left 60");
    headphones.addItem (11, "Guitar Right 60");
    delayOnly.addItem (20, "Head Width Left");

    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    // Init is ticked and item 3 is disabled, so both looks appear in the picture.
    menu.addItem (1, "Init", true, true);
    menu.addSubMenu ("Headphones", headphones);
    menu.addSubMenu ("Delay Only", delayOnly);
    menu.addSeparator();
    menu.addSectionHeader ("Yours");
    menu.addItem (2, "Lead Vocal Wide");
    menu.addItem (3, "Not there any more", false);
    return menu;
}

// Meant for the look-and-feel with iconMenus set in main. It mixes icons, a shortcut, a disabled
// item without an icon, a ticked item, a submenu and a section header.
juce::PopupMenu iconMenu (KivaneLookAndFeel& lookAndFeel)
{
    juce::PopupMenu group;
    group.addItem (30, "No group", true, true);

    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    addIcon (menu, 1, "Show presets folder",
             iconDrawable ({ "M20 20a2 2 0 0 0 2-2V8a2 2 0 0 0-2-2h-7.9a2 2 0 0 1-1.69-.9L9.6 3.9A2 2 0 0 0 7.93 3H4a2 "
                             "2 0 0 0-2 2v13a2 2 0 0 0 2 2Z" }));
    addIcon (menu, 2, "Import a preset" + theme::ellipsis,
             iconDrawable ({ "M15 2H6a2 2 0 0 0-2 2v16a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V7Z", "M14 2v4a2 2 0 0 0 2 2h4",
                             "M9 15h6", "M12 18v-6" }));
    menu.addSeparator();
    addIcon (menu, 3, "Undo",
             iconDrawable ({ "M9 14 4 9l5-5", "M4 9h10.5a5.5 5.5 0 0 1 5.5 5.5a5.5 5.5 0 0 1-5.5 5.5H11" }), "Ctrl+Z");
    addIcon (menu, 4, juce::String::fromUTF8 ("Use the track\xe2\x80\x99s name"), nullptr, {}, false);
    addIcon (menu, 5, "Link with its group",
             iconDrawable ({ "M9 17H7A5 5 0 0 1 7 7h2", "M15 7h2a5 5 0 1 1 0 10h-2", "M8 12h8" }), {}, true, true);
    menu.addSubMenu ("Group", group);
    menu.addSectionHeader ("Only if a copy of this project is open beside it");
    addIcon (menu, 6, "Separate from another open project",
             iconDrawable ({ "M16 3h5v5", "M8 3H3v5", "M12 22v-8.3a4 4 0 0 0-1.172-2.872L3 3", "m15 9 6-6" }));
    return menu;
}

// Shows the two menus from a window of its own, one after the other, and saves each while it shows,
// the pointer over one of its items. Runs on the message loop, which it stops when it is done.
class MenuShots : private juce::Timer
{
public:
    // The run is a list of steps. Each returns how many ms to wait before the next step, retry to
    // be called again, or done. The constructor only builds the list and starts the timer; main's
    // dispatch loop then drives it.
    MenuShots (KivaneLookAndFeel& plainLookAndFeel, KivaneLookAndFeel& iconLookAndFeel,
               std::vector<std::pair<juce::PopupMenu, juce::String>> moreMenus = {})
    {
        // A window for the menus to open from; in front and focused, as after a click (a menu closes
        // itself when its program has no focus).
        target.setBounds (40, 40, 236, 28);
        target.addToDesktop (0);
        target.setVisible (true);

        steps.push_back (
            [this]
            {
                // Asks for focus until the window has it, answering retry until then, and then
                // waits 100 ms before the first menu.
                auto* peer = target.getPeer();

                if (peer != nullptr && !peer->isFocused())
                    peer->grabFocus();

                return peer != nullptr && peer->isFocused() ? 100 : retry;
            });

        // The last number is the index of the menu window's child that gets the pointer, not an
        // item ID.
        addMenu (plainMenu (plainLookAndFeel), "menu-plain", 5);
        addMenu (iconMenu (iconLookAndFeel), "menu-icons", 1);

        for (auto& [menu, name] : moreMenus)
            addMenu (std::move (menu), name, 1);

        steps.push_back (
            [this]
            {
                target.removeFromDesktop();
                juce::MessageManager::getInstance()->stopDispatchLoop();
                return done;
            });

        startTimer (10);
    }

private:
    // Negative, so they can never be taken for a wait in ms.
    static constexpr int retry = -1, done = -2;
    // How long, in ms, one step may keep answering retry before it is passed over.
    static constexpr juce::uint32 giveUpAfter = 5000;

    void addMenu (juce::PopupMenu menu, const juce::String& name, int highlightedItem)
    {
        // The menus are kept in the object so they still exist while shown asynchronously. The
        // steps refer to them by index, which stays valid as the vector grows, where a reference
        // into it might not.
        menus.push_back (std::move (menu));
        const auto index = menus.size() - 1;

        steps.push_back (
            [this, index]
            {
                // Opens asynchronously from target; 50 ms later the next step looks for the menu's
                // window.
                menus[index].showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target));
                return 50;
            });
        steps.push_back (
            [this, highlightedItem]
            {
                // Answers retry until the menu's window has appeared.
                auto* window = gallery::shownMenu (target);

                if (window == nullptr)
                    return retry;

                // The pointer over one item, to show its highlight.
                if (auto* item = window->getChildComponent (highlightedItem))
                {
                    // The item's centre goes from logical screen coordinates to the physical
                    // pixels the display's pointer uses; 300 ms then pass before the save.
                    const auto centre = juce::Desktop::getInstance().getDisplays().logicalToPhysical (
                        item->getScreenBounds().getCentre());
                    gui::display::movePointer (centre.x, centre.y);
                    gui::display::sync();
                }

                return 300;
            });
        steps.push_back (
            [this, name]
            {
                // Saves the menu window at both scales while it is still open. If it closed on its
                // own, this says so and moves on.
                if (auto* window = gallery::shownMenu (target))
                    for (auto scale : scales)
                        save (window->createComponentSnapshot (window->getLocalBounds(), true, scale), scale, name);
                else
                    std::cerr << "the menu " << name << " closed before it was saved\n";

                // Closes every menu and parks the pointer at (1, 1), so it is off the next menu
                // before that menu opens.
                juce::PopupMenu::dismissAllActiveMenus();
                gui::display::movePointer (1, 1);
                gui::display::sync();
                return 100;
            });
    }

    void timerCallback() override
    {
        // Once done, the timer stops; this guard only keeps the index from going past the end.
        if (next >= steps.size())
            return;

        // A step's start time is taken on its first call, so its retries are measured from there.
        if (stepStarted == 0)
            stepStarted = juce::Time::getMillisecondCounter();

        const auto wait = steps[next]();

        if (wait == done)
        {
            stopTimer();
            return;
        }

        // A retry inside giveUpAfter keeps the same step and the timer's current interval. After
        // the 50 ms wait that follows showMenuAsync, the lookup repeats every 50 ms until the
        // window appears or 5000 ms pass.
        if (wait == retry && juce::Time::getMillisecondCounter() - stepStarted < giveUpAfter)
            return;

        // Past the limit, a retry is reported and the run goes on to the next step anyway.
        if (wait == retry)
            std::cerr << "gave up waiting for the display at step " << next << "\n";

        ++next;
        stepStarted = 0;
        // A retry becomes a 10 ms wait, and no wait is ever shorter than 10 ms.
        startTimer (juce::jmax (10, wait));
    }

    // A bare component put on the desktop for the menus to open from.
    juce::Component target;
    std::vector<juce::PopupMenu> menus;
    std::vector<std::function<int()>> steps;
    size_t next = 0;
    juce::uint32 stepStarted = 0;
};

bool canShowMenus()
{
    // Needs both a non-empty DISPLAY and pointer input that can be faked; main asks again each
    // time it needs the answer.
    const auto* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0 && gui::display::canFakeInput();
}
} // namespace

int main (int argc, char** argv)
{
    // The editors painted here ask no real update feed.
    ::setenv ("KIVANE_UPDATE_FEED", "http://127.0.0.1:1/", 0);
    // Must outlive everything GUI below, which is why the look-and-feels live in the inner block.
    const juce::ScopedJuceInitialiser_GUI gui;
    // A relative argument is taken from the current folder; with no argument, "gallery" there.
    outputFolder = juce::File::getCurrentWorkingDirectory().getChildFile (argc > 1 ? argv[1] : "gallery");

    {
        KivaneLookAndFeel lookAndFeel, iconLookAndFeel;
        // The second look-and-feel goes to the icon menu and to the tray scene.
        iconLookAndFeel.iconMenus = true;
        // The default for every component without its own, so the controls and editors below are
        // painted in it.
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

        paintButtons (lookAndFeel);
        paintTooltips (lookAndFeel);
        paintMarkAndLogo();
        gallery::paintControls (outputFolder, canShowMenus());
        gallery::paintEditor (outputFolder, canShowMenus());
        gallery::paintPanels (outputFolder);
        gallery::paintSettings (outputFolder);
        gallery::TrayScene tray (lookAndFeel, iconLookAndFeel);
        tray.paint (outputFolder, canShowMenus());

        if (canShowMenus())
        {
            // The tray's two menus are shot after the plain and icon ones, in the same run.
            MenuShots menus (lookAndFeel, iconLookAndFeel,
                             { { tray.groupMenu(), "tray-group-menu" }, { tray.contextMenu(), "tray-card-menu" } });
            // Blocks until the last step stops the dispatch loop; menus stays alive for the whole
            // run.
            juce::MessageManager::getInstance()->runDispatchLoop();
        }
        else
        {
            std::cerr << "no display: the menus are left out (run under xvfb-run)\n";
        }

        // Cleared before the two look-and-feels are destroyed at the end of this block.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    return 0;
}
