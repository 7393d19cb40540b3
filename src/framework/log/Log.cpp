#include "framework/log/Log.h"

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

#include <fmt/args.h>
#include <fmt/format.h>

#include "engine/core/Error.h"
#include "engine/core/TypeRegistry.h"

namespace vantor::CoreFoundation {

namespace {

// Script-side composite formatting: every argument is shown as its text.
std::string FormatList(const std::string& format, const engine::VariantList& args) {
    fmt::dynamic_format_arg_store<fmt::format_context> store;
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
                          if (CanPrintLog(kInfo)) handler_->Info(FormatList(f, a), kInfo);
                      })
        .StaticMethod("InfoWithLevel", [](const std::string& m, int level) { Log::InfoWithLevel(m, uint32_t(level)); })
        .StaticMethod("Warning", [](const std::string& m) { Log::Warning(m); })
        .StaticMethod("WarningFormat",
                      [](const std::string& f, const VariantList& a) {
                          if (CanPrintLog(kWarnning)) handler_->Warning(FormatList(f, a));
                      })
        .StaticMethod("Error", [](const std::string& m) { Log::Error(m); })
        .StaticMethod("ErrorFormat",
                      [](const std::string& f, const VariantList& a) {
                          if (CanPrintLog(kError)) handler_->Error(FormatList(f, a));
                      })
        .StaticMethod("Exception", [](const std::string& m) { Log::Exception(vantor::Error(m)); });
}

}  // namespace vantor::CoreFoundation
