#include "Platform/UI/TileWorkingMemory.h"

#include "Support/UITestCase.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace ui;

namespace {

class TileWorkingMemoryTest : public test::UITestCase { };

// Runs `read` on a thread of its own and answers whether it ended within
// a few seconds; one still waiting then is let through, and waited for.
bool endsOnItsOwn(std::function<void()> read)
{
    struct State {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    std::thread([state, read = std::move(read)] {
        read();
        std::lock_guard lock(state->mutex);
        state->done = true;
        state->ended.notify_all();
    }).detach();
    std::unique_lock lock(state->mutex);
    bool done = state->ended.wait_for(lock, std::chrono::seconds(5), [&] { return state->done; });
    if (!done) {
        TileWorkingMemory::setRoom(SIZE_MAX);
        state->ended.wait(lock, [&] { return state->done; });
    }
    return done;
}

} // namespace

TEST_F(TileWorkingMemoryTest, ReadsInFlightStayWithinTheRoomAndOneLargerThanItRunsAlone)
{
    TileWorkingMemory::setRoom(100);
    std::atomic<int> overRoom { 0 }, alongsideLarge { 0 };
    auto read = [&](size_t bytes) {
        auto share = TileWorkingMemory::reserveForRead(bytes);
        for (int spin = 0; spin < 200; ++spin) {
            size_t reading = TileWorkingMemory::readingBytesForTesting();
            overRoom += reading > 100 && bytes <= 100;
            alongsideLarge += bytes > 100 && reading != bytes;
            std::this_thread::yield();
        }
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&] {
            for (int n = 0; n < 30; ++n)
                read(40);
        });
    EXPECT_TRUE(endsOnItsOwn([&] { read(250); })) << "a read larger than the room waited for ever";
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(overRoom, 0);
    EXPECT_EQ(alongsideLarge, 0);
    EXPECT_EQ(TileWorkingMemory::heldBytes(), 0u);

    // What a read kept still counts as held, but holds no read up.
    auto first = TileWorkingMemory::reserveForRead(90);
    first.keep(90);
    auto second = TileWorkingMemory::reserveForRead(10);
    EXPECT_TRUE(endsOnItsOwn([] { TileWorkingMemory::reserveForRead(90); }));
    EXPECT_EQ(TileWorkingMemory::heldBytes(), 100u);
    EXPECT_EQ(TileWorkingMemory::readingBytesForTesting(), 10u);
}
