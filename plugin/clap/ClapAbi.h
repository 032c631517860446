/*
 * Declares, as C-layout structs and tables of function pointers, the part of the CLAP interface
 * through which a host and this module reach each other. Control runs from clap_plugin_entry to a
 * factory picked by id string, which creates a clap_plugin bound to a clap_host. Each side then
 * asks the other for extension tables by id string through get_extension, and gets a table or
 * null. Audio and events reach the plug-in through clap_process, whose buffers and event lists are
 * valid for that one call; an event is read through its header and cast by its type. Extension
 * tables hold only function pointers, so each is eight bytes per entry: clap_plugin_gui's 15
 * entries make 120.
 */
#pragma once

// Our own declarations of the part of the CLAP 1.2.7 binary interface that the Kivane module and
// its test host use. CLAP is a plain C interface: every structure below has the layout that a C
// compiler gives the same members on x86_64 and aarch64 (LP64), and the static_asserts at the end
// pin the size and the member offsets that a host relies on, so a slip here fails the build
// instead of a host.

#include <cstddef>
#include <cstdint>

namespace kivane::clap
{
//==============================================================================
// Version

struct clap_version_t
{
    // isCompatible reads only major; minor and revision are carried but never decide
    // compatibility.
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
};

// The version these declarations follow, for the clap_version fields of the entry and descriptors;
// it passes isCompatible because its major is 1.
inline constexpr clap_version_t clapVersion{ 1, 2, 7 };

/** Any 1.x host or plug-in can talk to any other 1.x one. */
inline constexpr bool isCompatible (const clap_version_t& v) noexcept { return v.major >= 1; }

using clap_id = uint32_t;
// The one clap_id value that names nothing, e.g. an audio port's in_place_pair when the port has
// no in-place partner.
inline constexpr clap_id clapInvalidId = UINT32_MAX;

// The char arrays sized by these two sit inline in their structs and set most of those structs'
// sizes: clap_param_info is 16 + 256 + 1024 + 3 doubles (24) = 1320 bytes.
inline constexpr uint32_t clapNameSize = 256;
inline constexpr uint32_t clapPathSize = 1024;

//==============================================================================
// Host

struct clap_host
{
    // Twelve bytes, then four bytes of padding so that host_data lands on its 8-byte alignment at
    // offset 16.
    clap_version_t clap_version;
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    // Returns the host's table for an extension id, or null when the host lacks it; the caller
    // casts it, as ClapEditor casts the clapExtGui answer to clap_host_gui after checking that
    // this pointer is set.
    const void* (*get_extension) (const clap_host* host, const char* extension_id);
    void (*request_restart) (const clap_host* host);
    void (*request_process) (const clap_host* host);
    // Asks the host to call the plug-in's on_main_thread from its main thread.
    void (*request_callback) (const clap_host* host);
};

//==============================================================================
// Events

struct clap_event_header
{
    // The byte size of the whole event, header included (56 for a parameter value, 20 for a
    // gesture), so a reader can check it before casting.
    uint32_t size;
    uint32_t time;
    // The type values below mean what they say only when space_id equals clapCoreEventSpaceId.
    uint16_t space_id;
    uint16_t type;
    // A mask of clap_event_flags bits.
    uint32_t flags;
};

inline constexpr uint16_t clapCoreEventSpaceId = 0;

enum clap_event_flags : uint32_t
{
    CLAP_EVENT_IS_LIVE = 1u << 0,
    CLAP_EVENT_DONT_RECORD = 1u << 1,
};

// Only the parameter value and gesture events have bodies declared here; the other values let a
// reader recognise an event and pass over it.
enum clap_event_type : uint16_t
{
    CLAP_EVENT_NOTE_ON = 0,
    CLAP_EVENT_NOTE_OFF = 1,
    CLAP_EVENT_NOTE_CHOKE = 2,
    CLAP_EVENT_NOTE_END = 3,
    CLAP_EVENT_NOTE_EXPRESSION = 4,
    CLAP_EVENT_PARAM_VALUE = 5,
    CLAP_EVENT_PARAM_MOD = 6,
    CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
    CLAP_EVENT_PARAM_GESTURE_END = 8,
    CLAP_EVENT_TRANSPORT = 9,
    CLAP_EVENT_MIDI = 10,
    CLAP_EVENT_MIDI_SYSEX = 11,
    CLAP_EVENT_MIDI2 = 12,
};

// After the 16-byte header: param_id at 16, four pad bytes so cookie sits at 24, note_id at 32,
// three int16 at 36, 38 and 40, then six pad bytes so value lands on 48, for 56 in all.
struct clap_event_param_value
{
    clap_event_header header;
    // Matches the id a plug-in reports in clap_param_info.
    clap_id param_id;
    // The cookie the plug-in gave in clap_param_info, handed back so the plug-in can find the
    // parameter without a lookup by id.
    void* cookie;
    // In CLAP, -1 in note_id, port_index, channel or key means the event applies to any of them.
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    // In the parameter's own range, min_value to max_value of its clap_param_info, not normalised
    // to 0..1.
    double value;
};

// Header plus one 4-byte id and nothing wider than four bytes, so there is no tail padding: 20
// bytes. The header's type tells begin from end.
struct clap_event_param_gesture
{
    clap_event_header header;
    clap_id param_id;
};

/** Read by nobody here; only pointed to by the process data. */
struct clap_event_transport;

// A host-owned list read by index from 0 to size() - 1, with ctx passed back through the list
// pointer.
struct clap_input_events
{
    void* ctx;
    uint32_t (*size) (const clap_input_events* list);
    const clap_event_header* (*get) (const clap_input_events* list, uint32_t index);
};

struct clap_output_events
{
    void* ctx;
    // Returns false when the host did not take the event.
    bool (*try_push) (const clap_output_events* list, const clap_event_header* event);
};

//==============================================================================
// Audio and processing

struct clap_audio_buffer
{
    // A port's samples come through one of these two, as an array of channel_count channel
    // pointers.
    float** data32;
    double** data64;
    uint32_t channel_count;
    uint32_t latency;
    // Bit n set says channel n holds one value over the whole block; 64 bits cover channels 0 to
    // 63.
    uint64_t constant_mask;
};

using clap_process_status = int32_t;

// What process returns to tell the host whether to keep calling it; 0 is the error case.
enum : clap_process_status
{
    CLAP_PROCESS_ERROR = 0,
    CLAP_PROCESS_CONTINUE = 1,
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
    CLAP_PROCESS_TAIL = 3,
    CLAP_PROCESS_SLEEP = 4,
};

struct clap_process
{
    // A sample counter that runs across blocks; -1 in CLAP means the host has none.
    int64_t steady_time;
    // The number of frames in every buffer of this call; it lies within the min and max frames the
    // plug-in was activated with.
    uint32_t frames_count;
    // May be null; the type stays opaque because nothing here reads it.
    const clap_event_transport* transport;
    const clap_audio_buffer* audio_inputs;
    clap_audio_buffer* audio_outputs;
    // The counts of the arrays at offsets 24 and 32; both are 4 bytes and share the 8-byte slot at
    // 40 and 44.
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    const clap_input_events* in_events;
    const clap_output_events* out_events;
};

//==============================================================================
// Plug-in, descriptor, factory and entry

struct clap_plugin_descriptor
{
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    // An array of strings ended by a null pointer.
    const char* const* features;
};

// A host drives these in order: init, then activate, start_processing, process for each block,
// stop_processing, deactivate, and destroy last; activate and deactivate may repeat between init
// and destroy.
struct clap_plugin
{
    const clap_plugin_descriptor* desc;
    // The module's own pointer; the host never reads it.
    void* plugin_data;
    bool (*init) (const clap_plugin* plugin);
    void (*destroy) (const clap_plugin* plugin);
    // The frame range given here bounds frames_count in every later process call until deactivate.
    bool (*activate) (const clap_plugin* plugin, double sample_rate, uint32_t min_frames_count,
                      uint32_t max_frames_count);
    void (*deactivate) (const clap_plugin* plugin);
    bool (*start_processing) (const clap_plugin* plugin);
    void (*stop_processing) (const clap_plugin* plugin);
    void (*reset) (const clap_plugin* plugin);
    clap_process_status (*process) (const clap_plugin* plugin, const clap_process* process);
    // The plug-in's counterpart of clap_host::get_extension: a table for a known id, or null.
    const void* (*get_extension) (const clap_plugin* plugin, const char* id);
    // Runs on the host's main thread after the plug-in has called clap_host::request_callback.
    void (*on_main_thread) (const clap_plugin* plugin);
};

// The id string passed to clap_plugin_entry::get_factory to get a clap_plugin_factory.
inline constexpr const char* clapPluginFactoryId = "clap.plugin-factory";

struct clap_plugin_factory
{
    uint32_t (*get_plugin_count) (const clap_plugin_factory* factory);
    // Indices run from 0 to get_plugin_count() - 1.
    const clap_plugin_descriptor* (*get_plugin_descriptor) (const clap_plugin_factory* factory, uint32_t index);
    // plugin_id is a descriptor's id; the plug-in returned is not yet initialised, and the host
    // calls its init next.
    const clap_plugin* (*create_plugin) (const clap_plugin_factory* factory, const clap_host* host,
                                         const char* plugin_id);
};

// The host calls init with the module's path before anything else and deinit after everything
// else; get_factory in between returns null for an id it does not know.
struct clap_plugin_entry
{
    clap_version_t clap_version;
    bool (*init) (const char* plugin_path);
    void (*deinit)();
    const void* (*get_factory) (const char* factory_id);
};

//==============================================================================
// Streams (state)

struct clap_istream
{
    // Passed back untouched through the stream pointer to read and write.
    void* ctx;
    /** Returns the number of bytes read: 0 at the end of the stream, -1 on error. */
    int64_t (*read) (const clap_istream* stream, void* buffer, uint64_t size);
};

struct clap_ostream
{
    void* ctx;
    /** Returns the number of bytes written (possibly fewer than asked), -1 on error. */
    int64_t (*write) (const clap_ostream* stream, const void* buffer, uint64_t size);
};

//==============================================================================
// Extension: audio ports

inline constexpr const char* clapExtAudioPorts = "clap.audio-ports";
// The port_type strings for two-channel and one-channel ports.
inline constexpr const char* clapPortStereo = "stereo";
inline constexpr const char* clapPortMono = "mono";

// Flags for clap_audio_port_info::flags.
enum : uint32_t
{
    CLAP_AUDIO_PORT_IS_MAIN = 1u << 0,
    CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1u << 1,
    CLAP_AUDIO_PORT_PREFERS_64BITS = 1u << 2,
    CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1u << 3,
};

// name fills bytes 4 to 259, flags and channel_count take 260 and 264, four pad bytes align
// port_type to 272, and in_place_pair at 280 is padded out to 288.
struct clap_audio_port_info
{
    clap_id id;
    char name[clapNameSize];
    uint32_t flags;
    uint32_t channel_count;
    const char* port_type;
    clap_id in_place_pair;
};

struct clap_plugin_audio_ports
{
    // is_input picks the list of input ports or of output ports; indices into it run from 0 to
    // count - 1.
    uint32_t (*count) (const clap_plugin* plugin, bool is_input);
    bool (*get) (const clap_plugin* plugin, uint32_t index, bool is_input, clap_audio_port_info* info);
};

//==============================================================================
// Extension: note ports

inline constexpr const char* clapExtNotePorts = "clap.note-ports";

// Every member is 4-byte aligned, so the struct ends right after name: 12 + 256 = 268 bytes.
struct clap_note_port_info
{
    clap_id id;
    // A mask of the note dialects the port accepts; preferred_dialect holds one of them.
    uint32_t supported_dialects;
    uint32_t preferred_dialect;
    char name[clapNameSize];
};

struct clap_plugin_note_ports
{
    uint32_t (*count) (const clap_plugin* plugin, bool is_input);
    bool (*get) (const clap_plugin* plugin, uint32_t index, bool is_input, clap_note_port_info* info);
};

//==============================================================================
// Extension: parameters

inline constexpr const char* clapExtParams = "clap.params";

// The bits skip 6 to 9 and 11 to 14: only the flags used here are declared, each at its own bit.
enum : uint32_t
{
    CLAP_PARAM_IS_STEPPED = 1u << 0,
    CLAP_PARAM_IS_PERIODIC = 1u << 1,
    CLAP_PARAM_IS_HIDDEN = 1u << 2,
    CLAP_PARAM_IS_READONLY = 1u << 3,
    CLAP_PARAM_IS_BYPASS = 1u << 4,
    CLAP_PARAM_IS_AUTOMATABLE = 1u << 5,
    CLAP_PARAM_IS_MODULATABLE = 1u << 10,
    CLAP_PARAM_REQUIRES_PROCESS = 1u << 15,
};

// Flags passed to clap_host_params::rescan.
enum : uint32_t
{
    CLAP_PARAM_RESCAN_VALUES = 1u << 0,
    CLAP_PARAM_RESCAN_TEXT = 1u << 1,
    CLAP_PARAM_RESCAN_INFO = 1u << 2,
    CLAP_PARAM_RESCAN_ALL = 1u << 3,
};

struct clap_param_info
{
    clap_id id;
    uint32_t flags;
    // Handed back in clap_event_param_value::cookie.
    void* cookie;
    char name[clapNameSize];
    // A slash-separated group path for the parameter, held inline in 1024 bytes.
    char module[clapPathSize];
    // Plain values in the parameter's own units; clap_event_param_value::value lies between
    // min_value and max_value.
    double min_value;
    double max_value;
    double default_value;
};

struct clap_plugin_params
{
    uint32_t (*count) (const clap_plugin* plugin);
    bool (*get_info) (const clap_plugin* plugin, uint32_t param_index, clap_param_info* param_info);
    bool (*get_value) (const clap_plugin* plugin, clap_id param_id, double* out_value);
    // Writes the text into out_buffer, at most out_buffer_capacity bytes including the terminating
    // zero.
    bool (*value_to_text) (const clap_plugin* plugin, clap_id param_id, double value, char* out_buffer,
                           uint32_t out_buffer_capacity);
    bool (*text_to_value) (const clap_plugin* plugin, clap_id param_id, const char* param_value_text,
                           double* out_value);
    // Takes parameter events when process is not running, so changes still arrive while the
    // plug-in is not processing.
    void (*flush) (const clap_plugin* plugin, const clap_input_events* in, const clap_output_events* out);
};

struct clap_host_params
{
    // flags is a mask of the rescan bits above.
    void (*rescan) (const clap_host* host, uint32_t flags);
    void (*clear) (const clap_host* host, clap_id param_id, uint32_t flags);
    void (*request_flush) (const clap_host* host);
};

//==============================================================================
// Extension: state

inline constexpr const char* clapExtState = "clap.state";

struct clap_plugin_state
{
    // Streams move bytes in pieces: write may take fewer bytes than asked and read may return
    // fewer, so both are called until done or -1.
    bool (*save) (const clap_plugin* plugin, const clap_ostream* stream);
    bool (*load) (const clap_plugin* plugin, const clap_istream* stream);
};

struct clap_host_state
{
    // Tells the host that the plug-in's state changed outside the host's own edits.
    void (*mark_dirty) (const clap_host* host);
};

//==============================================================================
// Extensions: latency, tail, render

inline constexpr const char* clapExtLatency = "clap.latency";

struct clap_plugin_latency
{
    // The latency in samples.
    uint32_t (*get) (const clap_plugin* plugin);
};

inline constexpr const char* clapExtTail = "clap.tail";

struct clap_plugin_tail
{
    // The tail length in samples.
    uint32_t (*get) (const clap_plugin* plugin);
};

inline constexpr const char* clapExtRender = "clap.render";

using clap_plugin_render_mode = int32_t;

enum : clap_plugin_render_mode
{
    CLAP_RENDER_REALTIME = 0,
    CLAP_RENDER_OFFLINE = 1,
};

struct clap_plugin_render
{
    bool (*has_hard_realtime_requirement) (const clap_plugin* plugin);
    // mode is CLAP_RENDER_REALTIME or CLAP_RENDER_OFFLINE; false means the plug-in keeps its mode.
    bool (*set) (const clap_plugin* plugin, clap_plugin_render_mode mode);
};

//==============================================================================
// Extension: GUI

inline constexpr const char* clapExtGui = "clap.gui";
// The api string of a clap_window that carries an X11 window id.
inline constexpr const char* clapWindowApiX11 = "x11";

// api sits at 0 and the union at 8; every union member is 8 bytes on LP64, so the struct is 16.
// ClapEditor::setParent receives the x11 member.
struct clap_window
{
    const char* api;
    union
    {
        void* cocoa;
        unsigned long x11;
        void* win32;
        void* ptr;
    };
};

// The three bools take bytes 0 to 2, one pad byte aligns the uint32 pair to 4 and 8, for 12 bytes;
// ClapEditor writes an aspect ratio r as round(r * 1000) over 1000.
struct clap_gui_resize_hints
{
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;
    uint32_t aspect_ratio_width;
    uint32_t aspect_ratio_height;
};

// Fifteen function pointers, in this order, at offsets 0 to 112.
struct clap_plugin_gui
{
    bool (*is_api_supported) (const clap_plugin* plugin, const char* api, bool is_floating);
    bool (*get_preferred_api) (const clap_plugin* plugin, const char** api, bool* is_floating);
    bool (*create) (const clap_plugin* plugin, const char* api, bool is_floating);
    void (*destroy) (const clap_plugin* plugin);
    bool (*set_scale) (const clap_plugin* plugin, double scale);
    bool (*get_size) (const clap_plugin* plugin, uint32_t* width, uint32_t* height);
    bool (*can_resize) (const clap_plugin* plugin);
    bool (*get_resize_hints) (const clap_plugin* plugin, clap_gui_resize_hints* hints);
    // The host proposes a size and the plug-in writes back the nearest it would take; ClapEditor
    // answers through its constrained size.
    bool (*adjust_size) (const clap_plugin* plugin, uint32_t* width, uint32_t* height);
    bool (*set_size) (const clap_plugin* plugin, uint32_t width, uint32_t height);
    bool (*set_parent) (const clap_plugin* plugin, const clap_window* window);
    bool (*set_transient) (const clap_plugin* plugin, const clap_window* window);
    void (*suggest_title) (const clap_plugin* plugin, const char* title);
    bool (*show) (const clap_plugin* plugin);
    bool (*hide) (const clap_plugin* plugin);
};

// Five function pointers, 40 bytes; ClapEditor calls request_resize when the editor changes its
// own size.
struct clap_host_gui
{
    void (*resize_hints_changed) (const clap_host* host);
    bool (*request_resize) (const clap_host* host, uint32_t width, uint32_t height);
    bool (*request_show) (const clap_host* host);
    bool (*request_hide) (const clap_host* host);
    void (*closed) (const clap_host* host, bool was_destroyed);
};

//==============================================================================
// Extensions: timers and file descriptors on the host's main thread

inline constexpr const char* clapExtTimerSupport = "clap.timer-support";

struct clap_plugin_timer_support
{
    void (*on_timer) (const clap_plugin* plugin, clap_id timer_id);
};

struct clap_host_timer_support
{
    // Writes the id of the new timer to timer_id; clap_plugin_timer_support::on_timer receives
    // that id at each period.
    bool (*register_timer) (const clap_host* host, uint32_t period_ms, clap_id* timer_id);
    bool (*unregister_timer) (const clap_host* host, clap_id timer_id);
};

inline constexpr const char* clapExtPosixFdSupport = "clap.posix-fd-support";

// A mask passed both ways: what to watch in register_fd and modify_fd, and what happened in on_fd.
enum : uint32_t
{
    CLAP_POSIX_FD_READ = 1u << 0,
    CLAP_POSIX_FD_WRITE = 1u << 1,
    CLAP_POSIX_FD_ERROR = 1u << 2,
};

struct clap_plugin_posix_fd_support
{
    void (*on_fd) (const clap_plugin* plugin, int fd, uint32_t flags);
};

struct clap_host_posix_fd_support
{
    bool (*register_fd) (const clap_host* host, int fd, uint32_t flags);
    bool (*modify_fd) (const clap_host* host, int fd, uint32_t flags);
    bool (*unregister_fd) (const clap_host* host, int fd);
};

//==============================================================================
// Extension: track info (the host's track the plug-in sits on)

inline constexpr const char* clapExtTrackInfo = "clap.track-info/1";
/** The same interface under the id of its last draft, still used by some hosts. */
inline constexpr const char* clapExtTrackInfoDraft = "clap.track-info.draft/1";

// Flags in clap_track_info::flags; a field without its flag set carries no data.
enum : uint64_t
{
    CLAP_TRACK_INFO_HAS_TRACK_NAME = 1u << 0,
    CLAP_TRACK_INFO_HAS_TRACK_COLOR = 1u << 1,
    CLAP_TRACK_INFO_HAS_AUDIO_CHANNEL = 1u << 2,
    CLAP_TRACK_INFO_IS_FOR_RETURN_TRACK = 1u << 3,
    CLAP_TRACK_INFO_IS_FOR_BUS = 1u << 4,
    CLAP_TRACK_INFO_IS_FOR_MASTER = 1u << 5,
};

// One byte each, alpha first, red at 1, green at 2 and blue at 3.
struct clap_color
{
    uint8_t alpha;
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

// flags takes 0 to 7, name 8 to 263, color 264, audio_channel_count 268 and audio_port_type 272,
// for 280 bytes.
struct clap_track_info
{
    uint64_t flags;
    /** Not necessarily terminated when the host filled all of it. */
    char name[clapNameSize];
    clap_color color;
    // Valid only when flags holds CLAP_TRACK_INFO_HAS_AUDIO_CHANNEL.
    int32_t audio_channel_count;
    const char* audio_port_type;
};

struct clap_plugin_track_info
{
    // Called when the host's track info changes, so the plug-in can read it again through
    // clap_host_track_info::get.
    void (*changed) (const clap_plugin* plugin);
};

struct clap_host_track_info
{
    // Returns false when the host has no info to give; info is filled only on true.
    bool (*get) (const clap_host* host, clap_track_info* info);
};

//==============================================================================
// The layout a host relies on (LP64).

static_assert (sizeof (void*) == 8, "these declarations are written for 64-bit targets");

// Stringises type and member, so a failing check names the field, e.g. "clap_host::name".
#define KIVANE_CLAP_AT(type, member, offset) static_assert (offsetof (type, member) == (offset), #type "::" #member)

static_assert (sizeof (clap_version_t) == 12);
KIVANE_CLAP_AT (clap_version_t, minor, 4);
KIVANE_CLAP_AT (clap_version_t, revision, 8);

// The 12-byte version is padded to 16, then three 8-byte function pointers: 40.
static_assert (sizeof (clap_plugin_entry) == 40);
KIVANE_CLAP_AT (clap_plugin_entry, init, 16);
KIVANE_CLAP_AT (clap_plugin_entry, deinit, 24);
KIVANE_CLAP_AT (clap_plugin_entry, get_factory, 32);

static_assert (sizeof (clap_plugin_factory) == 24);
KIVANE_CLAP_AT (clap_plugin_factory, get_plugin_descriptor, 8);
KIVANE_CLAP_AT (clap_plugin_factory, create_plugin, 16);

// A 16-byte padded version plus nine pointers: 16 + 72 = 88.
static_assert (sizeof (clap_plugin_descriptor) == 88);
KIVANE_CLAP_AT (clap_plugin_descriptor, id, 16);
KIVANE_CLAP_AT (clap_plugin_descriptor, name, 24);
KIVANE_CLAP_AT (clap_plugin_descriptor, vendor, 32);
KIVANE_CLAP_AT (clap_plugin_descriptor, url, 40);
KIVANE_CLAP_AT (clap_plugin_descriptor, manual_url, 48);
KIVANE_CLAP_AT (clap_plugin_descriptor, support_url, 56);
KIVANE_CLAP_AT (clap_plugin_descriptor, version, 64);
KIVANE_CLAP_AT (clap_plugin_descriptor, description, 72);
KIVANE_CLAP_AT (clap_plugin_descriptor, features, 80);

// A 16-byte padded version plus five strings and data pointers and four function pointers: 16 + 72
// = 88.
static_assert (sizeof (clap_host) == 88);
KIVANE_CLAP_AT (clap_host, host_data, 16);
KIVANE_CLAP_AT (clap_host, name, 24);
KIVANE_CLAP_AT (clap_host, vendor, 32);
KIVANE_CLAP_AT (clap_host, url, 40);
KIVANE_CLAP_AT (clap_host, version, 48);
KIVANE_CLAP_AT (clap_host, get_extension, 56);
KIVANE_CLAP_AT (clap_host, request_restart, 64);
KIVANE_CLAP_AT (clap_host, request_process, 72);
KIVANE_CLAP_AT (clap_host, request_callback, 80);

// Twelve pointers with no version field: 96.
static_assert (sizeof (clap_plugin) == 96);
KIVANE_CLAP_AT (clap_plugin, plugin_data, 8);
KIVANE_CLAP_AT (clap_plugin, init, 16);
KIVANE_CLAP_AT (clap_plugin, destroy, 24);
KIVANE_CLAP_AT (clap_plugin, activate, 32);
KIVANE_CLAP_AT (clap_plugin, deactivate, 40);
KIVANE_CLAP_AT (clap_plugin, start_processing, 48);
KIVANE_CLAP_AT (clap_plugin, stop_processing, 56);
KIVANE_CLAP_AT (clap_plugin, reset, 64);
KIVANE_CLAP_AT (clap_plugin, process, 72);
KIVANE_CLAP_AT (clap_plugin, get_extension, 80);
KIVANE_CLAP_AT (clap_plugin, on_main_thread, 88);

// Two channel-array pointers (16), two uint32 (8) and the 64-bit mask (8): 32.
static_assert (sizeof (clap_audio_buffer) == 32);
KIVANE_CLAP_AT (clap_audio_buffer, data64, 8);
KIVANE_CLAP_AT (clap_audio_buffer, channel_count, 16);
KIVANE_CLAP_AT (clap_audio_buffer, latency, 20);
KIVANE_CLAP_AT (clap_audio_buffer, constant_mask, 24);

// Eight bytes of steady_time, frames_count padded to 16, four pointers, two counts sharing one
// slot and two more pointers: 64.
static_assert (sizeof (clap_process) == 64);
KIVANE_CLAP_AT (clap_process, frames_count, 8);
KIVANE_CLAP_AT (clap_process, transport, 16);
KIVANE_CLAP_AT (clap_process, audio_inputs, 24);
KIVANE_CLAP_AT (clap_process, audio_outputs, 32);
KIVANE_CLAP_AT (clap_process, audio_inputs_count, 40);
KIVANE_CLAP_AT (clap_process, audio_outputs_count, 44);
KIVANE_CLAP_AT (clap_process, in_events, 48);
KIVANE_CLAP_AT (clap_process, out_events, 56);

static_assert (sizeof (clap_event_header) == 16);
KIVANE_CLAP_AT (clap_event_header, time, 4);
KIVANE_CLAP_AT (clap_event_header, space_id, 8);
KIVANE_CLAP_AT (clap_event_header, type, 10);
KIVANE_CLAP_AT (clap_event_header, flags, 12);

// The 2-byte key at 40 is followed by six pad bytes so the double starts at 48.
static_assert (sizeof (clap_event_param_value) == 56);
KIVANE_CLAP_AT (clap_event_param_value, param_id, 16);
KIVANE_CLAP_AT (clap_event_param_value, cookie, 24);
KIVANE_CLAP_AT (clap_event_param_value, note_id, 32);
KIVANE_CLAP_AT (clap_event_param_value, port_index, 36);
KIVANE_CLAP_AT (clap_event_param_value, channel, 38);
KIVANE_CLAP_AT (clap_event_param_value, key, 40);
KIVANE_CLAP_AT (clap_event_param_value, value, 48);

static_assert (sizeof (clap_event_param_gesture) == 20);
KIVANE_CLAP_AT (clap_event_param_gesture, param_id, 16);

static_assert (sizeof (clap_input_events) == 24);
KIVANE_CLAP_AT (clap_input_events, size, 8);
KIVANE_CLAP_AT (clap_input_events, get, 16);
static_assert (sizeof (clap_output_events) == 16);
KIVANE_CLAP_AT (clap_output_events, try_push, 8);

static_assert (sizeof (clap_istream) == 16);
KIVANE_CLAP_AT (clap_istream, read, 8);
static_assert (sizeof (clap_ostream) == 16);
KIVANE_CLAP_AT (clap_ostream, write, 8);

// name starts at 4 right after the 4-byte id, with no padding before it.
static_assert (sizeof (clap_audio_port_info) == 288);
KIVANE_CLAP_AT (clap_audio_port_info, name, 4);
KIVANE_CLAP_AT (clap_audio_port_info, flags, 260);
KIVANE_CLAP_AT (clap_audio_port_info, channel_count, 264);
KIVANE_CLAP_AT (clap_audio_port_info, port_type, 272);
KIVANE_CLAP_AT (clap_audio_port_info, in_place_pair, 280);
static_assert (sizeof (clap_plugin_audio_ports) == 16);

static_assert (sizeof (clap_note_port_info) == 268);
KIVANE_CLAP_AT (clap_note_port_info, supported_dialects, 4);
KIVANE_CLAP_AT (clap_note_port_info, preferred_dialect, 8);
KIVANE_CLAP_AT (clap_note_port_info, name, 12);
static_assert (sizeof (clap_plugin_note_ports) == 16);

// module starts at 16 + 256 = 272 and ends at 1296, where the doubles begin.
static_assert (sizeof (clap_param_info) == 1320);
KIVANE_CLAP_AT (clap_param_info, flags, 4);
KIVANE_CLAP_AT (clap_param_info, cookie, 8);
KIVANE_CLAP_AT (clap_param_info, name, 16);
KIVANE_CLAP_AT (clap_param_info, module, 272);
KIVANE_CLAP_AT (clap_param_info, min_value, 1296);
KIVANE_CLAP_AT (clap_param_info, max_value, 1304);
KIVANE_CLAP_AT (clap_param_info, default_value, 1312);
static_assert (sizeof (clap_plugin_params) == 48);
KIVANE_CLAP_AT (clap_plugin_params, get_value, 16);
KIVANE_CLAP_AT (clap_plugin_params, value_to_text, 24);
KIVANE_CLAP_AT (clap_plugin_params, text_to_value, 32);
KIVANE_CLAP_AT (clap_plugin_params, flush, 40);
static_assert (sizeof (clap_host_params) == 24);
KIVANE_CLAP_AT (clap_host_params, request_flush, 16);

static_assert (sizeof (clap_plugin_state) == 16);
static_assert (sizeof (clap_host_state) == 8);
static_assert (sizeof (clap_plugin_latency) == 8);
static_assert (sizeof (clap_plugin_tail) == 8);
static_assert (sizeof (clap_plugin_render) == 16);

// Union members share offset 8, so checking x11 places every one of them.
static_assert (sizeof (clap_window) == 16);
KIVANE_CLAP_AT (clap_window, x11, 8);
static_assert (sizeof (clap_gui_resize_hints) == 12);
// bools are single bytes here, so the three share the first 4-byte slot with one pad byte.
KIVANE_CLAP_AT (clap_gui_resize_hints, can_resize_vertically, 1);
KIVANE_CLAP_AT (clap_gui_resize_hints, preserve_aspect_ratio, 2);
KIVANE_CLAP_AT (clap_gui_resize_hints, aspect_ratio_width, 4);
KIVANE_CLAP_AT (clap_gui_resize_hints, aspect_ratio_height, 8);
static_assert (sizeof (clap_plugin_gui) == 120);
KIVANE_CLAP_AT (clap_plugin_gui, create, 16);
KIVANE_CLAP_AT (clap_plugin_gui, get_size, 40);
KIVANE_CLAP_AT (clap_plugin_gui, set_size, 72);
KIVANE_CLAP_AT (clap_plugin_gui, set_parent, 80);
KIVANE_CLAP_AT (clap_plugin_gui, show, 104);
KIVANE_CLAP_AT (clap_plugin_gui, hide, 112);
static_assert (sizeof (clap_host_gui) == 40);
KIVANE_CLAP_AT (clap_host_gui, request_resize, 8);
KIVANE_CLAP_AT (clap_host_gui, closed, 32);

static_assert (sizeof (clap_plugin_timer_support) == 8);
static_assert (sizeof (clap_host_timer_support) == 16);
static_assert (sizeof (clap_plugin_posix_fd_support) == 8);
static_assert (sizeof (clap_host_posix_fd_support) == 24);

static_assert (sizeof (clap_color) == 4);
KIVANE_CLAP_AT (clap_color, red, 1);
KIVANE_CLAP_AT (clap_color, green, 2);
KIVANE_CLAP_AT (clap_color, blue, 3);
// The 256-byte name ends at 264, right where color begins, with no padding between them.
static_assert (sizeof (clap_track_info) == 280);
KIVANE_CLAP_AT (clap_track_info, name, 8);
KIVANE_CLAP_AT (clap_track_info, color, 264);
KIVANE_CLAP_AT (clap_track_info, audio_channel_count, 268);
KIVANE_CLAP_AT (clap_track_info, audio_port_type, 272);
static_assert (sizeof (clap_plugin_track_info) == 8);
static_assert (sizeof (clap_host_track_info) == 8);

#undef KIVANE_CLAP_AT
} // namespace kivane::clap
