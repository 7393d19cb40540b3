#include "framework/tools/UniqueId.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace vantor::CoreFoundation {

int UniqueId::GenerateImpl() {
    currentId_ = int(uint32_t(currentId_) + 1u);  // wraps from INT_MAX to INT_MIN
    if (currentId_ == 0) {
        currentId_ = 1;
        ++loopIndex_;
    }
    return currentId_;
}

int UniqueId::Generate() {
    if (loopIndex_ == 0) return GenerateImpl();  // ids of the first cycle are not pooled
    GenerateImpl();
    // Only with every id held at once would this not end; the search stops after one cycle.
    for (uint64_t tries = 0; tries < 0xffffffffull; ++tries) {
        if (std::find(idPool.begin(), idPool.end(), currentId_) == idPool.end()) break;
        GenerateImpl();
    }
    idPool.push_back(currentId_);
    return currentId_;
}

bool UniqueId::Collect(int id) {
    auto it = std::find(idPool.begin(), idPool.end(), id);
    if (it == idPool.end()) return false;
    idPool.erase(it);
    return true;
}

int64_t UniqueId::TimeId() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&secs, &local);
    constexpr int64_t kEpochTicks = 621355968000000000LL;  // 0001-01-01 to 1970-01-01
    const int64_t sinceEpoch = duration_cast<nanoseconds>(now.time_since_epoch()).count() / 100;
    return kEpochTicks + sinceEpoch + int64_t(local.tm_gmtoff) * 10000000LL;
}

}  // namespace vantor::CoreFoundation
