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

// Per runtime (the script state's, in LuaState.cpp).
class LuaLog {
public:
    static void SetLogger(std::shared_ptr<ILuaLogger> l);
    static const std::shared_ptr<ILuaLogger>& logger();
    // Verbose: the binding layer also reports its own routine steps (registrations, loads).
    static void SetVerbose(bool on);
    static bool verbose();

    static void Write(const std::string& message, LogType severity) {
        if (const auto& l = logger()) l->Log(message, severity);
        else Console::Write(severity, message);
    }
    static void Info(const std::string& m) { Write(m, LogType::Log); }
    static void Warning(const std::string& m) { Write(m, LogType::Warning); }
    static void Error(const std::string& m) { Write(m, LogType::Error); }
    static void Verbose(const std::string& m) {
        if (verbose()) Write(m, LogType::Log);
    }
};

}  // namespace vantor::engine
