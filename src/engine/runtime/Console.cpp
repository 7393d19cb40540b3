#include "engine/runtime/Console.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "engine/runtime/MainThread.h"

namespace vantor::engine {
namespace {

struct Line {
    LogType type;
    std::string message;
    std::string stackTrace;
};

struct ConsoleState {
    std::mutex mu;
    std::vector<Line> queued;  // from other threads, for the main thread's Pump
    // Set with `queued` under the lock: a frame with no such line pumps without taking it.
    std::atomic<bool> anyQueued{false};
    std::vector<std::pair<int, Console::Listener>> listeners;
    int nextToken = 1;
    bool echo = true;
    bool capturing = false;
    std::vector<Console::Entry> captured;
};

// Stays static, like stderr: the process's log output and its capture, which tests hold around a
// nested client run (a nested runtime must not hide it).
ConsoleState& ConsoleS() {
    static ConsoleState s;
    return s;
}

// "#RRGGBB", "#RRGGBBAA" or a colour name -> the terminal's 24-bit colour code; empty if unknown.
std::string ColourCode(std::string_view v) {
    static const std::pair<const char*, const char*> kNames[] = {
        {"red", "#FF0000"},   {"green", "#008000"}, {"blue", "#0000FF"},   {"yellow", "#FFFF00"},
        {"white", "#FFFFFF"}, {"black", "#000000"}, {"cyan", "#00FFFF"},   {"magenta", "#FF00FF"},
        {"grey", "#808080"},  {"gray", "#808080"},  {"orange", "#FFA500"}, {"lime", "#00FF00"},
        {"aqua", "#00FFFF"},  {"brown", "#A52A2A"}, {"purple", "#800080"}, {"silver", "#C0C0C0"},
    };
    for (auto& [name, hex] : kNames)
        if (v == name) v = hex;
    if (v.size() != 7 && v.size() != 9) return {};
    if (v[0] != '#') return {};
    int rgb[3];
    for (int i = 0; i < 3; ++i) {
        char part[3] = {v[1 + 2 * i], v[2 + 2 * i], 0};
        char* end = nullptr;
        rgb[i] = int(std::strtol(part, &end, 16));
        if (end != part + 2) return {};
    }
    return "\x1b[38;2;" + std::to_string(rgb[0]) + ";" + std::to_string(rgb[1]) + ";" + std::to_string(rgb[2]) + "m";
}

bool EchoInColour() {
    static const bool colour = [] {
        const char* no = std::getenv("NO_COLOR");
        return ::isatty(::fileno(stderr)) == 1 && !(no && *no);
    }();
    return colour;
}

}  // namespace

std::string Console::RenderMarkup(std::string_view text, bool ansi) {
    std::string out;
    out.reserve(text.size());
    struct Open {
        std::string tag, code;
    };
    std::vector<Open> open;
    size_t i = 0;
    while (i < text.size()) {
        size_t lt = text.find('<', i);
        if (lt == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, lt - i));
        size_t gt = text.find('>', lt);
        if (gt == std::string_view::npos) {
            out.append(text.substr(lt));
            break;
        }
        std::string_view inner = text.substr(lt + 1, gt - lt - 1);
        bool closing = !inner.empty() && inner[0] == '/';
        std::string_view body = closing ? inner.substr(1) : inner;
        size_t eq = body.find('=');
        std::string_view name = body.substr(0, eq);
        std::string_view value = eq == std::string_view::npos ? std::string_view() : body.substr(eq + 1);
        std::string code;
        bool known = false;
        if (closing) {
            known = (name == "color" || name == "b" || name == "i" || name == "size") && eq == std::string_view::npos &&
                    !open.empty() && open.back().tag == name;
        } else if (name == "color") {
            code = ColourCode(value);
            known = !code.empty();
        } else if ((name == "b" || name == "i") && eq == std::string_view::npos) {
            code = name == "b" ? "\x1b[1m" : "\x1b[3m";
            known = true;
        } else if (name == "size" && !value.empty()) {
            known = value.find_first_not_of("0123456789.") == std::string_view::npos;
        }
        if (!known) {
            out.push_back('<');
            i = lt + 1;
            continue;
        }
        if (closing) {
            open.pop_back();
            if (ansi) {
                out += "\x1b[0m";
                for (auto& o : open) out += o.code;
            }
        } else {
            open.push_back({std::string(name), code});
            if (ansi) out += code;
        }
        i = gt + 1;
    }
    if (ansi && !open.empty()) out += "\x1b[0m";  // never leave the terminal coloured
    return out;
}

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

std::string Console::EchoLine(LogType type, std::string_view message, bool colour) {
    const char* tag = type == LogType::Log ? "" : LogTypeName(type);
    std::string line = *tag ? std::string("[") + tag + "] " : std::string();
    line += RenderMarkup(message, colour);
    if (!colour || type == LogType::Log) return line;
    const char* code = type == LogType::Warning ? "\x1b[33m" : "\x1b[31m";
    return code + line + "\x1b[0m";
}

void Console::Write(LogType type, std::string_view message, std::string_view stackTrace) {
    ConsoleState& s = ConsoleS();
    bool main = MainThread::IsCurrent();
    bool echo;
    {
        std::lock_guard lock(s.mu);
        if (s.capturing) s.captured.push_back({type, std::string(message)});
        echo = s.echo;
        if (!main) {
            s.queued.push_back({type, std::string(message), std::string(stackTrace)});
            s.anyQueued.store(true, std::memory_order_release);
        }
    }
    if (echo) {
        const std::string line = EchoLine(type, message, EchoInColour());
        std::fprintf(stderr, "%s\n", line.c_str());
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
    ConsoleState& s = ConsoleS();
    // A line racing this check is pumped by the next call.
    if (!s.anyQueued.load(std::memory_order_acquire)) return 0;
    std::vector<Line> lines;
    std::vector<std::pair<int, Listener>> listeners;
    {
        std::lock_guard lock(s.mu);
        s.anyQueued.store(false, std::memory_order_relaxed);
        if (s.queued.empty()) return 0;
        lines.swap(s.queued);
        listeners = s.listeners;
    }
    for (auto& line : lines)
        for (auto& [token, l] : listeners) l(line.message, line.stackTrace, line.type);
    return lines.size();
}

size_t Console::Queued() {
    std::lock_guard lock(ConsoleS().mu);
    return ConsoleS().queued.size();
}

int Console::AddListener(Listener l) {
    ConsoleState& s = ConsoleS();
    std::lock_guard lock(s.mu);
    int t = s.nextToken++;
    s.listeners.emplace_back(t, std::move(l));
    return t;
}

void Console::RemoveListener(int token) {
    ConsoleState& s = ConsoleS();
    std::lock_guard lock(s.mu);
    std::erase_if(s.listeners, [token](auto& p) { return p.first == token; });
}

void Console::SetEcho(bool on) {
    std::lock_guard lock(ConsoleS().mu);
    ConsoleS().echo = on;
}

bool Console::echo() {
    std::lock_guard lock(ConsoleS().mu);
    return ConsoleS().echo;
}

void Console::StartCapture() {
    std::lock_guard lock(ConsoleS().mu);
    ConsoleS().capturing = true;
    ConsoleS().captured.clear();
}

std::vector<Console::Entry> Console::StopCapture() {
    std::lock_guard lock(ConsoleS().mu);
    ConsoleS().capturing = false;
    return std::move(ConsoleS().captured);
}

std::vector<Console::Entry> Console::Captured() {
    std::lock_guard lock(ConsoleS().mu);
    return ConsoleS().captured;
}

}  // namespace vantor::engine
