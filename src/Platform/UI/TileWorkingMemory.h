#pragma once

// What drawing tiles holds beside the tiles themselves (a picture's part
// being read with its decoder's own memory, parts kept for the next tiles
// of a row), counted against the tiled layers' one budget. The budget's
// room beside the visible tiles (TiledLayer sets it as they change)
// bounds the reads in flight: a read waits on its worker until the others
// leave it room, however many workers there are, and one larger than the
// room runs alone instead of waiting for ever. Memory kept after a read
// holds no read up; the tiled layers trim their cached tiles to make room
// for it, and its owner lets it go before a read of its own would not fit.

#include <cstddef>

namespace ui {

class TileWorkingMemory {
public:
    // Bytes taken from the budget, given back when it goes.
    class Share {
    public:
        Share() = default;
        Share(Share&& other) noexcept;
        Share& operator=(Share&& other) noexcept;
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;
        ~Share();

        size_t bytes() const { return m_bytes; }
        // The read is done and its result kept, now `bytes` of it: it no
        // longer holds other reads up, but still counts as held.
        void keep(size_t bytes);

    private:
        friend class TileWorkingMemory;
        void giveBack();
        size_t m_bytes = 0;
        bool m_reading = false;
    };

    // Waits until `bytes` fit in the room beside the reads in flight, or
    // none is in flight. Blocks: for tile workers, not the main thread.
    static Share reserveForRead(size_t bytes);

    static size_t room();
    static void setRoom(size_t bytes);
    // Everything held (reads in flight and kept results), and the reads.
    static size_t heldBytes();
    static size_t readingBytesForTesting();
};

} // namespace ui
