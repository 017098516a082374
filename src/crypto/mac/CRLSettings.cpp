#include "crypto/mac/CRLSettings.h"

#include <cstdlib>
#include <string>

namespace Crypto {

namespace {

const char kTimeoutVariable[] = "QUORVEX_NET_TIMEOUT";

// A whole number of seconds within [1, max]; `fallback` otherwise.
int64_t SecondsFrom(const char* text, int64_t fallback) {
    if (!text || !*text) return fallback;
    char* end = nullptr;
    const long long value = strtoll(text, &end, 10);
    if (*end != '\0' || value < 1 || value > CRLSettings::kMaxTimeout) return fallback;
    return value;
}

}  // namespace

CRLSettings CRLSettings::From(const ::Platform::Settings& settings) {
    CRLSettings result;
    result.skippedDirectory = settings.Text("crl-skipped-directory", result.skippedDirectory);
    result.timeoutSeconds = settings.Number("crl-timeout", kDefaultTimeout, 1, kMaxTimeout);
    result.timeoutSeconds = SecondsFrom(getenv(kTimeoutVariable), result.timeoutSeconds);
    return result;
}

CRLSettings CRLSettings::Load() { return From(::Platform::Settings::Load()); }

}  // namespace Crypto
