#pragma once

// A small CLAP host for the tests: loads a module as a host does, offers the host side of the
// extensions the plug-in uses, and drives the plug-in's main-thread callbacks.

#include "ClapAbi.h"

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace kivane::clap::test
{
/** A module opened with dlopen and its entry initialised; kept loaded for the whole process,
    as most hosts do. */
class ClapModule
{
public:
    /** The built Kivane.clap, opened once. */
    static ClapModule& kivane();

    const clap_plugin_entry& entry() const { return *entryPoint; }
    const clap_plugin_factory* factory() const;
    std::string path;

private:
    explicit ClapModule (const std::string& path);
    void* handle = nullptr;
    const clap_plugin_entry* entryPoint = nullptr;
};

/** Events handed to the plug-in, kept sorted by time. */
class InputEvents
{
public:
    InputEvents();
    void addValue (uint32_t time, clap_id id, double value, void* cookie = nullptr);
    void addGesture (uint32_t time, clap_id id, bool begin);
    const clap_input_events* list() const { return &events; }
    void clear() { storage.clear(); }

private:
    std::vector<std::vector<unsigned char>> storage;
    clap_input_events events{};
};

/** Events the plug-in sends, copied as they come. */
class OutputEvents
{
public:
    struct Event
    {
        uint16_t type = 0;
        uint32_t time = 0;
        clap_id id = clapInvalidId;
        double value = 0.0;

        friend bool operator== (const Event& a, const Event& b)
        {
            return a.type == b.type && a.time == b.time && a.id == b.id && a.value == b.value;
        }

        friend std::ostream& operator<< (std::ostream& s, const Event& e)
        {
            return s << "{type " << e.type << ", time " << e.time << ", id " << e.id << ", value " << e.value << "}";
        }
    };

    OutputEvents();
    const clap_output_events* list() const { return &events; }
    std::vector<Event> received;

    /** How many more events are accepted before try_push fails; unlimited when negative. */
    int capacity = -1;

    /** Called with each event taken, before try_push returns: what the host's other threads do
        meanwhile. */
    std::function<void (const Event&)> onTaken;
    /** Called with each event refused, before try_push returns. */
    std::function<void (const Event&)> onRefused;

private:
    clap_output_events events{};
};

/** The host side: one per plug-in instance. */
class TestHost
{
public:
    TestHost();
    const clap_host* host() const { return &hostStruct; }

    /** Runs what the plug-in asked for on the main thread: its callback, ready descriptors and
        due timers; repeated for the given time. */
    void pump (const clap_plugin* plugin, int milliseconds = 0);

    int flushRequests = 0;
    int callbackRequests = 0;
    int rescans = 0;
    uint32_t lastRescanFlags = 0;
    int dirtyMarks = 0;
    std::vector<std::pair<uint32_t, uint32_t>> resizeRequests;
    std::map<clap_id, uint32_t> timers;
    std::set<int> fds;

    // Which host extensions to offer (a host without timers or descriptors must work too).
    bool offerTimers = true;
    bool offerFds = true;

    /** The id under which the host offers track-info (the released one or the draft's); none
        when null. */
    const char* trackInfoId = nullptr;
    /** What the host reports of its track, and whether it answers at all. */
    clap_track_info track{};
    bool answersTrackInfo = true;
    int trackInfoReads = 0;

    /** Sets the track's name (terminated) and flags it as given. */
    void setTrackName (const char* name);

private:
    static const TestHost& of (const clap_host* h) { return *static_cast<const TestHost*> (h->host_data); }
    static TestHost& mut (const clap_host* h) { return *static_cast<TestHost*> (h->host_data); }
    static const void* getExtension (const clap_host* h, const char* id);

    clap_host hostStruct{};
    clap_id nextTimer = 1;
    bool callbackPending = false;
};

/** Memory streams for the state extension. */
struct WriteStream
{
    WriteStream();
    std::vector<char> bytes;
    /** Bytes accepted per write call, to exercise partial writes. */
    size_t piece = 1 << 20;
    clap_ostream stream{};
};

struct ReadStream
{
    ReadStream (std::vector<char> data, size_t piece);
    std::vector<char> bytes;
    size_t position = 0;
    size_t piece;
    /** Fails with -1 once this many bytes were read; never when negative. */
    long failAfter = -1;
    clap_istream stream{};
};

/** One plug-in instance from a factory, destroyed with the object. */
class Instance
{
public:
    Instance (const clap_plugin_factory& factory, TestHost& host, const char* id = "com.tolvarin.kivane");
    ~Instance();

    const clap_plugin* get() const { return plugin; }
    const clap_plugin* operator->() const { return plugin; }

    template <typename Extension>
    const Extension* extension (const char* id) const
    {
        return static_cast<const Extension*> (plugin->get_extension (plugin, id));
    }

    const clap_plugin_params& params() const { return *extension<clap_plugin_params> (clapExtParams); }
    const clap_plugin_state& state() const { return *extension<clap_plugin_state> (clapExtState); }

    clap_id paramId (uint32_t index) const;
    double value (clap_id id) const;
    std::vector<double> allValues() const;
    std::vector<char> save() const;
    bool load (const std::vector<char>& data, size_t piece = 1 << 20) const;

    /** Processes stereo audio in place, in blocks of the given sizes (cycled), with the events
        given for the first block. */
    void process (std::vector<float>& left, std::vector<float>& right, const std::vector<uint32_t>& blockSizes,
                  const InputEvents* firstBlockEvents = nullptr, OutputEvents* out = nullptr);

    /** Hands values to the plug-in outside processing (params flush). */
    void flush (const InputEvents& in, OutputEvents* out = nullptr) const;

private:
    const clap_plugin* plugin = nullptr;
    int64_t steadyTime = 0;
};
} // namespace kivane::clap::test
