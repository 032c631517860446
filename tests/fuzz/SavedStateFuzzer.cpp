// setStateInformation with any bytes a host may hand over; whatever loads must save into a state
// that restores and saves again byte for byte.
#include "FuzzSupport.h"

#include "engine/KivaneProcessor.h"

#include <climits>

using namespace kivane;

namespace
{
juce::MemoryBlock saved (KivaneProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::startJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Two instances for the whole run: a new one per input would measure the constructor.
    static auto* first = new KivaneProcessor();
    static auto* second = new KivaneProcessor();

    first->setStateInformation (data, static_cast<int> (std::min<size_t> (size, INT_MAX)));
    const auto state = saved (*first);

    second->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    fuzz::require (saved (*second) == state);

    fuzz::dispatchMessagesNowAndThen();
    return 0;
}
