#pragma once

#include <cstddef>

namespace kivane
{
/** Whether the bytes are well-formed UTF-8: no stray or missing continuation bytes, no overlong
    forms, no surrogates and nothing above U+10FFFF. Text from outside (a host, a saved state, a
    file) is checked with this before it becomes a juce::String. */
bool isValidUtf8 (const char* data, size_t size) noexcept;
} // namespace kivane
