#pragma once
#include "engine/core/TypeRegistry.h"
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::engine {

// The engine's own log kinds.
enum class LogType : uint8_t { Error, Assert, Warning, Log, Exception };

// The engine's console log. Every entry raises the log-message notification (message, stack trace,
// type) and is written to stderr unless echo is off. Any thread may write; the notification is
// raised on the main thread only: a line from another thread is echoed and captured at once and
// queued, and the main thread takes the queue (Pump) during the frame and before any line of its
// own, so listeners (the debug console, the launcher) never run concurrently with the GUI pass.
class Console {
public:
    using Listener = std::function<void(std::string_view message, std::string_view stackTrace, LogType type)>;

    static void Write(LogType type, std::string_view message, std::string_view stackTrace = {});
    static void Log(std::string_view m) { Write(LogType::Log, m); }
    static void Warning(std::string_view m) { Write(LogType::Warning, m); }
    static void Error(std::string_view m) { Write(LogType::Error, m); }
    static void Exception(std::string_view m, std::string_view stack = {}) { Write(LogType::Exception, m, stack); }

    // Raises the notifications of lines queued from other threads, in order. Main thread only;
    // the player runs it at frame step 4. Returns how many it raised.
    static size_t Pump();
    static size_t Queued();

    // Returns a token for RemoveListener. Listeners run on the main thread, outside any lock.
    static int AddListener(Listener l);
    static void RemoveListener(int token);

    // The engine's rich-text markup (<color=#RRGGBB> or a colour name, <b>, <i>, <size=N>, each
    // with its closing tag) as terminal colour codes when `ansi`, else removed. Text that is not
    // such a tag stays as it is.
    static std::string RenderMarkup(std::string_view text, bool ansi);
    // The echoed line for one entry: "[Type] " before anything but plain logs, markup rendered;
    // with `colour`, errors red and warnings yellow. Echo colours when stderr is a terminal and
    // NO_COLOR is unset or empty.
    static std::string EchoLine(LogType type, std::string_view message, bool colour);

    static void SetEcho(bool on);
    static bool echo();

    // Test support: keep the last entries in memory.
    struct Entry {
        LogType type;
        std::string message;
    };
    static void StartCapture();
    static std::vector<Entry> StopCapture();
    static std::vector<Entry> Captured();
};

const char* LogTypeName(LogType t);

}  // namespace vantor::engine

VANTOR_ENUM_TYPE(vantor::engine::LogType, "LogType",
                 {{"Error", vantor::engine::LogType::Error},
                  {"Assert", vantor::engine::LogType::Assert},
                  {"Warning", vantor::engine::LogType::Warning},
                  {"Log", vantor::engine::LogType::Log},
                  {"Exception", vantor::engine::LogType::Exception}})
