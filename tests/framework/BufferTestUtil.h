#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "framework/data/MemoryBuffer.h"

// Expects f to raise a BufferError whose message starts with prefix.
inline void ExpectBufferError(const std::function<void()>& f, const std::string& prefix) {
    try {
        f();
        ADD_FAILURE() << "no error, expected " << prefix;
    } catch (const vantor::CoreFoundation::BufferError& e) {
        EXPECT_EQ(std::string(e.what()).rfind(prefix, 0), 0u) << e.what();
    }
}
