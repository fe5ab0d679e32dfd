#pragma once

#include <cstddef>
#include <string>

// Byte buffers handed from a finished socket read or answer to the next on
// the same thread: a server's reads are mostly heads and its writes mostly
// small answers, one after another, and each would otherwise take and give
// back the same memory. A few small buffers are kept, so an idle server
// holds next to nothing.
class SpareBuffers {
public:
    // A buffer, empty, with room for `length` bytes when a kept one has it
    // (else the roomiest kept, or a new one).
    static std::string take(size_t length);
    // Keeps `buffer`'s memory for a later take, unless it is large or
    // enough are kept (it is then freed).
    static void give(std::string buffer);

    static constexpr size_t MostKept = 4;
    static constexpr size_t LargestKept = 64 * 1024;
};
