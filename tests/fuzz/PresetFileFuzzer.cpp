// The preset file reader with any file content; what it reads is within the parameters' ranges,
// and a preset written from it reads back as itself.
#include "FuzzSupport.h"

#include "engine/KivaneProcessor.h"
#include "engine/PresetFile.h"

#include <cmath>

using namespace kivane;

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::startJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static auto* processor = new KivaneProcessor();
    auto& parameters = processor->parameters;

    const auto values = readPresetData (data, size, parameters);

    if (!values.has_value())
        return 0;

    for (const auto& [id, value] : *values)
    {
        const auto range = parameters.getParameterRange (id);
        fuzz::require (std::isfinite (value) && value >= range.start && value <= range.end);
    }

    const auto text = writePresetXml ("fuzz", *values, parameters);
    const auto again = readPresetXml (text, parameters);
    fuzz::require (again.has_value() && writePresetXml ("fuzz", *again, parameters) == text);
    return 0;
}
