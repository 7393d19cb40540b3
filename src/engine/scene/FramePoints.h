#pragma once
#include <cstddef>
#include <functional>
#include <vector>

namespace vantor::engine {

// An ordered list of callbacks the player runs at one point of the frame. Adding and removing are
// safe from inside a callback: a callback removed during a run is not called again, one added
// during a run waits for the next. Running allocates nothing. Main thread only.
class FrameCallbackList {
public:
    using Callback = std::function<void()>;

    // Runs after every callback added before it; answers the token for Remove (never 0).
    int Add(Callback cb);
    void Remove(int token);
    // Each callback in order; an exception is logged to the engine console and the run goes on.
    void Run();
    size_t size() const;
    void Clear();

private:
    struct Entry {
        int token = 0;  // 0: removed, dropped after the run
        Callback cb;
    };
    void Compact();

    std::vector<Entry> entries_;
    std::vector<Entry> added_;  // added while running
    int nextToken_ = 1;
    bool running_ = false;
    bool removed_ = false;
};

// The frame points between the player's fixed steps.
class FramePoints {
public:
    // Start of frame step 5, before the animation pass applies this frame's poses: components
    // that need the rest pose back before animation (bone chains) hook in here.
    static FrameCallbackList& BeforeAnimation();
};

}  // namespace vantor::engine
