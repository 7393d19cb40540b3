/*
 * Keeps the logging settings and decides which messages get through. The static functions in the
 * header ask Admit for a handler, build the text only if they get one, and then call that handler.
 * Level, switch and handler sit together in one state slot; readers fall back to a constant
 * default set when the slot is empty, while setters go through the slot itself. The script binding
 * at the end follows the same path, with its own formatter for argument lists.
 */
#include "framework/log/Log.h"

#include "engine/core/RuntimeState.h"
#include "engine/runtime/Console.h"

namespace vantor::CoreFoundation {

using engine::Console;

namespace {

struct LogState {
    // Negative means no level filter, so with the default every level passes.
    int logLevel = -1;
    bool enable = true;
    std::shared_ptr<ILogHandler> handler = std::make_shared<Log::DefaultLogHandler>();
};

engine::StateSlot<LogState> logState;

// Logging also happens before a runtime starts and after it ends (type registration, static
// teardown): the defaults then go to the console.
LogState& LogS() {
    if (LogState* s = logState.TryGet()) [[likely]]
        return *s;
    static LogState outside;  // never changed: the setters refuse while no runtime holds the slot
    return outside;
}

LogState& LogWritable() { return logState.Get("Log"); }

}  // namespace

VANTOR_STATE(kLogState, "Log", logState);

// Lower numbers are more severe, and a message passes when its level is at most logLevel. With
// logLevel 2, warnings (2), errors (1) and exceptions (0) pass and info (3) is dropped;
// InfoWithLevel with level 2 asks for 5 and needs logLevel 5 or more, or a negative one. The
// returned pointer is borrowed from the state's shared_ptr, so use it at once and do not store it.
ILogHandler* Log::Admit(int level) {
    LogState& s = LogS();
    return s.enable && s.handler && (s.logLevel >= level || s.logLevel < 0) ? s.handler.get() : nullptr;
}

std::shared_ptr<ILogHandler> Log::LogHandler() { return LogS().handler; }
// A null handler is accepted and silences all logging, since Admit then returns null.
void Log::SetLogHandler(std::shared_ptr<ILogHandler> h) { LogWritable().handler = std::move(h); }
int Log::LogLevel() { return LogS().logLevel; }
void Log::SetLogLevel(int level) { LogWritable().logLevel = level; }
bool Log::Enable() { return LogS().enable; }
void Log::SetEnable(bool on) { LogWritable().enable = on; }

void Log::DefaultLogHandler::Info(const std::string& message, uint32_t) { Console::Log(message); }
void Log::DefaultLogHandler::Warning(const std::string& message) { Console::Warning(message); }
void Log::DefaultLogHandler::Error(const std::string& message) { Console::Error(message); }
// Only the what() text reaches the console; the exception's type is not passed on.
void Log::DefaultLogHandler::Exception(const std::exception& e) { Console::Exception(e.what()); }

}  // namespace vantor::CoreFoundation

#include <fmt/args.h>
#include <fmt/format.h>

#include "engine/core/Error.h"
#include "engine/core/TypeRegistry.h"

namespace vantor::CoreFoundation {

namespace {

// Script-side composite formatting: every argument is shown as its text.
std::string FormatList(const std::string& format, const engine::VariantList& args) {
    fmt::dynamic_format_arg_store<fmt::format_context> store;
    // The store copies each string, so the temporaries from ToString may go. Because arguments are
    // text, a numeric spec such as {0:d} does not fit and the format comes back unchanged.
    for (const auto& a : args) store.push_back(a.ToString());
    try {
        return fmt::vformat(format, store);
    } catch (const fmt::format_error&) {
        return format;
    }
}

}  // namespace

std::string Log::FormatArgs(std::string_view format, fmt::format_args args) {
    try {
        // A placeholder without an argument, such as {1} when one argument is given, throws here
        // and ends in the fallback below, so logging a bad format does not throw format_error at
        // the caller.
        return fmt::vformat(format, args);
    } catch (const fmt::format_error&) {
        return std::string(format);
    }
}

VANTOR_DEFINE_STATIC_LIBRARY(Log, "LogEx")
void Log::Bind(engine::ClassBuilder<void>& b) {
    using engine::VariantList;
    b.StaticProperty<int>("LogLevel", &Log::LogLevel, &Log::SetLogLevel)
        .StaticProperty<bool>("Enable", &Log::Enable, &Log::SetEnable)
        .StaticMethod("CanPrintLog", [](int level) { return Log::CanPrintLog(level); })
        .StaticMethod("Info", [](const std::string& m) { Log::Info(m); })
        .StaticMethod("InfoFormat",
                      [](const std::string& f, const VariantList& a) {
                          if (ILogHandler* h = Admit(kInfo)) h->Info(FormatList(f, a), kInfo);
                      })
        .StaticMethod("InfoWithLevel", [](const std::string& m, int level) { Log::InfoWithLevel(m, uint32_t(level)); })
        .StaticMethod("Warning", [](const std::string& m) { Log::Warning(m); })
        .StaticMethod("WarningFormat",
                      [](const std::string& f, const VariantList& a) {
                          if (ILogHandler* h = Admit(kWarnning)) h->Warning(FormatList(f, a));
                      })
        .StaticMethod("Error", [](const std::string& m) { Log::Error(m); })
        .StaticMethod("ErrorFormat",
                      [](const std::string& f, const VariantList& a) {
                          if (ILogHandler* h = Admit(kError)) h->Error(FormatList(f, a));
                      })
        .StaticMethod("Exception", [](const std::string& m) { Log::Exception(vantor::Error(m)); });
}

}  // namespace vantor::CoreFoundation
