#pragma once
#include <memory>
#include <string>

#include "engine/runtime/Console.h"

namespace vantor::engine {

// Where the binding layer's messages (and the scripts' print) go. Without a logger they go to the
// engine console.
class ILuaLogger {
public:
    virtual ~ILuaLogger() = default;
    virtual void Log(const std::string& message, LogType severity) = 0;
};

class LuaLog {
public:
    static void SetLogger(std::shared_ptr<ILuaLogger> l) { logger_ = std::move(l); }
    static const std::shared_ptr<ILuaLogger>& logger() { return logger_; }
    // Verbose: the binding layer also reports its own routine steps (registrations, loads).
    static void SetVerbose(bool on) { verbose_ = on; }
    static bool verbose() { return verbose_; }

    static void Write(const std::string& message, LogType severity) {
        if (logger_) logger_->Log(message, severity);
        else Console::Write(severity, message);
    }
    static void Info(const std::string& m) { Write(m, LogType::Log); }
    static void Warning(const std::string& m) { Write(m, LogType::Warning); }
    static void Error(const std::string& m) { Write(m, LogType::Error); }
    static void Verbose(const std::string& m) {
        if (verbose_) Write(m, LogType::Log);
    }
    static void ResetForTests() {
        logger_.reset();
        verbose_ = false;
    }

private:
    static inline std::shared_ptr<ILuaLogger> logger_;
    static inline bool verbose_ = false;
};

}  // namespace vantor::engine
