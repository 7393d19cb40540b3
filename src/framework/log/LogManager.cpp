/*
 * Lines travel from Add into the queue of their level, and from there to the handlers when Update
 * finds the interval over and calls Execute. Each queue has its own mutex, so writers of different
 * levels do not wait for each other; handlers, switches and the drain time are plain members
 * without a lock.
 */
#include "framework/log/LogManager.h"

#include "engine/core/RuntimeState.h"
#include "engine/runtime/Time.h"
#include "framework/log/Profiler.h"

namespace vantor::CoreFoundation {

namespace {
struct LogManagerState {
    LogManager manager;
};
engine::StateSlot<LogManagerState> logManagerState;
}  // namespace

VANTOR_STATE(kLogManagerState, "LogManager", logManagerState);

LogManager& LogManager::Instance() { return logManagerState.Get("LogManager").manager; }

void LogManager::SwitchLog(LogLevels level, bool enable) {
    // One bit per level: WARNING (2) sets or clears mask 4 and leaves the others alone.
    if (enable) logSwitches_ |= uint8_t(1u << level);
    else logSwitches_ &= uint8_t(~(1u << level));
}

void LogManager::Add(LogLevels level, std::string line) {
    Queue& q = queues_.at(level);
    std::lock_guard lock(q.mu);
    q.lines.push_back(std::move(line));
}

size_t LogManager::Pending(LogLevels level) {
    Queue& q = queues_.at(level);
    std::lock_guard lock(q.mu);
    return q.lines.size();
}

void LogManager::Drain(Queue& q, const LogHandler& h) {
    // Without a handler the lines stay queued until one is set.
    if (!h) return;
    std::vector<std::string> lines;
    {
        std::lock_guard lock(q.mu);
        // Swapping empties the queue in one short lock, so a handler may call Add for the same
        // level without deadlocking.
        lines.swap(q.lines);
    }
    size_t i = 0;
    try {
        for (; i < lines.size(); ++i) h(lines[i]);
    } catch (...) {
        // Put back the unhandled lines ahead of anything queued meanwhile.
        std::lock_guard lock(q.mu);
        q.lines.insert(q.lines.begin(), std::make_move_iterator(lines.begin() + i),
                       std::make_move_iterator(lines.end()));
        // Leaves Execute too, so the levels after this one wait for the next drain.
        throw;
    }
}

void LogManager::Execute() {
    ProfileScope sample("LogManager.Execute");
    Drain(queues_[INFO], InfoLogHandler);
    Drain(queues_[DEBUG], DebugLogHandler);
    Drain(queues_[WARNING], WarningLogHandler);
    Drain(queues_[ERROR], ErrorLogHandler);
}

void LogManager::Update() {
    double now = engine::Time::realtimeSinceStartupAsDouble();
    if (lastDrain_ < 0) lastDrain_ = now;
    if (now - lastDrain_ < kDrainInterval) return;
    // Set before Execute, so that after a throwing handler the retry also waits a full interval.
    lastDrain_ = now;
    Execute();
}

}  // namespace vantor::CoreFoundation
