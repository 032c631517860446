#pragma once

// A host's own side of the VST3 interfaces, as the plug-in meets it when the host recalls a saved
// state: its context, which names the host, and its component handler. The host shows each
// parameter's value as it last read it back from the edit controller.

#include "ConnectedPlugin.h"
#include "MemoryStream.h"

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <string>
#include <vector>

namespace kivane::testing
{
/** How a host goes about a recall. */
struct RecallManner
{
    /** What the host's IHostApplication::getName gives; with none, the host gives the plug-in no
        context. */
    const char16_t* name = nullptr;

    /** Holds the host's process lock from the component's setState to the end of the controller's
        setComponentState, the lock that its restartComponent takes too (as Ardour 7.3 does). */
    bool locksAcrossRecall = false;

    /** Reads every parameter back when setComponentState reports that the controller took the
        state (kResultOk). Every host reads them all back on restartComponent (kParamValuesChanged). */
    bool readsBackWhenTaken = false;
};

class RecallingHost final : public Steinberg::Vst::IHostApplication, public Steinberg::Vst::IComponentHandler
{
public:
    explicit RecallingHost (RecallManner mannerToUse) : manner (mannerToUse)
    {
        // A lock that reports a second lock by its owner instead of waiting for ever: a restart
        // that would deadlock the host shows as a finding.
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init (&attributes);
        pthread_mutexattr_settype (&attributes, PTHREAD_MUTEX_ERRORCHECK);
        pthread_mutex_init (&processLock, &attributes);
        pthread_mutexattr_destroy (&attributes);
    }

    ~RecallingHost() { pthread_mutex_destroy (&processLock); }

    RecallingHost (const RecallingHost&) = delete;
    RecallingHost& operator= (const RecallingHost&) = delete;

    /** What the host passes to the classes' initialize. */
    Steinberg::FUnknown* context() { return manner.name != nullptr ? static_cast<IHostApplication*> (this) : nullptr; }

    /** Becomes the controller's component handler and reads every value, as a host does when it
        shows a plug-in's parameters. */
    void attach (ConnectedPlugin& pluginToUse)
    {
        plugin = &pluginToUse;
        plugin->controller->setComponentHandler (this);
        readBack();
    }

    /** A value that the user sets in the host's own parameter field. */
    void setValue (Steinberg::Vst::ParamID id, double value)
    {
        plugin->controller->setParamNormalized (id, value);
        shown[id] = value;
    }

    /** The component's state, as the host saves a preset. */
    std::vector<char> save()
    {
        MemoryStream stream;
        plugin->component->getState (&stream);
        return stream.data();
    }

    /** The state set again, as the host recalls a preset; the controller's answer. */
    Steinberg::tresult recall (const std::vector<char>& state)
    {
        if (manner.locksAcrossRecall)
            pthread_mutex_lock (&processLock);

        MemoryStream stream (state);
        plugin->component->setState (&stream);
        stream.seek (0, Steinberg::IBStream::kIBSeekSet, nullptr);

        inSetComponentState = true;
        const auto result = plugin->controller->setComponentState (&stream);
        inSetComponentState = false;

        if (result == Steinberg::kResultOk && manner.readsBackWhenTaken)
            readBack();

        if (manner.locksAcrossRecall)
            pthread_mutex_unlock (&processLock);

        return result;
    }

    /** The values as the host shows them, by parameter id. */
    std::map<Steinberg::Vst::ParamID, double> shown;

    /** Restarts for changed values asked for from inside setComponentState. */
    int valueRestartsInSetComponentState = 0;

    /** A restart that came while this thread held the process lock: a real host would hang. */
    bool restartWouldDeadlock = false;

    //==============================================================================
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** object) override
    {
        using Steinberg::FUnknownPrivate::iidEqual;

        if (iidEqual (queried, Steinberg::FUnknown_iid) || iidEqual (queried, Steinberg::Vst::IHostApplication_iid))
        {
            *object = static_cast<IHostApplication*> (this);
            return Steinberg::kResultOk;
        }

        if (iidEqual (queried, Steinberg::Vst::IComponentHandler_iid))
        {
            *object = static_cast<IComponentHandler*> (this);
            return Steinberg::kResultOk;
        }

        *object = nullptr;
        return Steinberg::kNoInterface;
    }

    // The host outlives the plug-in's references to it.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 name) override
    {
        const std::u16string text (manner.name);
        const auto length = std::min (text.size(), size_t{ 127 });
        std::copy_n (text.begin(), length, name);
        name[length] = 0;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API createInstance (Steinberg::TUID, Steinberg::TUID, void** object) override
    {
        *object = nullptr;
        return Steinberg::kResultFalse;
    }

    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }

    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override
    {
        shown[id] = value;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override
    {
        if (inSetComponentState && (flags & Steinberg::Vst::kParamValuesChanged) != 0)
            ++valueRestartsInSetComponentState;

        if (flags == 0)
            return Steinberg::kResultOk;

        if (pthread_mutex_lock (&processLock) == EDEADLK)
        {
            restartWouldDeadlock = true;
            return Steinberg::kResultFalse;
        }

        if ((flags & Steinberg::Vst::kParamValuesChanged) != 0)
            readBack();

        pthread_mutex_unlock (&processLock);
        return Steinberg::kResultOk;
    }

private:
    void readBack()
    {
        for (Steinberg::int32 i = 0; i < plugin->controller->getParameterCount(); ++i)
        {
            Steinberg::Vst::ParameterInfo info{};

            if (plugin->controller->getParameterInfo (i, info) == Steinberg::kResultOk)
                shown[info.id] = plugin->controller->getParamNormalized (info.id);
        }
    }

    RecallManner manner;
    ConnectedPlugin* plugin = nullptr;
    pthread_mutex_t processLock;
    bool inSetComponentState = false;
};
} // namespace kivane::testing
