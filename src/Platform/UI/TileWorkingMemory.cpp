#include "Platform/UI/TileWorkingMemory.h"

#include "Platform/Core/Assert.h"

#include <condition_variable>
#include <limits>
#include <mutex>
#include <utility>

namespace ui {

namespace {

struct Account {
    std::mutex mutex;
    std::condition_variable changed;
    // Unbounded until a tiled layer tells the budget's room.
    size_t room = std::numeric_limits<size_t>::max();
    size_t reading = 0;
    size_t kept = 0;
};

Account& account()
{
    static Account* shared = new Account; // never destroyed: workers may still give back at exit
    return *shared;
}

} // namespace

TileWorkingMemory::Share::Share(Share&& other) noexcept
    : m_bytes(std::exchange(other.m_bytes, 0))
    , m_reading(std::exchange(other.m_reading, false))
{
}

TileWorkingMemory::Share& TileWorkingMemory::Share::operator=(Share&& other) noexcept
{
    if (this != &other) {
        giveBack();
        m_bytes = std::exchange(other.m_bytes, 0);
        m_reading = std::exchange(other.m_reading, false);
    }
    return *this;
}

TileWorkingMemory::Share::~Share()
{
    giveBack();
}

void TileWorkingMemory::Share::giveBack()
{
    if (m_bytes == 0 && !m_reading)
        return;
    auto& shared = account();
    {
        std::lock_guard lock(shared.mutex);
        (m_reading ? shared.reading : shared.kept) -= m_bytes;
    }
    if (m_reading)
        shared.changed.notify_all();
    m_bytes = 0;
    m_reading = false;
}

void TileWorkingMemory::Share::keep(size_t bytes)
{
    TANDRY_ASSERT(m_reading);
    auto& shared = account();
    {
        std::lock_guard lock(shared.mutex);
        shared.reading -= m_bytes;
        shared.kept += bytes;
    }
    shared.changed.notify_all();
    m_bytes = bytes;
    m_reading = false;
}

TileWorkingMemory::Share TileWorkingMemory::reserveForRead(size_t bytes)
{
    auto& shared = account();
    std::unique_lock lock(shared.mutex);
    shared.changed.wait(lock, [&] { return shared.reading == 0 || shared.reading + bytes <= shared.room; });
    shared.reading += bytes;
    Share share;
    share.m_bytes = bytes;
    share.m_reading = true;
    return share;
}

size_t TileWorkingMemory::room()
{
    std::lock_guard lock(account().mutex);
    return account().room;
}

void TileWorkingMemory::setRoom(size_t bytes)
{
    auto& shared = account();
    {
        std::lock_guard lock(shared.mutex);
        if (shared.room == bytes)
            return;
        shared.room = bytes;
    }
    shared.changed.notify_all();
}

size_t TileWorkingMemory::readingBytesForTesting()
{
    std::lock_guard lock(account().mutex);
    return account().reading;
}

size_t TileWorkingMemory::heldBytes()
{
    std::lock_guard lock(account().mutex);
    return account().reading + account().kept;
}

} // namespace ui
