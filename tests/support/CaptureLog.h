#pragma once
// A log handler that keeps every admitted line, prefixed by its level (I:, W:, E:, X:).
#include <exception>
#include <string>
#include <vector>

#include "framework/log/Log.h"

namespace vantor::testsupport {

struct CaptureLog : CoreFoundation::ILogHandler {
    std::vector<std::string> lines;
    void Info(const std::string& m, uint32_t) override { lines.push_back("I:" + m); }
    void Warning(const std::string& m) override { lines.push_back("W:" + m); }
    void Error(const std::string& m) override { lines.push_back("E:" + m); }
    void Exception(const std::exception& e) override { lines.push_back(std::string("X:") + e.what()); }
};

}  // namespace vantor::testsupport
