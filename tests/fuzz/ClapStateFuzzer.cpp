// The CLAP module's state load with any stream a host may hand it: the first two bytes choose
// how the stream behaves (piece sizes, an error part-way, a read that claims more than it was
// asked for), the rest is the state. Whatever the plug-in then saves, through a stream that takes
// pieces of any size, loads into another instance and saves again byte for byte.
#include "FuzzSupport.h"

#include "ClapPlugin.h"
#include "engine/KivaneProcessor.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace kivane;
using namespace kivane::clap;

namespace
{
const char* const noFeatures[] = { nullptr };
const clap_plugin_descriptor descriptor{ clapVersion, "fuzz.kivane", "Kivane", "Tolvarin", "", "",
                                         "",          "0.1.0",       "",       noFeatures };

const clap_host host{ clapVersion,
                      nullptr,
                      "fuzz",
                      "",
                      "",
                      "1",
                      [] (const clap_host*, const char*) -> const void* { return nullptr; },
                      [] (const clap_host*) {},
                      [] (const clap_host*) {},
                      [] (const clap_host*) {} };

const clap_plugin* makePlugin()
{
    ClapPlugin::Traits traits;
    traits.makeProcessor = [] { return std::make_unique<KivaneProcessor>(); };
    const auto* plugin = (new ClapPlugin (descriptor, host, std::move (traits)))->clapPlugin();
    fuzz::require (plugin->init (plugin));
    return plugin;
}

const clap_plugin_state& stateOf (const clap_plugin* plugin)
{
    return *static_cast<const clap_plugin_state*> (plugin->get_extension (plugin, clapExtState));
}

struct Reader
{
    const uint8_t* data;
    size_t size;
    size_t position = 0;
    size_t piece;
    size_t failAt;  // the read at this position fails; never when beyond the data
    bool overclaim; // the last read claims one byte more than it was asked for
    clap_istream stream{ this, read };

    static int64_t read (const clap_istream* s, void* buffer, uint64_t wanted)
    {
        auto& self = *static_cast<Reader*> (s->ctx);

        if (self.position >= self.failAt && self.position < self.size)
            return -1;

        const auto n = std::min<uint64_t> ({ wanted, self.piece, self.size - self.position });

        if (n > 0)
            std::memcpy (buffer, self.data + self.position, n);

        self.position += n;
        const auto claimed = self.overclaim && self.position == self.size && n > 0 ? wanted + 1 : n;
        return static_cast<int64_t> (claimed);
    }
};

std::vector<char> save (const clap_plugin* plugin, size_t piece)
{
    struct Writer
    {
        std::vector<char> bytes;
        size_t piece;
        clap_ostream stream{ this,
                             [] (const clap_ostream* s, const void* buffer, uint64_t size) -> int64_t
                             {
                                 auto& self = *static_cast<Writer*> (s->ctx);
                                 const auto n = std::min<uint64_t> (size, self.piece);
                                 const auto* from = static_cast<const char*> (buffer);
                                 self.bytes.insert (self.bytes.end(), from, from + n);
                                 return static_cast<int64_t> (n);
                             } };
    } writer{ {}, piece };

    fuzz::require (stateOf (plugin).save (plugin, &writer.stream));
    return writer.bytes;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::startJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const auto* first = makePlugin();
    static const auto* second = makePlugin();

    if (size < 2)
        return 0;

    const auto piece = static_cast<size_t> ((data[0] & 0x7f) + 1) * ((data[0] & 0x80) != 0 ? 97 : 1);
    const auto failAt = (data[1] & 0x80) != 0 ? static_cast<size_t> (data[1] & 0x3f) * 16 : SIZE_MAX;
    const auto overclaim = (data[1] & 0x40) != 0;

    Reader reader{ data + 2, size - 2, 0, piece, failAt, overclaim };
    const auto loaded = stateOf (first).load (first, &reader.stream);

    // A stream that failed or claimed too much is refused.
    if (loaded)
        fuzz::require (reader.position == reader.size && !overclaim);

    const auto state = save (first, piece);
    std::vector<uint8_t> bytes (state.begin(), state.end());
    Reader again{ bytes.data(), bytes.size(), 0, 1 << 20, SIZE_MAX, false };
    fuzz::require (stateOf (second).load (second, &again.stream));
    fuzz::require (save (second, 1 << 20) == state);

    fuzz::dispatchMessagesNowAndThen();
    return 0;
}
