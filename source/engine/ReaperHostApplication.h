#pragma once

// The VST3 interface that REAPER offers on the host context it hands to a plug-in. Only the id
// and the order of the operations matter: the host implements them, we call them.

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wsign-conversion", "-Wzero-as-null-pointer-constant",
                                     "-Wold-style-cast", "-Wextra-semi", "-Wnon-virtual-dtor")
#include <pluginterfaces/base/funknown.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace kivane
{
class IReaperHostApplication : public Steinberg::FUnknown
{
public:
    /** The address of one of REAPER's API functions, by name; null when there is none. */
    virtual void* PLUGIN_API getReaperApi (const char* funcname) = 0;

    /** The object that owns the plug-in: w = 1 the track, 2 the take, 3 the project. */
    virtual void* PLUGIN_API getReaperParent (Steinberg::uint32 w) = 0;

    /** REAPER's extended calls. */
    virtual void* PLUGIN_API reaperExtended (Steinberg::uint32 call, void* parm1, void* parm2, void* parm3) = 0;
};

/** What getReaperParent returns the project for. */
inline constexpr Steinberg::uint32 reaperParentProject = 3;

// Only the id itself is declared: the FUID member of the SDK's convention would need the SDK's
// compiled sources, which the CLAP module and the tests do not link.
DECLARE_CLASS_IID (IReaperHostApplication, 0x79655E36, 0x77EE4267, 0xA573FEF7, 0x4912C27C)
} // namespace kivane
