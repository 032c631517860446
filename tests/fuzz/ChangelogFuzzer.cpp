// The release notes as What's new reads them, with any bytes as the served changelog: the groups
// hold notes, and everything the list shows of them is made without fault.
#include "FuzzSupport.h"

#include "panels/Updater.h"
#include "panels/WhatsNew.h"

using namespace kivane;

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::startJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static auto* list = new settings::WhatsNew();
    static juce::Image image (juce::Image::ARGB, 480, 320, true);

    const auto text = textFromUtf8 (data, size);
    list->setNotesText ({});
    list->setNotesText (text);

    for (size_t i = 0; i < list->groups.size(); ++i)
    {
        const auto& group = list->groups[i];
        fuzz::require (!group.notes.empty());
        fuzz::require (i == 0 || list->groups[i - 1].date != group.date);
        (void) settings::WhatsNew::formatDate (group.date);

        for (const auto& note : group.notes)
        {
            for (const auto& paragraph : settings::WhatsNew::splitParagraphs (note.body))
                fuzz::require (paragraph.isNotEmpty());

            (void) compareVersions (note.version, runningVersion);
        }
    }

    // Laying out and painting every note is slow: only small lists are painted, now and then.
    static int count = 0;

    if (size <= 1024 && ++count % 16 == 0)
    {
        list->showAll = true;
        list->setSize (image.getWidth(), image.getHeight());
        juce::Graphics g (image);
        list->paint (g);
    }

    fuzz::dispatchMessagesNowAndThen();
    return 0;
}
