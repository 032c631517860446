#pragma once

#include "ClapPlugin.h"
#include "ClapTestHost.h"

#include "engine/KivaneProcessor.h"

#include <memory>
#include <stdexcept>

namespace kivane::clap::test
{
/** A KivaneProcessor wrapped by the CLAP layer and initialised on a host set up beforehand, as the
    module's factory makes one; destroyed with this. */
struct WrappedInstance
{
    explicit WrappedInstance (TestHost& host)
    {
        static const char* const noFeatures[] = { nullptr };
        static const clap_plugin_descriptor descriptor{ clapVersion, "test.kivane", "Kivane", "Tolvarin", "", "",
                                                        "",          "0.1.0",       "",       noFeatures };

        ClapPlugin::Traits traits;
        traits.makeProcessor = [] { return std::make_unique<KivaneProcessor>(); };
        plugin = (new ClapPlugin (descriptor, *host.host(), std::move (traits)))->clapPlugin();

        if (!plugin->init (plugin))
        {
            plugin->destroy (plugin);
            throw std::runtime_error ("init failed");
        }

        processor = dynamic_cast<KivaneProcessor*> (ClapPlugin::from (plugin)->getProcessor());
    }

    ~WrappedInstance() { plugin->destroy (plugin); }

    WrappedInstance (const WrappedInstance&) = delete;
    WrappedInstance& operator= (const WrappedInstance&) = delete;

    const clap_plugin* plugin = nullptr;
    KivaneProcessor* processor = nullptr;
};
} // namespace kivane::clap::test
