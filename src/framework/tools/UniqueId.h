#pragma once
#include <cstdint>
#include <vector>

namespace vantor::CoreFoundation {

// Upward-counting 32-bit ids, never 0, wrapping through the negative range. After the first wrap
// it remembers the ids issued since and skips those still held until they are collected.
class UniqueId {
public:
    static constexpr int Invalid = -1;

    int GenerateImpl();  // one counter step, without the pool
    int Generate();
    bool Collect(int id);
    // Local date and time in 100-nanosecond ticks since 0001-01-01.
    static int64_t TimeId();

    int currentId() const { return currentId_; }
    int loopIndex() const { return loopIndex_; }
    void SetCurrentIdForTests(int id) { currentId_ = id; }

private:
    std::vector<int> idPool;
    int currentId_ = 0;
    int loopIndex_ = 0;
};

}  // namespace vantor::CoreFoundation
