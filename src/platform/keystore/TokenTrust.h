#pragma once

#include <string>

#include "platform/keystore/KeySource.h"

namespace Platform {

// The trust settings NSS keeps on a token as trust objects (CKO_NSS_TRUST): those of an NSS
// certificate database opened through softokn. A certificate whose trust object makes it a
// trusted CA (CKT_NSS_TRUSTED_DELEGATOR) for server authentication, e-mail protection or code
// signing is appended to the anchors, when the token holds the certificate; one marked not
// trusted (CKT_NSS_NOT_TRUSTED) for all three purposes is appended to the distrusted, by issuer
// and serial number, whether the token holds it or not. Every other trust object (peer trust,
// "valid CA", unknown) changes nothing. A token without trust objects adds nothing.
//
// Reads the token in slot `slotId` of the PKCS#11 module at `modulePath` through the module's
// own function list, in a read-only session of its own, without logging in. The module must be
// loaded and initialised by this process already (Pkcs11Module, whose lock the caller holds):
// a module not loaded is not loaded here (nothing is added).
void ReadTokenTrust(const std::string& modulePath, unsigned long slotId, SourceTrust& trust);

}  // namespace Platform
