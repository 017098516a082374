#pragma once

// The engine unit: plain functions the script layer calls.

#include <cstddef>

// Bytes getVersionX writes: "1.2.27.0" and its NUL.
constexpr std::size_t kQvexVersionSize = 9;

// Writes the plug-in version text "1.2.27.0" and its NUL to `out`, which must hold at
// least kQvexVersionSize bytes and must not be null. Main thread.
void getVersionX(char* out);
