#pragma once

#include <ctime>
#include <vector>

#include "platform/keystore/KeyStore.h"
#include "platform/keystore/OpenSslSupport.h"

namespace Platform {

// What a trust evaluation runs over: borrowed for the call.
struct TrustInputs {
    // Trust anchors (self-signed; no partial chains).
    std::vector<X509*> anchors;
    // Untrusted certificates that may complete a chain.
    std::vector<X509*> intermediates;
    // CRLs current at the time of the evaluation. With at least one, every chain certificate
    // whose issuer has one is checked against it; a missing CRL is no failure.
    std::vector<X509_CRL*> crls;
    // Certificates the user distrusts: an anchor among them only helps build a chain, and a
    // chain holding one is denied.
    std::vector<IssuerSerial> distrusted;
};

// OpenSSL's verifier over the given anchors, intermediates and CRLs at `now`. Fills
// `evaluation` with the result kind (the worst of every verifier error; Deny, worse than all,
// with kStatusCertDistrusted on each distrusted certificate of the chain), the chain and each
// certificate's status codes. kStatusCryptoFailure (result Invalid) when the verifier could not
// be set up. Thread-safe: it keeps no state.
KeyStoreStatus EvaluateChain(X509* target, const TrustInputs& inputs, time_t now,
                             TrustEvaluation& evaluation);

}  // namespace Platform
