#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vantor::CoreFoundation {

// Thread-safe log queue, one list per level, drained on the main thread (every 0.3 s by the game
// application). Lines may be added from any thread.
class LogManager {
public:
    enum LogLevels : uint8_t { DEBUG = 0, INFO = 1, WARNING = 2, ERROR = 3 };
    using LogHandler = std::function<void(const std::string& line)>;

    // The runtime's queue.
    static LogManager& Instance();

    void SwitchLog(LogLevels level, bool enable);
    uint8_t logSwitches() const { return logSwitches_; }
    // Appends a line to a level's list (whatever its switch).
    void Add(LogLevels level, std::string line);
    // Hands every queued line to its level's handler, in the order info, debug, warning, error.
    // Handlers run outside the list lock. A throwing handler keeps the line it failed on and those
    // after it for the next drain (lines before it are not handed over again), then the exception
    // passes on.
    void Execute();
    // Main-thread frame hook: Execute once kDrainInterval seconds of real time (the engine clock)
    // have passed since the last drain; the first call only starts the interval.
    static constexpr double kDrainInterval = 0.3;
    void Update();
    size_t Pending(LogLevels level);

    LogHandler InfoLogHandler, DebugLogHandler, WarningLogHandler, ErrorLogHandler;

private:
    struct Queue {
        std::mutex mu;
        std::vector<std::string> lines;
    };
    void Drain(Queue& q, const LogHandler& h);
    uint8_t logSwitches_ = 0;
    double lastDrain_ = -1;
    std::array<Queue, 4> queues_;  // by LogLevels
};

}  // namespace vantor::CoreFoundation
