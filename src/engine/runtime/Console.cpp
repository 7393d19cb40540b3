#include "engine/runtime/Console.h"

#include <cstdio>
#include <mutex>

#include "engine/runtime/MainThread.h"

namespace vantor::engine {
namespace {

struct Line {
    LogType type;
    std::string message;
    std::string stackTrace;
};

struct State {
    std::mutex mu;
    std::vector<Line> queued;  // from other threads, for the main thread's Pump
    std::vector<std::pair<int, Console::Listener>> listeners;
    int nextToken = 1;
    bool echo = true;
    bool capturing = false;
    std::vector<Console::Entry> captured;
};

State& state() {
    static State s;
    return s;
}

}  // namespace

const char* LogTypeName(LogType t) {
    switch (t) {
        case LogType::Error: return "Error";
        case LogType::Assert: return "Assert";
        case LogType::Warning: return "Warning";
        case LogType::Log: return "Log";
        case LogType::Exception: return "Exception";
    }
    return "?";
}

void Console::Write(LogType type, std::string_view message, std::string_view stackTrace) {
    State& s = state();
    bool main = MainThread::IsCurrent();
    bool echo;
    {
        std::lock_guard lock(s.mu);
        if (s.capturing) s.captured.push_back({type, std::string(message)});
        echo = s.echo;
        if (!main) s.queued.push_back({type, std::string(message), std::string(stackTrace)});
    }
    if (echo) {
        const char* tag = type == LogType::Log ? "" : LogTypeName(type);
        if (*tag) std::fprintf(stderr, "[%s] %.*s\n", tag, int(message.size()), message.data());
        else std::fprintf(stderr, "%.*s\n", int(message.size()), message.data());
        if (!stackTrace.empty()) std::fprintf(stderr, "%.*s\n", int(stackTrace.size()), stackTrace.data());
    }
    if (!main) return;
    Pump();  // lines from other threads first: listeners see them in the order written
    std::vector<std::pair<int, Listener>> listeners;
    {
        std::lock_guard lock(s.mu);
        listeners = s.listeners;
    }
    // Outside the lock: a listener may log again.
    for (auto& [token, l] : listeners) l(message, stackTrace, type);
}

size_t Console::Pump() {
    VANTOR_ASSERT_MAIN_THREAD("Console::Pump");
    State& s = state();
    std::vector<Line> lines;
    std::vector<std::pair<int, Listener>> listeners;
    {
        std::lock_guard lock(s.mu);
        if (s.queued.empty()) return 0;
        lines.swap(s.queued);
        listeners = s.listeners;
    }
    for (auto& line : lines)
        for (auto& [token, l] : listeners) l(line.message, line.stackTrace, line.type);
    return lines.size();
}

void Console::ClearQueuedForTests() {
    std::lock_guard lock(state().mu);
    state().queued.clear();
}

size_t Console::Queued() {
    std::lock_guard lock(state().mu);
    return state().queued.size();
}

int Console::AddListener(Listener l) {
    State& s = state();
    std::lock_guard lock(s.mu);
    int t = s.nextToken++;
    s.listeners.emplace_back(t, std::move(l));
    return t;
}

void Console::RemoveListener(int token) {
    State& s = state();
    std::lock_guard lock(s.mu);
    std::erase_if(s.listeners, [token](auto& p) { return p.first == token; });
}

void Console::SetEcho(bool on) {
    std::lock_guard lock(state().mu);
    state().echo = on;
}

bool Console::echo() {
    std::lock_guard lock(state().mu);
    return state().echo;
}

void Console::StartCapture() {
    std::lock_guard lock(state().mu);
    state().capturing = true;
    state().captured.clear();
}

std::vector<Console::Entry> Console::StopCapture() {
    std::lock_guard lock(state().mu);
    state().capturing = false;
    return std::move(state().captured);
}

std::vector<Console::Entry> Console::Captured() {
    std::lock_guard lock(state().mu);
    return state().captured;
}

}  // namespace vantor::engine
