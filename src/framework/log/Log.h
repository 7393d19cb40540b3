#pragma once
#include "engine/core/TypeHooks.h"
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/core.h>

namespace vantor::engine {
struct TypeInfo;
}

namespace vantor::CoreFoundation {

// Receives admitted log messages. Operations in slot order.
class ILogHandler {
public:
    virtual ~ILogHandler() = default;
    virtual void Info(const std::string& message, uint32_t logLevel) = 0;
    virtual void Warning(const std::string& message) = 0;
    virtual void Error(const std::string& message) = 0;
    virtual void Exception(const std::exception& exception) = 0;
};

// Static logging front: filters by level, then hands the message to the pluggable handler (by
// default the engine console). Formatting happens only for admitted levels.
class Log {
public:
    // Declared in the order Info, Warnning, Error, Exception; finer info levels are Info + n.
    // Scoped, so the enumerators don't clash with the static functions of the same names.
    enum class LogType : int { Info = 3, Warnning = 2, Error = 1, Exception = 0 };
    static constexpr int kInfo = 3, kWarnning = 2, kError = 1, kException = 0;

    class DefaultLogHandler : public ILogHandler {
    public:
        void Info(const std::string& message, uint32_t logLevel) override;
        void Warning(const std::string& message) override;
        void Error(const std::string& message) override;
        void Exception(const std::exception& exception) override;
    };

    static bool CanPrintLog(int level) { return Admit(level) != nullptr; }

    static void Info(std::string_view message) {
        if (ILogHandler* h = Admit(kInfo)) h->Info(std::string(message), kInfo);
    }
    template <class... A>
    static void InfoFormat(std::string_view format, A&&... args) {
        if (ILogHandler* h = Admit(kInfo)) h->Info(Format(format, std::forward<A>(args)...), kInfo);
    }
    static void InfoWithLevel(std::string_view message, uint32_t level) {
        if (ILogHandler* h = Admit(int(level) + kInfo)) h->Info(std::string(message), level + kInfo);
    }
    template <class... A>
    static void InfoWithLevelFormat(uint32_t level, std::string_view format, A&&... args) {
        if (ILogHandler* h = Admit(int(level) + kInfo))
            h->Info(Format(format, std::forward<A>(args)...), level + kInfo);
    }
    static void Warning(std::string_view message) {
        if (ILogHandler* h = Admit(kWarnning)) h->Warning(std::string(message));
    }
    template <class... A>
    static void WarningFormat(std::string_view format, A&&... args) {
        if (ILogHandler* h = Admit(kWarnning)) h->Warning(Format(format, std::forward<A>(args)...));
    }
    static void Error(std::string_view message) {
        if (ILogHandler* h = Admit(kError)) h->Error(std::string(message));
    }
    template <class... A>
    static void ErrorFormat(std::string_view format, A&&... args) {
        if (ILogHandler* h = Admit(kError)) h->Error(Format(format, std::forward<A>(args)...));
    }
    static void Exception(const std::exception& e) {
        if (ILogHandler* h = Admit(kException)) h->Exception(e);
    }

    // Level, switch and handler belong to the runtime (level -1, enabled, the default handler when
    // it starts); outside any runtime the defaults hold and cannot be changed.
    static std::shared_ptr<ILogHandler> LogHandler();
    static void SetLogHandler(std::shared_ptr<ILogHandler> h);
    static int LogLevel();
    static void SetLogLevel(int level);
    static bool Enable();
    static void SetEnable(bool on);
    // The scripts' view: the static library "LogEx".
    VANTOR_STATIC_LIBRARY()

    // Composite "{0}"-style formatting; a malformed format yields the format text itself.
    template <class... A>
    static std::string Format(std::string_view format, A&&... args) {
        return FormatArgs(format, fmt::make_format_args(args...));
    }
    // Formatting itself, out of line: fmt's full formatter is compiled once, here.
    static std::string FormatArgs(std::string_view format, fmt::format_args args);

private:
    // The handler when the level passes, else null.
    static ILogHandler* Admit(int level);
};

}  // namespace vantor::CoreFoundation
