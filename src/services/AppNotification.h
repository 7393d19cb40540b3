#pragma once
#include <functional>
#include <string>

namespace vantor::services {

// A local date and time.
struct LocalDateTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    bool operator==(const LocalDateTime&) const = default;
};

// The facade for the platform's local notifications: it schedules nothing itself; a platform
// layer installs the push and clean implementations (per runtime) and the facade forwards.
struct AppNotification {
    using PushImpl = std::function<bool(const std::string& message, const LocalDateTime& at, bool repeatDay)>;
    using CleanImpl = std::function<bool()>;

    // Replaces both; null uninstalls.
    static void SetImpl(PushImpl push, CleanImpl clean);
    // The implementation's result; false without one.
    static bool Push(const std::string& message, const LocalDateTime& at, bool repeatDay);
    // Today's local date at `hour`:00:00 (possibly already past); an hour outside 0-23 is logged
    // and nothing is pushed.
    static void Push(const std::string& message, int hour, bool repeatDay);
    static bool Clean();

    // The local time now; tests replace it (null: the system clock).
    static std::function<LocalDateTime()>& Clock();
};

}  // namespace vantor::services
