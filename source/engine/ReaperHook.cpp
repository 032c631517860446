/*
 * Holds at most one counted reference to REAPER's host interface, swapping it on each new host
 * context and releasing it on destruction.
 */
#include "ReaperHook.h"

#include "ReaperHostApplication.h"

namespace kivane
{
ReaperHook::~ReaperHook()
{
    if (reaper != nullptr)
        reaper->release();
}

void ReaperHook::setIHostApplication (Steinberg::FUnknown* host)
{
    // Released first, so a null or non-REAPER context leaves the hook empty.
    if (auto* previous = std::exchange (reaper, nullptr))
        previous->release();

    if (host == nullptr)
        return;

    void* answer = nullptr;

    if (host->queryInterface (IReaperHostApplication_iid, &answer) == Steinberg::kResultOk && answer != nullptr)
        reaper = static_cast<IReaperHostApplication*> (answer);
}

void* ReaperHook::currentProject() const
{
    return reaper != nullptr ? reaper->getReaperParent (reaperParentProject) : nullptr;
}
} // namespace kivane
