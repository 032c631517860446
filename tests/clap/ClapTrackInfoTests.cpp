// The host's track as instances read it through track-info, under the released id and the
// draft's: at creation and whenever the host says the track changed.

#include "ClapPlugin.h"
#include "ClapTestHost.h"
#include "WrappedInstance.h"

#include "engine/KivaneProcessor.h"

#include <gtest/gtest.h>

#include <functional>

namespace kivane::clap::test
{
namespace
{
    /** What an instance holds of its track. */
    struct Track
    {
        juce::String name;
        bool hasColour = false;
        juce::uint32 colour = 0;

        friend bool operator== (const Track& a, const Track& b)
        {
            return a.name == b.name && a.hasColour == b.hasColour && a.colour == b.colour;
        }

        friend std::ostream& operator<< (std::ostream& s, const Track& t)
        {
            return s << "{\"" << t.name << "\", " << (t.hasColour ? "colour " : "no colour ") << std::hex << t.colour
                     << std::dec << "}";
        }
    };

    /** A KivaneProcessor wrapped and initialised on a host set up beforehand. */
    struct OnTrack
    {
        explicit OnTrack (TestHost& hostToUse) :
            host (hostToUse), instance (hostToUse), plugin (instance.plugin), processor (instance.processor)
        {
        }

        Track track() const
        {
            const juce::ScopedLock sl (processor->stateLock);
            return { processor->trackName, processor->hasTrackColour, processor->trackColour };
        }

        /** The host tells the plug-in, through its extension under the given id, that the track changed. */
        void hostSaysChanged (const char* id) const
        {
            const auto* extension = static_cast<const clap_plugin_track_info*> (plugin->get_extension (plugin, id));
            ASSERT_NE (extension, nullptr) << id;
            extension->changed (plugin);
        }

        TestHost& host;
        WrappedInstance instance;
        const clap_plugin* plugin = nullptr;
        KivaneProcessor* processor = nullptr;
    };

    void setColour (TestHost& host, clap_color colour)
    {
        host.track.color = colour;
        host.track.flags |= CLAP_TRACK_INFO_HAS_TRACK_COLOR;
    }

    const auto trackInfoIds = { clapExtTrackInfo, clapExtTrackInfoDraft };

    /** Two, three and four bytes a character. */
    const char* const utf8Name = "Stra\u00dfe \u266a \U0001F3B8";
} // namespace

TEST (ClapTrackInfo, EachInstanceTakesItsTracksNameAndColourAtCreationAndWhenTheHostSaysTheyChanged)
{
    for (const auto* id : trackInfoIds)
    {
        SCOPED_TRACE (id);
        TestHost drumsTrack, bassTrack;
        drumsTrack.trackInfoId = bassTrack.trackInfoId = id;
        drumsTrack.setTrackName ("Drums");
        setColour (drumsTrack, { 0xff, 0x20, 0x80, 0xc0 });
        bassTrack.setTrackName ("Bass");

        OnTrack drums (drumsTrack), bass (bassTrack);
        EXPECT_EQ (drums.track(), (Track{ "Drums", true, 0xff2080c0 }));
        EXPECT_EQ (bass.track(), (Track{ "Bass", false, 0 }));
        EXPECT_EQ (drums.processor->getDisplayName(), juce::String ("Drums"));
        EXPECT_EQ (bass.processor->getDisplayName(), juce::String ("Bass"));

        // The host renames and recolours the track, and says so.
        drumsTrack.setTrackName ("Drum bus");
        setColour (drumsTrack, { 0x80, 0x10, 0x20, 0x30 });
        drums.hostSaysChanged (id);
        EXPECT_EQ (drums.track(), (Track{ "Drum bus", true, 0x80102030 }));
        EXPECT_EQ (drums.processor->getDisplayName(), juce::String ("Drum bus"));

        // The track loses its name and colour: the instance falls back to its own name.
        drumsTrack.track.flags = 0;
        drums.hostSaysChanged (id);
        EXPECT_EQ (drums.track(), (Track{}));
        EXPECT_EQ (drums.processor->getDisplayName(), juce::String ("Kivane"));

        EXPECT_EQ (bass.track(), (Track{ "Bass", false, 0 })) << "another track's change";
        EXPECT_EQ (bassTrack.trackInfoReads, 1);
    }
}

// Every report a host may send after a track named "Before" with a colour.
TEST (ClapTrackInfo, AReportGivesOnlyWhatItFlagsAndOnlyAWellFormedName)
{
    const clap_color before{ 0xff, 0x01, 0x02, 0x03 };
    const auto beforeColour = 0xff010203u;

    struct Case
    {
        const char* what;
        std::function<void (TestHost&)> report;
        Track expected;
    };

    const Case cases[] = {
        { "a name without its flag",
          [] (TestHost& h)
          {
              h.setTrackName ("Ghost");
              h.track.flags = CLAP_TRACK_INFO_HAS_TRACK_COLOR;
          },
          { "", true, beforeColour } },
        { "a colour without its flag",
          [] (TestHost& h)
          {
              h.track.color = { 0xff, 0x09, 0x09, 0x09 };
              h.track.flags = CLAP_TRACK_INFO_HAS_TRACK_NAME;
          },
          { "Before", false, 0 } },
        { "only flags of other things",
          [] (TestHost& h) { h.track.flags = CLAP_TRACK_INFO_HAS_AUDIO_CHANNEL | CLAP_TRACK_INFO_IS_FOR_BUS; },
          { "", false, 0 } },
        { "a name in UTF-8",
          [] (TestHost& h) { h.setTrackName (utf8Name); },
          { juce::String::fromUTF8 (utf8Name), true, beforeColour } },
        { "a name filling the whole field without a terminator",
          [] (TestHost& h) { std::memset (h.track.name, 'x', sizeof (h.track.name)); },
          { juce::String::repeatedString ("x", clapNameSize), true, beforeColour } },
        { "a name that is not UTF-8",
          [] (TestHost& h) { h.setTrackName ("Bad \xff\xfe name"); },
          { "", true, beforeColour } },
        { "a name cut inside a character",
          [] (TestHost& h) { h.setTrackName ("Caf\xc3"); },
          { "", true, beforeColour } },
        { "no answer",
          [] (TestHost& h)
          {
              h.setTrackName ("After");
              h.answersTrackInfo = false;
          },
          { "Before", true, beforeColour } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TestHost host;
        host.trackInfoId = clapExtTrackInfo;
        host.setTrackName ("Before");
        setColour (host, before);
        OnTrack instance (host);
        ASSERT_EQ (instance.track(), (Track{ "Before", true, beforeColour }));

        c.report (host);
        instance.hostSaysChanged (clapExtTrackInfo);
        EXPECT_EQ (instance.track(), c.expected);
    }
}

// A host without track-info, one that offers only the first draft (another layout), and one that
// doesn't answer: the instance keeps no track name or colour and names itself.
TEST (ClapTrackInfo, AHostWithoutUsableTrackInfoLeavesTheTrackUnknown)
{
    struct Case
    {
        const char* what;
        const char* offeredId;
        bool answers;
    };

    for (const auto& c :
         { Case{ "no track-info", nullptr, true }, Case{ "the first draft only", "clap.track-info.draft/0", true },
           Case{ "no answer", clapExtTrackInfo, false } })
    {
        SCOPED_TRACE (c.what);
        TestHost host;
        host.trackInfoId = c.offeredId;
        host.answersTrackInfo = c.answers;
        host.setTrackName ("Unseen");
        setColour (host, { 0xff, 0x40, 0x40, 0x40 });

        OnTrack instance (host);
        instance.hostSaysChanged (clapExtTrackInfo);
        EXPECT_EQ (instance.track(), Track{});
        EXPECT_EQ (instance.processor->getDisplayName(), juce::String ("Kivane"));
        EXPECT_EQ (host.trackInfoReads, c.offeredId == clapExtTrackInfo ? 2 : 0);
    }
}

// The built module asks the host at creation and again when told, under either id.
TEST (ClapTrackInfo, TheModuleReadsTheHostsTrackAtCreationAndWhenItChanges)
{
    const auto* factory = ClapModule::kivane().factory();
    ASSERT_NE (factory, nullptr);

    for (const auto* id : trackInfoIds)
    {
        SCOPED_TRACE (id);
        TestHost host;
        host.trackInfoId = id;
        host.setTrackName ("Vocals");
        Instance instance (*factory, host);
        EXPECT_EQ (host.trackInfoReads, 1);

        const auto* extension = instance.extension<clap_plugin_track_info> (id);
        ASSERT_NE (extension, nullptr);
        extension->changed (instance.get());
        EXPECT_EQ (host.trackInfoReads, 2);
    }
}
} // namespace kivane::clap::test
