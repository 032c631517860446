#include "ReaperHook.h"

namespace kivane
{
void ReaperHook::setIHostApplication (Steinberg::FUnknown*)
{
}
} // namespace kivane
