/*
 * Loads a CLAP module with dlopen, gives the plug-in its event lists, memory streams and host
 * callbacks as C tables whose ctx or host_data points back at the owning C++ object, and records
 * what the plug-in asks of the host in counters on TestHost. Instance creates and initialises one
 * plug-in from a factory, reaches its params and state extensions, and process splits the caller's
 * audio into blocks, copying each block in and back out. pump runs, on the calling thread, the
 * callback, descriptors and timers the plug-in has requested or registered. Because each of those
 * objects stores its own address in the table it hands out, it must stay where it is while the
 * plug-in holds that table.
 */
#include "ClapTestHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <dlfcn.h>
#include <poll.h>
#include <stdexcept>
#include <thread>

namespace kivane::clap::test
{
//==============================================================================
ClapModule::ClapModule (const std::string& modulePath) : path (modulePath)
{
    // RTLD_NOW resolves every symbol at load, so a missing one fails here rather than partway
    // through a test; RTLD_LOCAL keeps the module's symbols out of the resolution of later loads.
    handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
        throw std::runtime_error (std::string ("cannot load ") + path + ": " + dlerror());

    // A false return from init is treated the same as a missing entry point, so a constructed
    // ClapModule always has an initialised entry.
    entryPoint = static_cast<const clap_plugin_entry*> (dlsym (handle, "clap_entry"));

    if (entryPoint == nullptr || !entryPoint->init (path.c_str()))
        throw std::runtime_error ("no usable clap_entry in " + path);
}

ClapModule& ClapModule::kivane()
{
    // A function-local static is built on the first call only; if the constructor throws, it stays
    // unbuilt and the next call tries again.
    static ClapModule module (KIVANE_CLAP_MODULE_PATH);
    return module;
}

const clap_plugin_factory* ClapModule::factory() const
{
    // This can be null if the module offers no plug-in factory, which is why the tests assert on
    // it before use.
    return static_cast<const clap_plugin_factory*> (entryPoint->get_factory (clapPluginFactoryId));
}

//==============================================================================
InputEvents::InputEvents()
{
    // The callbacks are captureless lambdas converted to C function pointers, so the object is
    // reached only through ctx.
    events.ctx = this;
    events.size = [] (const clap_input_events* list)
    { return static_cast<uint32_t> (static_cast<InputEvents*> (list->ctx)->storage.size()); };
    events.get = [] (const clap_input_events* list, uint32_t index) -> const clap_event_header*
    {
        const auto& stored = static_cast<InputEvents*> (list->ctx)->storage;
        // Each event is kept as the raw bytes of its own struct, so value and gesture events share
        // one vector; the header is the first member, so the start of the bytes reads as a header.
        // An index past the end yields null.
        return index < stored.size() ? reinterpret_cast<const clap_event_header*> (stored[index].data()) : nullptr;
    };
}

namespace
{
    // Inserts before the first stored event with a later time, so events with equal times keep the
    // order they were added: with times 0, 60, 60, a new event at 60 goes after both 60s and
    // before any 120.
    template <typename Event>
    void insertSorted (std::vector<std::vector<unsigned char>>& storage, const Event& event)
    {
        std::vector<unsigned char> bytes (sizeof (Event));
        std::memcpy (bytes.data(), &event, sizeof (Event));
        const auto time = event.header.time;
        auto at = std::find_if (storage.begin(), storage.end(),
                                [time] (const auto& e)
                                { return reinterpret_cast<const clap_event_header*> (e.data())->time > time; });
        storage.insert (at, std::move (bytes));
    }
} // namespace

void InputEvents::addValue (uint32_t time, clap_id id, double value, void* cookie)
{
    clap_event_param_value event{};
    // The header size is the full struct size, so the plug-in can read the whole value event
    // through the header pointer.
    event.header = { sizeof (event), time, clapCoreEventSpaceId, CLAP_EVENT_PARAM_VALUE, 0 };
    event.param_id = id;
    event.cookie = cookie;
    // In CLAP, -1 in the note, port, channel and key fields means the value is not tied to any one
    // of them.
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    insertSorted (storage, event);
}

void InputEvents::addGesture (uint32_t time, clap_id id, bool begin)
{
    clap_event_param_gesture event{};
    event.header = { sizeof (event), time, clapCoreEventSpaceId,
                     begin ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END, 0 };
    event.param_id = id;
    insertSorted (storage, event);
}

OutputEvents::OutputEvents()
{
    events.ctx = this;
    events.try_push = [] (const clap_output_events* list, const clap_event_header* header)
    {
        auto& self = *static_cast<OutputEvents*> (list->ctx);
        // Only type, time, id and value are kept; other event types are stored with the invalid id
        // and a value of 0.
        Event e;
        e.type = header->type;
        e.time = header->time;

        if (header->type == CLAP_EVENT_PARAM_VALUE)
        {
            const auto& v = *reinterpret_cast<const clap_event_param_value*> (header);
            e.id = v.param_id;
            e.value = v.value;
        }
        else if (header->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || header->type == CLAP_EVENT_PARAM_GESTURE_END)
        {
            e.id = reinterpret_cast<const clap_event_param_gesture*> (header)->param_id;
        }

        // A negative capacity never reaches 0 because it is only decremented while positive; with
        // capacity 2 the first two events are taken and the third calls onRefused and fails.
        if (self.capacity == 0)
        {
            if (self.onRefused)
                self.onRefused (e);

            return false;
        }

        if (self.capacity > 0)
            --self.capacity;

        // push_back can allocate once received outgrows its reserved size, which is why the
        // realtime tests reserve it before the audio thread starts.
        self.received.push_back (e);

        if (self.onTaken)
            self.onTaken (e);

        return true;
    };
}

//==============================================================================
TestHost::TestHost()
{
    hostStruct.clap_version = clapVersion;
    hostStruct.host_data = this;
    hostStruct.name = "Kivane test host";
    hostStruct.vendor = "Tolvarin";
    hostStruct.url = "https://tolvarin.example";
    hostStruct.version = "1.0";
    hostStruct.get_extension = getExtension;
    hostStruct.request_restart = [] (const clap_host*) {};
    hostStruct.request_process = [] (const clap_host*) {};
    // The request is only recorded; on_main_thread runs on the next pump.
    hostStruct.request_callback = [] (const clap_host* h)
    {
        ++mut (h).callbackRequests;
        mut (h).callbackPending = true;
    };
}

const void* TestHost::getExtension (const clap_host* h, const char* id)
{
    // These tables are shared by every TestHost; each lambda finds its own host through the
    // pointer it receives, so counters stay per instance.
    static const clap_host_params params{
        [] (const clap_host* host, uint32_t flags)
        {
            ++mut (host).rescans;
            mut (host).lastRescanFlags = flags;
        },
        [] (const clap_host*, clap_id, uint32_t) {},
        [] (const clap_host* host) { ++mut (host).flushRequests; },
    };

    static const clap_host_state state{ [] (const clap_host* host) { ++mut (host).dirtyMarks; } };

    static const clap_host_gui gui{
        [] (const clap_host*) {},
        [] (const clap_host* host, uint32_t w, uint32_t hgt)
        {
            // Every resize request is recorded and accepted.
            mut (host).resizeRequests.emplace_back (w, hgt);
            return true;
        },
        [] (const clap_host*) { return true; },
        [] (const clap_host*) { return true; },
        [] (const clap_host*, bool) {},
    };

    static const clap_host_timer_support timers{
        [] (const clap_host* host, uint32_t period, clap_id* timerId)
        {
            // Timer ids start at 1 and only increase, so an id is not reused within one host.
            auto& self = mut (host);
            *timerId = self.nextTimer++;
            self.timers[*timerId] = period;
            return true;
        },
        [] (const clap_host* host, clap_id timerId) { return mut (host).timers.erase (timerId) == 1; },
    };

    // Registering a descriptor twice fails, modify succeeds only for a registered one, and the
    // flags are ignored.
    static const clap_host_posix_fd_support fdSupport{
        [] (const clap_host* host, int fd, uint32_t) { return mut (host).fds.insert (fd).second; },
        [] (const clap_host* host, int fd, uint32_t) { return mut (host).fds.count (fd) == 1; },
        [] (const clap_host* host, int fd) { return mut (host).fds.erase (fd) == 1; },
    };

    static const clap_host_track_info trackInfo{ [] (const clap_host* host, clap_track_info* info)
                                                 {
                                                     auto& self = mut (host);
                                                     ++self.trackInfoReads;

                                                     // The read is counted even when the host declines to
                                                     // answer.
                                                     if (!self.answersTrackInfo)
                                                         return false;

                                                     *info = self.track;
                                                     return true;
                                                 } };

    const auto& self = of (h);
    const auto is = [id] (const char* name) { return std::strcmp (id, name) == 0; };

    if (is (clapExtParams))
        return &params;
    if (is (clapExtState))
        return &state;
    if (is (clapExtGui))
        return &gui;
    // Timers and descriptors are offered only while their flags are set, and track info only under
    // the id string trackInfoId holds.
    if (is (clapExtTimerSupport) && self.offerTimers)
        return &timers;
    if (is (clapExtPosixFdSupport) && self.offerFds)
        return &fdSupport;
    if (self.trackInfoId != nullptr && is (self.trackInfoId))
        return &trackInfo;
    return nullptr;
}

void TestHost::setTrackName (const char* name)
{
    std::memset (track.name, 0, sizeof (track.name));
    // Clearing first and copying at most one byte less than the buffer keeps the name terminated
    // and cuts longer names short.
    std::strncpy (track.name, name, sizeof (track.name) - 1);
    // The flag is ORed in, so flags set on track earlier stay.
    track.flags |= CLAP_TRACK_INFO_HAS_TRACK_NAME;
}

void TestHost::pump (const clap_plugin* plugin, int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
    const auto* timerExt =
        static_cast<const clap_plugin_timer_support*> (plugin->get_extension (plugin, clapExtTimerSupport));
    const auto* fdExt =
        static_cast<const clap_plugin_posix_fd_support*> (plugin->get_extension (plugin, clapExtPosixFdSupport));

    // The loop runs at least once, so pump with 0 milliseconds makes one pass without sleeping.
    do
    {
        // The flag is cleared before the callback, so a request made inside on_main_thread is seen
        // on the next pass.
        if (std::exchange (callbackPending, false))
            plugin->on_main_thread (plugin);

        // Iterating a copy lets on_fd register or remove descriptors without breaking the loop; a
        // timeout of 0 makes poll return at once.
        for (auto fd : std::vector<int> (fds.begin(), fds.end()))
        {
            pollfd p{ fd, POLLIN, 0 };

            if (poll (&p, 1, 0) > 0 && fdExt != nullptr)
                fdExt->on_fd (plugin, fd, CLAP_POSIX_FD_READ);
        }

        // Every registered timer fires on each pass, whatever its period, again over a copy so
        // on_timer may change the map.
        for (const auto& [timerId, period] : std::map<clap_id, uint32_t> (timers))
            if (timerExt != nullptr)
                timerExt->on_timer (plugin, timerId);

        // Passes are about 5 ms apart, so 20 ms gives roughly four passes.
        if (milliseconds > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
    } while (std::chrono::steady_clock::now() < end);
}

//==============================================================================
WriteStream::WriteStream()
{
    stream.ctx = this;
    stream.write = [] (const clap_ostream* s, const void* buffer, uint64_t size) -> int64_t
    {
        auto& self = *static_cast<WriteStream*> (s->ctx);
        // Each write takes at most piece bytes and returns the count taken; with piece 1000,
        // saving 2500 bytes takes calls of 1000, 1000 and 500.
        const auto n = std::min<uint64_t> (size, self.piece);
        const auto* data = static_cast<const char*> (buffer);
        self.bytes.insert (self.bytes.end(), data, data + n);
        return static_cast<int64_t> (n);
    };
}

ReadStream::ReadStream (std::vector<char> data, size_t pieceSize) : bytes (std::move (data)), piece (pieceSize)
{
    stream.ctx = this;
    stream.read = [] (const clap_istream* s, void* buffer, uint64_t size) -> int64_t
    {
        auto& self = *static_cast<ReadStream*> (s->ctx);

        // The limit is checked before reading: with failAfter 10 and piece 4, reads return 4, 4, 4
        // and then -1, since the position is 8 before the third.
        if (self.failAfter >= 0 && self.position >= static_cast<size_t> (self.failAfter))
            return -1;

        // At the end of the bytes n is 0, which tells the plug-in the stream is exhausted.
        const auto n = std::min<uint64_t> ({ size, self.piece, self.bytes.size() - self.position });
        // An empty state has no bytes to copy from (its data pointer may be null).
        if (n > 0)
            std::memcpy (buffer, self.bytes.data() + self.position, n);
        self.position += n;
        return static_cast<int64_t> (n);
    };
}

//==============================================================================
Instance::Instance (const clap_plugin_factory& factory, TestHost& host, const char* id)
{
    plugin = factory.create_plugin (&factory, host.host(), id);

    if (plugin == nullptr)
        throw std::runtime_error (std::string ("no plug-in for ") + id);

    // A throwing constructor runs no destructor, so a plug-in that fails init is destroyed here.
    if (!plugin->init (plugin))
    {
        plugin->destroy (plugin);
        throw std::runtime_error ("init failed");
    }
}

Instance::~Instance() { plugin->destroy (plugin); }

clap_id Instance::paramId (uint32_t index) const
{
    clap_param_info info{};
    // EXPECT rather than ASSERT lets the function return; on failure it returns the
    // zero-initialised id.
    EXPECT_TRUE (params().get_info (plugin, index, &info));
    return info.id;
}

double Instance::value (clap_id id) const
{
    // The -1 is what comes back if get_value fails without writing.
    double v = -1.0;
    EXPECT_TRUE (params().get_value (plugin, id, &v));
    return v;
}

std::vector<double> Instance::allValues() const
{
    std::vector<double> values;

    for (uint32_t i = 0; i < params().count (plugin); ++i)
        values.push_back (value (paramId (i)));

    return values;
}

std::vector<char> Instance::save() const
{
    WriteStream out;
    // A piece of 1000 makes the plug-in's save cope with partial writes.
    out.piece = 1000;
    EXPECT_TRUE (state().save (plugin, &out.stream));
    return out.bytes;
}

bool Instance::load (const std::vector<char>& data, size_t piece) const
{
    ReadStream in (data, piece);
    return state().load (plugin, &in.stream);
}

void Instance::process (std::vector<float>& left, std::vector<float>& right, const std::vector<uint32_t>& blockSizes,
                        const InputEvents* firstBlockEvents, OutputEvents* out)
{
    const InputEvents none;
    OutputEvents ignored;
    size_t position = 0;

    for (size_t b = 0; position < left.size(); ++b)
    {
        // blockSizes must not be empty, and the sizes cycle until the audio ends: 1000 samples
        // with {256, 100} give 256, 100, 256, 100, 256 and then 32.
        const auto n =
            static_cast<uint32_t> (std::min<size_t> (blockSizes[b % blockSizes.size()], left.size() - position));
        std::vector<float> inL (left.begin() + static_cast<long> (position),
                                left.begin() + static_cast<long> (position + n));
        std::vector<float> inR (right.begin() + static_cast<long> (position),
                                right.begin() + static_cast<long> (position + n));
        // Output starts at 99 so samples the plug-in leaves unwritten stand out.
        std::vector<float> outL (n, 99.0f), outR (n, 99.0f);
        float* inPointers[2] = { inL.data(), inR.data() };
        float* outPointers[2] = { outL.data(), outR.data() };

        clap_audio_buffer input{ inPointers, nullptr, 2, 0, 0 };
        // The constant mask starts all ones, and the check below expects the plug-in to clear it,
        // reporting no constant channel.
        clap_audio_buffer output{ outPointers, nullptr, 2, 0, ~0ull };

        clap_process data{};
        data.steady_time = steadyTime;
        data.frames_count = n;
        data.audio_inputs = &input;
        data.audio_outputs = &output;
        data.audio_inputs_count = 1;
        data.audio_outputs_count = 1;
        // Only the first block gets the given events; later blocks get an empty list.
        data.in_events = (b == 0 && firstBlockEvents != nullptr) ? firstBlockEvents->list() : none.list();
        data.out_events = out != nullptr ? out->list() : ignored.list();

        EXPECT_EQ (plugin->process (plugin, &data), CLAP_PROCESS_CONTINUE);
        EXPECT_EQ (output.constant_mask, 0u);

        std::copy (outL.begin(), outL.end(), left.begin() + static_cast<long> (position));
        std::copy (outR.begin(), outR.end(), right.begin() + static_cast<long> (position));
        position += n;
        // steadyTime keeps counting across calls, so successive process calls on one instance
        // continue the same timeline.
        steadyTime += n;
    }
}

void Instance::flush (const InputEvents& in, OutputEvents* out) const
{
    OutputEvents ignored;
    params().flush (plugin, in.list(), out != nullptr ? out->list() : ignored.list());
}
} // namespace kivane::clap::test
