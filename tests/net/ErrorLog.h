#pragma once
#include <exception>
#include <string>
#include <vector>

#include "framework/log/Log.h"

// Collects the error lines the system logs, for tests that check them.
struct ErrorLog : vantor::CoreFoundation::ILogHandler {
    std::vector<std::string> errors, exceptions;
    void Info(const std::string&, uint32_t) override {}
    void Warning(const std::string&) override {}
    void Error(const std::string& m) override { errors.push_back(m); }
    void Exception(const std::exception& e) override { exceptions.push_back(e.what()); }
};
