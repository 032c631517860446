/*
 * Keeps a state's bytes in a vector with one position that reads, writes and seeks all share. A
 * test can pass an empty stream to getState and take data(), or build one from saved bytes and
 * pass it to setState. A stream that has been read once must be seeked back to 0 before a second
 * reader sees the same bytes.
 */
#pragma once

// A host's stream in memory, as a host hands one to the plug-in to write or read a state.

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ibstream.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace kivane::testing
{
/** The bytes of a state, written and read through IBStream. It lives on the caller's stack, so
    the plug-in's references to it count for nothing. */
class MemoryStream final : public Steinberg::IBStream
{
public:
    MemoryStream() = default;
    // The position starts at 0, so the first read begins at the first given byte.
    explicit MemoryStream (std::vector<char> bytesToRead) : bytes (std::move (bytesToRead)) {}

    // Gives every byte held, whatever the position.
    const std::vector<char>& data() const { return bytes; }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID queried, void** object) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (queried, Steinberg::FUnknown_iid)
            || Steinberg::FUnknownPrivate::iidEqual (queried, Steinberg::IBStream_iid))
        {
            *object = this;
            return Steinberg::kResultOk;
        }

        *object = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 count, Steinberg::int32* done) override
    {
        // This is zero when a seek has put the position at or past the end, rather than an
        // unsigned wrap.
        const auto available = bytes.size() - std::min (bytes.size(), position);
        // A negative count reads nothing, and a read near the end is cut short: with 10 bytes
        // held, position 8 and count 4, it gives 2.
        const auto taken = std::min (available, static_cast<size_t> (std::max (count, 0)));
        std::memcpy (buffer, bytes.data() + position, taken);
        position += taken;

        if (done != nullptr)
            *done = static_cast<Steinberg::int32> (taken);

        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 count, Steinberg::int32* done) override
    {
        const auto given = static_cast<size_t> (std::max (count, 0));
        // The vector only grows; writing 2 bytes at position 10 of a 4-byte stream makes it 12
        // bytes, with zeros between.
        bytes.resize (std::max (bytes.size(), position + given));
        std::memcpy (bytes.data() + position, buffer, given);
        position += given;

        if (done != nullptr)
            *done = count;

        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 offset, Steinberg::int32 mode,
                                        Steinberg::int64* result) override
    {
        // Any mode other than set or current counts from the end.
        const auto from = mode == kIBSeekSet   ? Steinberg::int64{ 0 }
                          : mode == kIBSeekCur ? static_cast<Steinberg::int64> (position)
                                               : static_cast<Steinberg::int64> (bytes.size());

        // A target before byte 0 is refused and leaves the position as it was; a target past the
        // end is allowed.
        if (from + offset < 0)
            return Steinberg::kInvalidArgument;

        position = static_cast<size_t> (from + offset);

        if (result != nullptr)
            *result = static_cast<Steinberg::int64> (position);

        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* result) override
    {
        if (result == nullptr)
            return Steinberg::kInvalidArgument;

        *result = static_cast<Steinberg::int64> (position);
        return Steinberg::kResultOk;
    }

private:
    std::vector<char> bytes;
    size_t position = 0;
};
} // namespace kivane::testing
