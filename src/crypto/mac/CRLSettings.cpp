/*
 * Builds the CRL download settings from the settings file; a key missing from the file keeps the
 * struct's default.
 */
#include "crypto/mac/CRLSettings.h"

#include "platform/AccessPolicy.h"

namespace Crypto {

CRLSettings CRLSettings::From(const ::Platform::Settings& settings) {
    CRLSettings result;
    result.skippedDirectory = settings.Text("crl-skipped-directory", result.skippedDirectory);
    // The timeout comes from the access policy's CRL download limit, not from this struct's
    // default.
    result.timeoutSeconds = ::Platform::AccessPolicy(settings).CrlDownload().totalSeconds;
    return result;
}

CRLSettings CRLSettings::Load() { return From(::Platform::Settings::Load()); }

}  // namespace Crypto
