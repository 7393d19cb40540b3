/*
 * Forwards notification requests to callbacks kept in a state slot and, when given only an hour,
 * first builds the date from the current local time. With no callback set, pushing and cleaning
 * have no effect.
 */
#include "services/AppNotification.h"

#include <ctime>

#include "engine/core/RuntimeState.h"
#include "framework/log/Log.h"

namespace vantor::services {

namespace {

struct AppNotificationState {
    AppNotification::PushImpl pushImpl;
    AppNotification::CleanImpl cleanImpl;
    std::function<LocalDateTime()> clock;
};
engine::StateSlot<AppNotificationState> appNotificationState;
AppNotificationState& NotifyS() { return appNotificationState.Get("AppNotification"); }

// tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
LocalDateTime SystemNow() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace

VANTOR_STATE(kAppNotificationState, "AppNotification", appNotificationState);

void AppNotification::SetImpl(PushImpl push, CleanImpl clean) {
    NotifyS().pushImpl = std::move(push);
    NotifyS().cleanImpl = std::move(clean);
}

bool AppNotification::Push(const std::string& message, const LocalDateTime& at, bool repeatDay) {
    const PushImpl& push = NotifyS().pushImpl;
    return push ? push(message, at, repeatDay) : false;
}

// At 14:30:10, hour 9 gives today's 09:00:00; the date isn't moved on to tomorrow. The callback's
// result is dropped.
void AppNotification::Push(const std::string& message, int hour, bool repeatDay) {
    if (hour < 0 || hour > 23) {
        CoreFoundation::Log::Warning("AppNotification: the hour " + std::to_string(hour) +
                                     " is not 0-23; nothing is pushed");
        return;
    }
    // Calling an empty std::function throws, so the clock is tested first and the system time
    // stands in.
    LocalDateTime at = NotifyS().clock ? NotifyS().clock() : SystemNow();
    at.hour = hour;
    at.minute = at.second = 0;
    (void)Push(message, at, repeatDay);
}

bool AppNotification::Clean() {
    const CleanImpl& clean = NotifyS().cleanImpl;
    return clean ? clean() : false;
}

std::function<LocalDateTime()>& AppNotification::Clock() { return NotifyS().clock; }

}  // namespace vantor::services
