#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class HTTPMessageRequest;

// The requests the connections of the main thread have answered, for new
// requests to reuse. An answer sent at once may let go of its request while
// the code that answered it still reads it, so a request answered in a run
// loop pass lives to that pass's end; only then does it serve again, emptied.
// A few are kept: a pass answers one request a connection at most.
class HTTPRequestPool {
public:
    // An empty request, a spare one when there is one.
    static std::unique_ptr<HTTPMessageRequest> take();
    // The connection is done with `request`.
    static void giveBack(std::unique_ptr<HTTPMessageRequest> request);
    // Lets go of every request held (tests' clean state).
    static void clear();

    static constexpr size_t MostSpare = 64;

private:
    // The answered requests become spare once their pass has ended.
    static void notePass(uint64_t pass);
};
