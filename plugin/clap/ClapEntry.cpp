// The module's exported entry: one plug-in, Kivane, made on the shared processor.

#include "ClapAbi.h"
#include "ClapPlugin.h"

#include "engine/ParameterLayout.h"
#include "engine/SavedState.h"

#include <cstring>
#include <limits>
#include <mutex>

namespace kivane::clap
{
namespace
{
    /** How CLAP hosts find Kivane again in a saved project: never change it. */
    constexpr const char* pluginId = "com.tolvarin.kivane";

    // The list ends with nullptr, as the descriptor's features field requires.
    constexpr const char* features[] = { "audio-effect", "utility", "stereo", "mono", nullptr };

    const clap_plugin_descriptor descriptor{
        clapVersion,        pluginId,         JucePlugin_Name,          JucePlugin_Manufacturer, KIVANE_MAKER_URL,
        KIVANE_PRODUCT_URL, KIVANE_MAKER_URL, JucePlugin_VersionString, JucePlugin_Desc,         features
    };

    // entryUsers counts init calls not yet matched by deinit; the lock keeps the count consistent
    // across threads calling the entry.
    std::mutex entryLock;
    int entryUsers = 0;

    // This is true from the first init until the matching last deinit; factory lookups and plug-in
    // creation are refused outside that span.
    bool isInitialised()
    {
        const std::lock_guard<std::mutex> lock (entryLock);
        return entryUsers > 0;
    }

    /** The processor loads only its own saved form: the XML-in-binary block whose root is the
        parameter tree, in well-formed UTF-8. Anything else is refused before it reaches the
        processor. */
    bool acceptsKivaneState (const void* data, size_t size)
    {
        // Blocks larger than INT_MAX bytes are refused here, so the int conversion below cannot
        // wrap.
        if (size > static_cast<size_t> (std::numeric_limits<int>::max()))
            return false;

        // A block that fails to parse gives nullptr and is refused, as is one whose root tag is
        // not the parameter tree type.
        const auto xml = readStateXml (data, static_cast<int> (size));
        return xml != nullptr && xml->hasTagName (parameterTreeType);
    }

    uint32_t getPluginCount (const clap_plugin_factory*) { return 1; }

    const clap_plugin_descriptor* getPluginDescriptor (const clap_plugin_factory*, uint32_t index)
    {
        // Only index 0 exists; any other index gives nullptr.
        return index == 0 ? &descriptor : nullptr;
    }

    const clap_plugin* createPlugin (const clap_plugin_factory*, const clap_host* host, const char* id)
    {
        // Refused are a missing host or id, any id but this plug-in's, a host version that
        // isCompatible rejects, and any call made while the entry is not initialised.
        if (host == nullptr || id == nullptr || std::strcmp (id, pluginId) != 0 || !isCompatible (host->clap_version)
            || !isInitialised())
            return nullptr;

        ClapPlugin::Traits traits;
        traits.makeProcessor = [] { return std::unique_ptr<juce::AudioProcessor> (createPluginFilter()); };
        traits.acceptsState = acceptsKivaneState;
        // The new wrapper is owned by the host from here and is freed only through the plug-in's
        // destroy call.
        return (new ClapPlugin (descriptor, *host, std::move (traits)))->clapPlugin();
    }

    const clap_plugin_factory factory{ getPluginCount, getPluginDescriptor, createPlugin };

    bool entryInit (const char*)
    {
        const std::lock_guard<std::mutex> lock (entryLock);
        ++entryUsers;
        return true;
    }

    void entryDeinit()
    {
        const std::lock_guard<std::mutex> lock (entryLock);

        // A deinit without a matching init leaves the count at zero instead of going negative.
        if (entryUsers > 0)
            --entryUsers;
    }

    const void* getFactory (const char* id)
    {
        return id != nullptr && std::strcmp (id, clapPluginFactoryId) == 0 && isInitialised() ? &factory : nullptr;
    }
} // namespace
} // namespace kivane::clap

extern "C"
{
    // Default visibility exports the symbol so the host's loader can find clap_entry by name.
    extern __attribute__ ((visibility ("default"))) const kivane::clap::clap_plugin_entry clap_entry;
}

const kivane::clap::clap_plugin_entry clap_entry{ kivane::clap::clapVersion, kivane::clap::entryInit,
                                                  kivane::clap::entryDeinit, kivane::clap::getFactory };
