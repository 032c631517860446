/*
 * Paints the settings dialog and its Updates page into PNG images at 1x and 2x. For each listed
 * service state, a fresh Updater gets its fields written directly under its lock. A SettingsDialog
 * is then added to a flat drawing of the editor's content, and the whole content is saved. The
 * Privacy page, the Updates page at a taller content height, and the what's-new list alone (from
 * fixed release notes, collapsed and then expanded) follow. Each Updater is declared before the
 * components that read it, so it outlives them.
 */
#include "SettingsGallery.h"

#include "ControlsGallery.h"
#include "panels/SettingsDialog.h"
#include "panels/Updater.h"
#include "panels/UpdatesPage.h"
#include "ui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kivane::gallery
{
namespace
{
    constexpr float scales[] = { 1.0f, 2.0f };

    // The editor content's size without the tray: the dialog covers all of it.
    constexpr int contentWidth = 1060, contentHeight = 624;

    // JSON handed to the updater as its changelog. It lists enough versions that the what's-new
    // list has earlier entries to reveal.
    const char* const releaseNotes = R"({"versions": [
  {"version": "0.2.1", "date": "2027-02-03", "notes": [
    {"type": "fix", "title": "The tray keeps its scroll position", "body": "Renaming an instance no longer scrolls the tray back to the top."}
  ]},
  {"version": "0.2.0", "date": "2027-02-03", "notes": [
    {"type": "feature", "title": "Pan by the lows and the highs apart", "body": "X-Over splits the signal at a frequency of your choosing.\n\n- Lows stay centred unless you move them\n- Highs follow the pan"},
    {"type": "breaking", "title": "Presets move to a new folder", "body": "Kivane moves your presets the first time it starts. Presets saved by older versions still load."}
  ]},
  {"version": "0.1.1", "date": "2027-01-12", "notes": [
    {"type": "improvement", "title": "Faster preset menu", "body": "The preset menu opens at once, even with hundreds of presets in many folders."}
  ]},
  {"version": "0.1.0", "date": "2026-12-13", "notes": [
    {"type": "feature", "title": "A pan that sounds natural on headphones", "body": "Kivane pans by level, by delay, or both."}
  ]}
]})";

    // Sizes the image from the component itself, so the taller content and the page at its
    // measured height each come out at their own size.
    void save (const juce::File& folder, const juce::String& name, juce::Component& component)
    {
        for (auto scale : scales)
        {
            juce::Image image (juce::Image::ARGB, juce::roundToInt (static_cast<float> (component.getWidth()) * scale),
                               juce::roundToInt (static_cast<float> (component.getHeight()) * scale), true);
            {
                // The Graphics is destroyed at the end of this block, before writePng reads the
                // image.
                juce::Graphics g (image);
                g.addTransform (juce::AffineTransform::scale (scale));
                g.fillAll (theme::surface);
                component.paintEntireComponent (g, true);
            }
            writePng (image, folder, scale, name);
        }
    }

    // The editor content stand-in that the dialog covers.
    struct Content : juce::Component
    {
        Content() { setSize (contentWidth, contentHeight); }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (theme::window);
            g.setColour (theme::card);

            for (const auto& section :
                 { theme::volumeSection, theme::delaySection, theme::panSection, theme::meterSection })
                g.fillRoundedRectangle (section.toFloat(), 12.0f);
        }
    };

    // An image-name suffix, and the step that writes that service state into a fresh Updater.
    struct ServiceState
    {
        juce::String name;
        std::function<void (Updater&)> set;
    };

    // Every state sets all six fields together. Progress is 0 and the error is empty unless given.
    void setFields (Updater& u, Updater::State state, const juce::String& available, const juce::String& latest,
                    double lastCheck, float progress = 0.0f, const juce::String& error = {})
    {
        const juce::ScopedLock sl (u.lock);
        u.state = state;
        u.availableVersion = available;
        u.latest = latest;
        u.lastCheck = lastCheck;
        u.errorText = error;
        u.progress = progress;
    }
} // namespace

void paintSettings (const juce::File& folder)
{
    // Milliseconds. earlierToday is two hours back (2 x 3,600,000), and the idle-available check
    // is one day (86,400,000) before that.
    const auto now = static_cast<double> (juce::Time::currentTimeMillis());
    const auto earlierToday = now - 2 * 3600000.0;
    using State = Updater::State;

    // The lambdas copy now and earlierToday. The two downloading states differ only in progress,
    // 0.42 against 0.
    const ServiceState states[] = {
        { "idle", [] (Updater& u) { setFields (u, State::Idle, {}, {}, 0.0); } },
        { "idle-available", [=] (Updater& u) { setFields (u, State::Idle, {}, "0.2.0", earlierToday - 86400000.0); } },
        { "checking", [=] (Updater& u) { setFields (u, State::Checking, {}, {}, earlierToday); } },
        { "up-to-date", [=] (Updater& u) { setFields (u, State::UpToDate, {}, "0.1.0", earlierToday); } },
        { "downloading", [=] (Updater& u) { setFields (u, State::Downloading, "0.2.0", "0.2.0", now, 0.42f); } },
        { "downloading-start", [=] (Updater& u) { setFields (u, State::Downloading, "0.2.0", "0.2.0", now, 0.0f); } },
        { "ready", [=] (Updater& u) { setFields (u, State::Ready, "0.2.0", "0.2.0", now); } },
        { "installed", [=] (Updater& u) { setFields (u, State::Installed, "0.2.0", "0.2.0", now); } },
        { "failed", [=] (Updater& u) { setFields (u, State::Failed, {}, {}, 0.0, 0.0f, Updater::feedFailedText); } },
        { "failed-download", [=] (Updater& u)
          { setFields (u, State::Failed, "0.2.0", "0.2.0", now, 0.0f, Updater::downloadFailedText ("0.2.0")); } },
    };

    // The dialog over the content, on each page and in each state of the service.
    for (const auto& state : states)
    {
        // Built per state, and before the dialog, so it outlives the dialog that reads it.
        Updater updater;
        state.set (updater);
        Content content;
        SettingsDialog dialog (updater, SettingsPage::Updates);
        // The dialog is not sized here, so the image is the dialog over the 1060 x 624 content,
        // whatever size the dialog gives itself.
        content.addAndMakeVisible (dialog);
        dialog.showPage (SettingsPage::Updates);
        save (folder, "settings-updates-" + state.name, content);
    }

    {
        Updater updater;
        Content content;
        SettingsDialog dialog (updater, SettingsPage::Privacy);
        content.addAndMakeVisible (dialog);
        dialog.showPage (SettingsPage::Privacy);
        save (folder, "settings-privacy", content);

        // The tallest content (cards view of the tray): the card stops growing at 980 x 720.
        content.setSize (contentWidth, 856);
        // Content has no resized handler, so growing it does not resize the dialog. Its bounds are
        // set to match before Updates is shown again.
        dialog.setBounds (content.getLocalBounds());
        dialog.showPage (SettingsPage::Updates);
        save (folder, "settings-updates-tall", content);
    }

    // What's new with release notes over more than two dates: the Updates page at its full height,
    // collapsed, then with the earlier changes shown.
    {
        Updater updater;
        // setFields leaves changelogText alone, so the release notes are set next, under the same
        // lock.
        setFields (updater, State::UpToDate, {}, "0.2.1", now);
        {
            const juce::ScopedLock sl (updater.lock);
            updater.changelogText = releaseNotes;
        }

        settings::UpdatesPage page (updater);
        // The height comes from the page's own measure at a 700 width, so the image holds all of
        // its content.
        const auto layOut = [&page]
        {
            constexpr int pageWidth = 700;
            page.setSize (pageWidth, page.contentHeight (pageWidth));
        };

        layOut();
        save (folder, "whats-new-collapsed", page);
        // Calls the button's handler directly, as a click would, to show the earlier entries. The
        // layout is then remeasured because the list has grown.
        page.whatsNew.showEarlierButton.onClick();
        layOut();
        save (folder, "whats-new-expanded", page);
    }
}
} // namespace kivane::gallery
