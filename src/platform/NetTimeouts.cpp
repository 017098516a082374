/*
 * Computes connect and total time-outs from the settings. Each one defaults when it is absent,
 * malformed or outside 1 to 86400 seconds. A whole-number $QUORVEX_NET_TIMEOUT then replaces the
 * total.
 */
#include "platform/NetTimeouts.h"

#include <algorithm>
#include <cstdlib>

namespace Platform {
namespace {

constexpr int64_t kDefaultConnectSeconds = 30;
constexpr int64_t kDefaultTotalSeconds = 120;
constexpr int64_t kMaxSeconds = 86400;

}  // namespace

NetTimeouts NetTimeoutsFrom(const Settings& settings) {
    NetTimeouts timeouts{};
    timeouts.connectSeconds = static_cast<long>(
        settings.Number(kNetConnectTimeoutKey, kDefaultConnectSeconds, 1, kMaxSeconds));
    timeouts.totalSeconds =
        static_cast<long>(settings.Number(kNetTimeoutKey, kDefaultTotalSeconds, 1, kMaxSeconds));
    if (const char* override = std::getenv(kNetTimeoutVariable)) {
        char* end = nullptr;
        const long long seconds = std::strtoll(override, &end, 10);
        if (*override != '\0' && *end == '\0' && seconds >= 1 && seconds <= kMaxSeconds)
            timeouts.totalSeconds = static_cast<long>(seconds);
    }
    // Capping comes after the override: a total of 10 s from the variable cuts a 30 s connect
    // time-out to 10 s.
    timeouts.connectSeconds = std::min(timeouts.connectSeconds, timeouts.totalSeconds);
    return timeouts;
}

NetTimeouts LoadNetTimeouts() { return NetTimeoutsFrom(Settings::Load()); }

}  // namespace Platform
