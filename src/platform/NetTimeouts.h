#pragma once

#include "platform/Settings.h"

namespace Platform {

// How long a network exchange on the user's behalf may take before it is given up, so that a
// peer that accepts a connection and never answers cannot block the browser for ever.
struct NetTimeouts {
    long connectSeconds;  // until the connection (TLS included) stands
    long totalSeconds;    // for the whole exchange, connection included
};

// Settings keys (seconds, 1 to 86400; anything else keeps the default).
inline constexpr char kNetConnectTimeoutKey[] = "net-connect-timeout";  // default 30
inline constexpr char kNetTimeoutKey[] = "net-timeout";                 // default 120
// Environment variable (seconds) that overrides the total time-out, for tests and hosts.
inline constexpr char kNetTimeoutVariable[] = "QUORVEX_NET_TIMEOUT";

// The time-outs of `settings`, the total one replaced by a valid $QUORVEX_NET_TIMEOUT; the
// connect time-out never exceeds the total one.
NetTimeouts NetTimeoutsFrom(const Settings& settings);

// NetTimeoutsFrom(Settings::Load()).
NetTimeouts LoadNetTimeouts();

}  // namespace Platform
