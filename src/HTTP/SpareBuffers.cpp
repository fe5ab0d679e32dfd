#include "HTTP/SpareBuffers.h"

#include <array>
#include <utility>

namespace {

struct Kept {
    std::array<std::string, SpareBuffers::MostKept> buffers;
    size_t count = 0;
};

Kept& kept()
{
    static thread_local Kept shared;
    return shared;
}

} // namespace

std::string SpareBuffers::take(size_t length)
{
    auto& spare = kept();
    if (spare.count == 0)
        return {};
    size_t chosen = 0;
    for (size_t i = 1; i < spare.count; ++i) {
        const size_t room = spare.buffers[i].capacity();
        const size_t best = spare.buffers[chosen].capacity();
        // The smallest that fits, or else the largest.
        if (best < length ? room > best : (room >= length && room < best))
            chosen = i;
    }
    std::string buffer = std::move(spare.buffers[chosen]);
    if (chosen != --spare.count)
        spare.buffers[chosen] = std::move(spare.buffers[spare.count]);
    return buffer;
}

void SpareBuffers::give(std::string buffer)
{
    auto& spare = kept();
    if (spare.count == MostKept || buffer.capacity() > LargestKept || buffer.capacity() <= 15)
        return;
    buffer.clear();
    spare.buffers[spare.count++] = std::move(buffer);
}
