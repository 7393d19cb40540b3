#include "framework/Log.h"

#include "engine/runtime/Console.h"

namespace vantor::CoreFoundation {

using engine::Console;

void Log::DefaultLogHandler::Info(const std::string& message, uint32_t) { Console::Log(message); }
void Log::DefaultLogHandler::Warning(const std::string& message) { Console::Warning(message); }
void Log::DefaultLogHandler::Error(const std::string& message) { Console::Error(message); }
void Log::DefaultLogHandler::Exception(const std::exception& e) { Console::Exception(e.what()); }

void Log::ResetForTests() {
    logLevel_ = -1;
    enable_ = true;
    handler_ = std::make_shared<DefaultLogHandler>();
}

}  // namespace vantor::CoreFoundation
