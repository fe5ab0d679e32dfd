#pragma once

// Voids a delayed call once a newer one replaces it or it is cancelled: the
// call keeps the ticket `arm` gave it and runs only while that ticket is
// still the current one. The owner holds it as a value; the call reaches it
// through its owner, so it must only run while the owner lives.

#include <cstdint>

namespace ui {

class LatestCall {
public:
    uint64_t arm() { return ++m_current; }
    void cancel() { ++m_current; }
    bool isCurrent(uint64_t ticket) const { return ticket == m_current; }

private:
    uint64_t m_current = 0;
};

} // namespace ui
