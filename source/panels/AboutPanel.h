#pragma once

#include "ui/Buttons.h"
#include "ui/KivaneFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kivane
{
/** Tells what the plug-in is and which version runs, and opens the user manual and the makers' web
    page. Shown in a centred overlay 440 px wide. Message thread only. */
class AboutPanel : public juce::Component
{
public:
    static constexpr int panelWidth = 440, panelHeight = 272;

    static const juce::String description;
    static const juce::String credits;

    AboutPanel();
    ~AboutPanel() override;

    /** Closes the panel; set by the opener. */
    std::function<void()> onClose;

    juce::TextButton manualButton;
    juce::TextButton webButton;
    IconButton closeButton;
    std::unique_ptr<juce::Drawable> mark;

    /** Writes the embedded manual to a per-user folder and opens it in the system's browser. */
    static void openUserManual();
    /** Opens the makers' web page. */
    static void openWebPage();

    /** The makers' web address, and the label the web button shows for it. */
    static juce::String webAddress();
    static juce::String webLabel();

    /** The "Version ... · maker" line. */
    static juce::String versionLine();
    /** The file the manual is written to: "Kivane User Manual <version>.html" in the folder of
        manualFolder. */
    static juce::File manualFile();
    /** $XDG_RUNTIME_DIR when set and a folder, else the user's temporary folder. */
    static juce::File manualFolder();
    /** Writes the manual to manualFile, replacing an older one whole; true when it is there. */
    static bool writeUserManual();

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    std::shared_ptr<KivaneFonts> fonts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutPanel)
};
} // namespace kivane
