// The tray inside its editor: opening an instance from a card, the edited instance's outline, an
// edited instance that goes away, and the view switch resizing the window.

#include "TrayTestSupport.h"

#include "editor/EditorTestSupport.h"

using namespace kivane;
using namespace kivane::testing;

namespace
{
// Fixture for a tray inside an opened editor. `home` is a temporary home directory. `own` is the
// instance whose editor opens. `others` holds further instances in own's project, so clearing it
// destroys instances while the editor is still open.
struct TrayInEditorTest : ::testing::Test
{
    TemporaryHome home;
    KivaneProcessor own;
    std::vector<std::unique_ptr<KivaneProcessor>> others;

    // Creates an instance, gives it own's project key through setProject and names it. The
    // returned reference stays valid as the vector grows, because the vector holds unique
    // pointers.
    KivaneProcessor& addOther (const juce::String& name)
    {
        others.push_back (std::make_unique<KivaneProcessor>());
        auto& p = *others.back();
        setProject (p, own.projectKey());
        p.setCustomName (name);
        return p;
    }

    static TrayPanel::Card* cardOf (TrayPanel& tray, const KivaneProcessor& p)
    {
        for (const auto& c : tray.getCards())
            if (&c->processor == &p)
                return c.get();

        return nullptr;
    }

    // Paints the card and samples its left edge at half height. The accent colour there, within a
    // tolerance of 60, is the outline that marks the instance the editor is editing.
    static bool outlined (TrayPanel::Card& card)
    {
        return gui::pixelIs (gui::paint (card), 0, card.getHeight() / 2, theme::accent, 60);
    }
};
} // namespace

TEST_F (TrayInEditorTest, AClickOnACardOpensItsInstanceInThisWindow)
{
    own.setCustomName ("Own");
    auto& other = addOther ("Other");
    OpenEditor editor (own);
    editor->setTrayOpen (true);
    gui::pumpMessages (20);

    auto& tray = *editor->tray;
    ASSERT_EQ (tray.getCards().size(), 2u);
    EXPECT_TRUE (outlined (*cardOf (tray, own)));
    EXPECT_FALSE (outlined (*cardOf (tray, other)));

    gui::SyntheticMouse mouse (*cardOf (tray, other));
    mouse.click ({ 40.0f, 80.0f });
    // The switch is deferred: right after the click the editor still edits own. Only after
    // messages are pumped does `other` become the edited instance, both in the editor and in its
    // content.
    EXPECT_EQ (editor->editedInstance, &own) << "deferred";
    gui::pumpMessages (20);

    EXPECT_EQ (editor->editedInstance, &other);
    EXPECT_EQ (&editor.content().editedInstance, &other);
    EXPECT_TRUE (outlined (*cardOf (tray, other)));
    EXPECT_FALSE (outlined (*cardOf (tray, own)));
}

TEST_F (TrayInEditorTest, AnInstanceDestroyedWhileBeingEditedInThisWindow)
{
    own.setCustomName ("Own");
    addOther ("Other");
    OpenEditor editor (own);
    editor->setTrayOpen (true);
    gui::pumpMessages (20);

    // Opens the last card's instance through its context-menu choice; with two cards, that card is
    // the other instance.
    editor->tray->getCards().back()->applyContextChoice (TrayPanel::Card::openItemId, {});
    gui::pumpMessages (20);
    ASSERT_EQ (editor->editedInstance, others.back().get());

    // Destroying the edited instance drops its card at once and sends the editor back to own,
    // before any message is pumped.
    others.clear();
    auto& tray = *editor->tray;
    ASSERT_EQ (tray.getCards().size(), 1u);
    EXPECT_EQ (editor->editedInstance, &own);
    EXPECT_TRUE (outlined (*tray.getCards().front())) << "the editor shows its own instance again";

    // After the timer and registry updates have run, the count must still be one, so no stale card
    // reappears.
    gui::pumpMessages (150); // the tray's timer and the registry's update
    EXPECT_EQ (tray.getCards().size(), 1u);
    EXPECT_EQ (tray.getInstanceCount(), 1);
}

TEST_F (TrayInEditorTest, TheViewSwitchResizesTheContent)
{
    addOther ("Other");
    OpenEditor editor (own);
    editor->setTrayOpen (true);
    // In the cards view the tray is 232 high below the content's top 624, giving 856. The compact
    // view is 156 high, 76 less, giving 780.
    EXPECT_EQ (editor->contentHeight(), 856);
    EXPECT_EQ (editor->tray->getBounds(), juce::Rectangle<int> (0, 624, 1060, 232));

    auto& view = editor->tray->getViewSwitch();
    // A click 5 px from the switch's right edge picks the compact view; the later click 5 px in
    // from its left edge picks the cards view again.
    gui::SyntheticMouse (view).click ({ (float) view.getWidth() - 5.0f, 10.0f });
    EXPECT_EQ (editor->contentHeight(), 780);
    EXPECT_EQ (editor.content().getHeight(), 780);
    EXPECT_EQ (editor->tray->getBounds(), juce::Rectangle<int> (0, 624, 1060, 156));
    EXPECT_EQ (editor->tray->getCards().front()->getBounds(), juce::Rectangle<int> (0, 0, 100, 66));

    gui::SyntheticMouse (editor->tray->getViewSwitch()).click ({ 5.0f, 10.0f });
    EXPECT_EQ (editor->contentHeight(), 856);
}
