/*
 * Checks what the custom look and feel draws by painting components and sampling pixels against
 * the theme's colours. It covers the default face, text buttons by kind, state and enabled flag,
 * the text editor's outline with and without focus, and the combo box's outline and label. Tests
 * that require windows put the component in a real window, so focus, mouse and popups go through
 * the framework.
 */
#include "support/GuiHarness.h"
#include "ui/KivaneLookAndFeel.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

using namespace kivane;

namespace
{
// The outline drawn over a fill: a 1 px line on the half-pixel inset covers the edge pixels whole.
juce::Colour over (juce::Colour base, juce::Colour top) { return base.overlaidWith (top); }
} // namespace

TEST (LookAndFeel, WidgetsItLeavesAloneUseTheRegularFace)
{
    KivaneLookAndFeel lookAndFeel;
    EXPECT_EQ (lookAndFeel.getTypefaceForFont (juce::Font (14.0f)).get(), sharedFonts()->regular.get());
}

TEST (LookAndFeel, TextButtonsByKindAndState)
{
    KivaneLookAndFeel lookAndFeel;

    struct Case
    {
        const char* kind; // nullptr: no property
        juce::Button::ButtonState state;
        bool enabled;
        juce::Colour face;
        juce::Colour edge; // the outline, or the face's anti-aliased edge when there is none
        juce::Colour label;
    };

    // With no outline, the edge pixel is the face's anti-aliased border, about half covered, so it
    // shows the face at alpha 0x80.
    const auto noOutline = [] (juce::Colour face) { return face.withAlpha ((juce::uint8) 0x80); };

    // A kind the look and feel does not know is drawn like no kind. Only "primary" takes the
    // accent colours, and a disabled button of any kind shows textDisabled.
    const Case cases[] = {
        { nullptr, juce::Button::buttonNormal, true, theme::card, theme::border, theme::textSecondary },
        { nullptr, juce::Button::buttonOver, true, theme::hover, theme::borderHover, theme::text },
        { "secondary", juce::Button::buttonDown, true, theme::pressed, theme::borderHover, theme::text },
        { "unheard-of", juce::Button::buttonOver, true, theme::hover, theme::borderHover, theme::text },
        { "secondary", juce::Button::buttonNormal, false, theme::card, theme::border, theme::textDisabled },
        { "primary", juce::Button::buttonNormal, true, theme::accent, noOutline (theme::accent), theme::onAccent },
        { "primary", juce::Button::buttonOver, true, theme::accentHover, noOutline (theme::accentHover),
          theme::onAccent },
        // Being held down changes nothing beyond the mouse being over it.
        { "primary", juce::Button::buttonDown, true, theme::accentHover, noOutline (theme::accentHover),
          theme::onAccent },
        // Disabled through its parent; the mouse over it changes nothing.
        { "primary", juce::Button::buttonOver, false, theme::pressed, noOutline (theme::pressed), theme::textDisabled },
    };

    for (const auto& c : cases)
    {
        const auto what = juce::String (c.kind == nullptr ? "no kind" : c.kind) + " in state "
                          + juce::String ((int) c.state) + (c.enabled ? "" : ", disabled");
        juce::Component parent;
        juce::TextButton button ("Save");
        parent.addAndMakeVisible (button);
        parent.setSize (80, 30);
        button.setBounds (0, 0, 80, 30);
        // The parent is disabled rather than the button, so the button is disabled only through
        // its parent. The look and feel is then set on the parent, for the button to inherit.
        parent.setEnabled (c.enabled);
        const gui::ScopedLookAndFeel scoped (parent, lookAndFeel);

        if (c.kind != nullptr)
            button.getProperties().set (KivaneLookAndFeel::kindProperty, c.kind);

        button.setState (c.state);
        const auto image = gui::paint (button);
        // The face is sampled 6 px in at mid-height, and the edge at x 0 within a tolerance of 6.
        EXPECT_TRUE (gui::pixelIs (image, 6, 15, c.face)) << what;
        EXPECT_TRUE (gui::pixelIs (image, 0, 15, c.edge, 6)) << what;

        // The label is looked for at three times the size, where the text's strokes are wide
        // enough to hold its exact colour.
        const auto large = gui::paint (button, 3.0f);
        EXPECT_TRUE (gui::contains (large, c.label, 6, { 60, 20, 120, 50 })) << what;
    }
}

TEST (LookAndFeel, TextEditorOutlineFollowsTheKeyboardFocus)
{
    KIVANE_REQUIRE_WINDOWS();

    KivaneLookAndFeel lookAndFeel;
    juce::Component content;
    juce::TextEditor editor, other;
    content.setSize (240, 90);
    editor.setBounds (10, 10, 200, 30);
    other.setBounds (10, 50, 200, 30);
    content.addAndMakeVisible (editor);
    content.addAndMakeVisible (other);
    const gui::ScopedLookAndFeel scoped (content, lookAndFeel);

    gui::GuiWindow window (content);

    ASSERT_TRUE (window.giveFocusTo (other));
    // With focus on the other editor, this one keeps the plain border.
    EXPECT_TRUE (gui::pixelIs (gui::paint (editor), 0, 15, theme::border));

    ASSERT_TRUE (window.giveFocusTo (editor));
    // Focused, the edge is the accent at alpha 0xb2 blended over the surface colour.
    EXPECT_TRUE (
        gui::pixelIs (gui::paint (editor), 0, 15, over (theme::surface, theme::accent.withAlpha ((juce::uint8) 0xb2))));

    window.type ("0.6");
    EXPECT_EQ (editor.getText(), "0.6");
}

TEST (LookAndFeel, ComboBoxOutlineWhileOpenOrUnderTheMouse)
{
    KIVANE_REQUIRE_WINDOWS();

    KivaneLookAndFeel lookAndFeel;
    juce::ComboBox box;
    box.addItem ("Linear", 1);
    box.addItem ("3 dB", 2);
    box.setSelectedId (2, juce::dontSendNotification);
    box.setSize (128, 30);
    const gui::ScopedLookAndFeel scoped (box, lookAndFeel);

    gui::GuiWindow window (box);
    // Used only in the failure message, to show the edge colour that was found.
    const auto edge = [&] { return gui::paint (box).getPixelAt (0, 15); };

    window.moveMouseAway();
    EXPECT_TRUE (gui::pixelIs (gui::paint (box), 0, 15, theme::border, 3));

    window.moveMouse ({ 60, 15 });
    EXPECT_TRUE (gui::pixelIs (gui::paint (box), 0, 15, theme::borderHover, 3));

    // Open, the outline stays lit though the mouse leaves.
    box.showPopup();
    window.moveMouseAway();
    ASSERT_TRUE (box.isPopupActive());
    EXPECT_TRUE (gui::pixelIs (gui::paint (box), 0, 15, theme::borderHover, 3)) << edge().toDisplayString (true);

    box.hidePopup();
    // Waits until the popup is inactive before checking that the outline returns to border.
    ASSERT_TRUE (gui::waitUntil ([&] { return !box.isPopupActive(); }));
    EXPECT_TRUE (gui::pixelIs (gui::paint (box), 0, 15, theme::border, 3));

    // The selected item's text sits in its label at the left, in the box's font.
    auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
    ASSERT_NE (label, nullptr);
    // In the 128 px box, the label starts 12 px in and is 94 px wide, leaving 22 px at the right,
    // with no border of its own.
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (12, 0, 94, 30));
    EXPECT_EQ (label->getFont().getTypefacePtr().get(), sharedFonts()->medium.get());
    EXPECT_EQ (label->getBorderSize(), juce::BorderSize<int>());
}
