#pragma once

// The plug-in's VST3 classes as a host holds them, through the VST3 interfaces alone.

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <string>

namespace kivane::testing
{
inline std::u16string utf16 (const Steinberg::char16* text)
{
    return std::u16string (reinterpret_cast<const char16_t*> (text));
}

/** The audio component and its edit controller, created, initialised (with the host's context,
    if any) and connected to each other as a host does before it shows the parameters. */
struct ConnectedPlugin
{
    ConnectedPlugin (Steinberg::Vst::IComponent* componentToUse, Steinberg::Vst::IEditController* controllerToUse,
                     Steinberg::FUnknown* hostContext = nullptr) :
        component (componentToUse), controller (controllerToUse)
    {
        if (component == nullptr || controller == nullptr)
            return;

        initialised = component->initialize (hostContext) == Steinberg::kResultOk
                      && controller->initialize (hostContext) == Steinberg::kResultOk;

        component->queryInterface (Steinberg::Vst::IConnectionPoint_iid, reinterpret_cast<void**> (&componentPoint));
        controller->queryInterface (Steinberg::Vst::IConnectionPoint_iid, reinterpret_cast<void**> (&controllerPoint));

        if (componentPoint != nullptr && controllerPoint != nullptr)
            connected = componentPoint->connect (controllerPoint) == Steinberg::kResultOk
                        && controllerPoint->connect (componentPoint) == Steinberg::kResultOk;
    }

    ~ConnectedPlugin()
    {
        if (connected)
        {
            controllerPoint->disconnect (componentPoint);
            componentPoint->disconnect (controllerPoint);
        }

        for (auto* point : { componentPoint, controllerPoint })
            if (point != nullptr)
                point->release();

        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }

        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
    }

    ConnectedPlugin (const ConnectedPlugin&) = delete;
    ConnectedPlugin& operator= (const ConnectedPlugin&) = delete;

    /** The controller's id of the parameter with this title; -1 when it has none. */
    long long parameterId (const std::u16string& title) const
    {
        for (Steinberg::int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Steinberg::Vst::ParameterInfo info{};

            if (controller->getParameterInfo (i, info) == Steinberg::kResultOk && utf16 (info.title) == title)
                return info.id;
        }

        return -1;
    }

    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
    bool initialised = false, connected = false;
};
} // namespace kivane::testing
