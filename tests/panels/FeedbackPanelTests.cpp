/*
 * Exercises FeedbackPanel through its public members. It covers the starting texts and size, when
 * Send is enabled, the pixel layout of each state and the typing limits. It also follows how a
 * send flows from the button or the email field's Return key through startJob into a FeedbackJob.
 * Tests that need real traffic point the job at a LoopbackServer with sendTo and wait on the
 * message loop for the result. Other tests replace startJob with a lambda that records the job or
 * refuses it. The last test deletes the panel while a request is pending to check that the late
 * result is dropped.
 */
#include "LoopbackServer.h"

#include "panels/FeedbackPanel.h"
#include "support/GuiHarness.h"
#include "ui/KivaneLookAndFeel.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

using namespace kivane;
using kivane::testing::LoopbackServer;

namespace
{
// Built from UTF-8 bytes and compared with the Send button's text in the Sending state.
const juce::String sendingLabel = juce::String::fromUTF8 ("Sending\xe2\x80\xa6");

void typeMessage (FeedbackPanel& panel, const juce::String& text)
{
    panel.messageEditor.setText (text, juce::sendNotification);
    // Pumps the message loop so queued notifications run before the caller checks the buttons.
    gui::pumpMessages();
}

/** Sends the panel's reports to a server of the test instead of the built-in DSN. */
void sendTo (FeedbackPanel& panel, const LoopbackServer& server)
{
    // The DSN has key k and project 1. Only the job's dsn is replaced, and the job then starts
    // through the normal start function.
    const auto dsn = "http://k@127.0.0.1:" + juce::String (server.port()) + "/1";
    panel.startJob = [dsn] (FeedbackJob job)
    {
        job.dsn = dsn;
        return feedbackJobs::start (std::move (job));
    };
}

bool visible (const juce::Component& c) { return c.isVisible(); }
} // namespace

TEST (FeedbackPanel, StartsEditingWithItsTextsAndSize)
{
    FeedbackPanel panel;

    EXPECT_EQ (panel.state, FeedbackPanel::Editing);
    // The width is fixed at 520. The height depends on state, so it is compared with
    // preferredHeight.
    EXPECT_EQ (panel.getWidth(), 520);
    EXPECT_EQ (panel.getHeight(), panel.preferredHeight());
    EXPECT_EQ (panel.dsn, builtInReportDsn());
    EXPECT_EQ (panel.sendButton.getButtonText(), "Send feedback");
    EXPECT_FALSE (panel.sendButton.isEnabled());
    EXPECT_FALSE (visible (panel.doneButton));
    EXPECT_EQ (panel.messageEditor.getTextToShowWhenEmpty(), "What's on your mind?");
    EXPECT_EQ (panel.emailEditor.getTextToShowWhenEmpty(), "Your email (optional, only if you want a reply)");
    EXPECT_EQ (panel.closeButton.getTooltip(), "Close\nCloses Send feedback (Esc). Nothing is sent.");
    EXPECT_EQ (panel.sendButton.getProperties()["kind"].toString(), "primary");
    EXPECT_EQ (panel.cancelButton.getProperties()["kind"].toString(), "secondary");
    EXPECT_TRUE (FeedbackPanel::introText.contains (juce::String::fromUTF8 ("doesn\xe2\x80\x99t")));
    EXPECT_TRUE (FeedbackPanel::failureText.startsWith ("That couldn't be sent."));
    EXPECT_TRUE (FeedbackPanel::failureText.endsWith (juce::String (KIVANE_SUPPORT_EMAIL) + "."));
}

TEST (FeedbackPanel, SendIsEnabledOnlyForAMessageThatIsNotBlank)
{
    FeedbackPanel panel;

    // Text made only of spaces, line feeds or tabs counts as blank. Spaces around real text do not
    // disable Send.
    const std::pair<const char*, bool> cases[] = {
        { "a", true }, { "", false }, { "   ", false }, { "\n\n\t", false }, { "  hi  ", true },
    };

    for (const auto& [text, enabled] : cases)
    {
        typeMessage (panel, text);
        EXPECT_EQ (panel.sendButton.isEnabled(), enabled) << "\"" << text << "\"";
    }

    typeMessage (panel, "hi");
    // In Sending the button is disabled and relabelled whatever is typed. Failed restores the
    // normal label and enables it again for the text already there.
    panel.setState (FeedbackPanel::Sending);
    EXPECT_FALSE (panel.sendButton.isEnabled());
    EXPECT_EQ (panel.sendButton.getButtonText(), sendingLabel);
    typeMessage (panel, "still typing");
    EXPECT_FALSE (panel.sendButton.isEnabled()) << "typing while a report is on its way does not enable Send";

    panel.setState (FeedbackPanel::Failed);
    EXPECT_TRUE (panel.sendButton.isEnabled());
    EXPECT_EQ (panel.sendButton.getButtonText(), "Send feedback");
}

TEST (FeedbackPanel, HeightsAndLayoutPerState)
{
    FeedbackPanel panel;
    int heightChanges = 0;
    panel.onHeightChange = [&] { ++heightChanges; };

    const auto editing = panel.getHeight();
    // Worked widths: 16 + 488 + 16 = 520 for the message field. 374 + 130 = 504 leaves the same 16
    // px margin right of Send. Cancel ends at 366, 8 px before Send.
    EXPECT_EQ (panel.messageEditor.getBounds(), juce::Rectangle<int> (16, panel.messageEditor.getY(), 488, 132));
    EXPECT_EQ (panel.emailEditor.getY(), panel.messageEditor.getBottom() + 10);
    EXPECT_EQ (panel.emailEditor.getHeight(), 32);
    EXPECT_EQ (panel.sendButton.getBounds(), juce::Rectangle<int> (374, panel.emailEditor.getBottom() + 12, 130, 32));
    EXPECT_EQ (panel.cancelButton.getBounds(), juce::Rectangle<int> (286, panel.sendButton.getY(), 80, 32));
    // So the editing height is the message field's top plus 132 + 10 + 32 + 12 + 32 + 16 = 234 px.
    EXPECT_EQ (panel.sendButton.getBottom() + 16, editing);
    EXPECT_EQ (panel.closeButton.getBounds(), juce::Rectangle<int> (480, 10, 28, 28));
    // 311 is those 234 px plus 12 + 65 px above the message field, so what remains is the intro
    // text's height.
    EXPECT_EQ (panel.messageEditor.getY() - 12 - 65, editing - 311) << "the intro's height";

    panel.setState (FeedbackPanel::Sending);
    EXPECT_EQ (panel.getHeight(), editing);

    panel.setState (FeedbackPanel::Failed);
    const auto failed = panel.getHeight();
    // Failed pushes Send down by the failure text's height plus 10 px. The next lines recover that
    // height as failed - editing - 10.
    EXPECT_GT (failed, editing + 10) << "the failure text and 10 px";
    EXPECT_EQ (panel.sendButton.getBottom() + 16, failed);
    EXPECT_EQ (panel.sendButton.getY() - 10 - (failed - editing - 10), panel.emailEditor.getBottom() + 12);

    panel.setState (FeedbackPanel::Sent);
    EXPECT_LT (panel.getHeight(), editing);
    EXPECT_FALSE (visible (panel.messageEditor) || visible (panel.emailEditor) || visible (panel.sendButton)
                  || visible (panel.cancelButton));
    EXPECT_TRUE (visible (panel.doneButton));
    // Done sits at the right margin (424 + 80 = 504), and its bottom is 16 px above the panel's
    // bottom (height - 48 + 32).
    EXPECT_EQ (panel.doneButton.getBounds(), juce::Rectangle<int> (424, panel.getHeight() - 48, 80, 32));
    // One call per setState above, Sending included, even though Sending does not change the
    // height.
    EXPECT_EQ (heightChanges, 3);

    // A long message scrolls inside its field: the panel keeps its height.
    panel.setState (FeedbackPanel::Editing);
    // Two hundred lines need far more than 132 px, so the field scrolls and its height and the
    // panel's stay fixed.
    typeMessage (panel, juce::String::repeatedString ("A line of text\n", 200));
    EXPECT_EQ (panel.getHeight(), editing);
    EXPECT_EQ (panel.messageEditor.getHeight(), 132);
}

TEST (FeedbackPanel, TypingStopsAtTheLimits)
{
    FeedbackPanel panel;
    // insertTextAtCaret goes through the editors' input limits, 4000 characters for the message
    // and 200 for the email, so the extra 100 characters are dropped from each.
    panel.messageEditor.insertTextAtCaret (juce::String::repeatedString ("x", 4100));
    panel.emailEditor.insertTextAtCaret (juce::String::repeatedString ("y", 300));

    EXPECT_EQ (panel.messageEditor.getText().length(), 4000);
    EXPECT_EQ (panel.emailEditor.getText().length(), 200);
}

TEST (FeedbackPanel, ABlankMessageIsNeverSent)
{
    FeedbackPanel panel;
    int starts = 0;
    // The comma expression bumps the counter and returns true, so any call would look like a
    // successful start.
    panel.startJob = [&] (FeedbackJob) { return ++starts, true; };

    typeMessage (panel, "  \n ");
    panel.sendButton.triggerClick();
    gui::pumpMessages();
    // Return in the email field takes the same send path as the button; neither may start a job
    // for blank text.
    panel.emailEditor.onReturnKey();

    EXPECT_EQ (starts, 0);
    EXPECT_EQ (panel.state, FeedbackPanel::Editing);
}

TEST (FeedbackPanel, ReturnInTheEmailFieldSendsOnceAndASecondSendIsIgnored)
{
    FeedbackPanel panel;
    std::vector<FeedbackJob> jobs;
    panel.startJob = [&] (FeedbackJob job)
    {
        jobs.push_back (job);
        return true;
    };

    typeMessage (panel, "  Great plug-in  ");
    panel.emailEditor.setText (" me@example.org ", juce::dontSendNotification);
    // The first Return starts the job and switches to Sending. The second finds the panel already
    // Sending and starts nothing.
    panel.emailEditor.onReturnKey();
    panel.emailEditor.onReturnKey();

    ASSERT_EQ (jobs.size(), 1u);
    EXPECT_EQ (panel.state, FeedbackPanel::Sending);
    // Message and email are trimmed before they go into the job.
    EXPECT_EQ (jobs[0].message, "Great plug-in");
    EXPECT_EQ (jobs[0].email, "me@example.org");
    EXPECT_EQ (jobs[0].dsn, panel.dsn);
    // The job carries a pointer to the panel and a shared alive flag that reads true while the
    // panel exists.
    EXPECT_EQ (jobs[0].panel.get(), &panel);
    EXPECT_TRUE (jobs[0].alive != nullptr && *jobs[0].alive);
}

TEST (FeedbackPanel, AReportThatCannotStartFailsInsteadOfSendingForEver)
{
    FeedbackPanel panel;
    // A start that returns false sends the panel straight to Failed instead of leaving it stuck in
    // Sending.
    panel.startJob = [] (FeedbackJob) { return false; };

    typeMessage (panel, "hello");
    panel.sendButton.triggerClick();
    gui::pumpMessages();

    EXPECT_EQ (panel.state, FeedbackPanel::Failed);
    EXPECT_EQ (panel.sendButton.getButtonText(), "Send feedback");
    EXPECT_TRUE (panel.sendButton.isEnabled());
}

TEST (FeedbackPanel, SentAndFailedReportsComeBackToThePanel)
{
    KIVANE_REQUIRE_WINDOWS();
    KivaneLookAndFeel lookAndFeel;

    {
        // A 404 answer is a failed send. The typed text is kept for another try, and the error
        // colour shows in the painted panel.
        LoopbackServer server (404);
        FeedbackPanel panel;
        gui::ScopedLookAndFeel laf (panel, lookAndFeel);
        sendTo (panel, server);
        typeMessage (panel, "hello");
        panel.sendButton.triggerClick();

        ASSERT_TRUE (gui::waitUntil ([&] { return panel.state == FeedbackPanel::Failed; }, 10000));
        EXPECT_EQ (panel.messageEditor.getText(), "hello") << "the typed text stays";
        EXPECT_TRUE (gui::contains (gui::paint (panel), theme::error));
    }

    LoopbackServer server (200);
    FeedbackPanel panel;
    gui::ScopedLookAndFeel laf (panel, lookAndFeel);
    // The window gives the panel a peer, so the Done button can take keyboard focus when Sent is
    // reached.
    gui::GuiWindow window (panel);
    sendTo (panel, server);
    typeMessage (panel, "hello");
    panel.sendButton.triggerClick();

    ASSERT_TRUE (gui::waitUntil ([&] { return panel.state == FeedbackPanel::Sent; }, 10000));
    EXPECT_EQ (server.requests().size(), 1u);
    EXPECT_TRUE (panel.doneButton.hasKeyboardFocus (false));
    EXPECT_TRUE (gui::contains (gui::paint (panel), theme::ok)) << "the check mark";

    int closes = 0;
    // Done closes through onClose, exactly once per click.
    panel.onClose = [&] { ++closes; };
    panel.doneButton.triggerClick();
    gui::pumpMessages();
    EXPECT_EQ (closes, 1);
}

TEST (FeedbackPanel, DeletingThePanelWhileAReportWaitsDropsItsResult)
{
    // The server holds its answer for 500 ms, so the job is still waiting when the panel is
    // destroyed.
    LoopbackServer server (200, {}, 500);
    auto panel = std::make_unique<FeedbackPanel>();
    sendTo (*panel, server);
    typeMessage (*panel, "hello");
    panel->sendButton.triggerClick();
    gui::pumpMessages();
    ASSERT_TRUE (gui::waitUntil ([&] { return server.hasConnection(); }, 5000));

    panel.reset();

    // The job must end on its own after the panel is gone. The extra pumping lets any result it
    // posted run, and that result must not reach the deleted panel.
    EXPECT_TRUE (gui::waitUntil ([] { return feedbackJobs::running() == 0; }, 10000));
    gui::pumpMessages (50);

    // A new panel starts empty, in Editing.
    FeedbackPanel again;
    EXPECT_EQ (again.state, FeedbackPanel::Editing);
    EXPECT_TRUE (again.messageEditor.isEmpty());
}
