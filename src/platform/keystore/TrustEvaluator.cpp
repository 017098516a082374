#include "platform/keystore/TrustEvaluator.h"

#include <openssl/x509_vfy.h>

#include <algorithm>
#include <set>

#include "support/Logger.h"

namespace Platform {

using namespace KeyStoreOpenSsl;

namespace {

// How each verifier error reads in the evidence of the certificate it concerns, and how bad
// it is for the whole chain. Revocation and forged or broken certificates are fatal; what a
// user could mend (a missing anchor or intermediate, a date, a bad cached CRL) is
// recoverable. Any error not listed: kStatusCertInvalid, fatal.
struct TrustErrorRow {
    int error;
    KeyStoreStatus status;
    TrustResult result;
};

constexpr TrustResult kRecoverable = TrustResult::RecoverableTrustFailure;
constexpr TrustResult kFatal = TrustResult::FatalTrustFailure;

const TrustErrorRow kTrustErrors[] = {
    {X509_V_ERR_CERT_HAS_EXPIRED, kStatusCertExpired, kRecoverable},
    {X509_V_ERR_CERT_NOT_YET_VALID, kStatusCertNotYetValid, kRecoverable},
    {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT, kStatusIssuerNotFound, kRecoverable},
    {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, kStatusIssuerNotFound, kRecoverable},
    {X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE, kStatusIssuerNotFound, kRecoverable},
    {X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, kStatusUntrustedRoot, kRecoverable},
    {X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN, kStatusUntrustedRoot, kRecoverable},
    {X509_V_ERR_CERT_UNTRUSTED, kStatusUntrustedRoot, kRecoverable},
    {X509_V_ERR_CERT_REVOKED, kStatusCertRevoked, kFatal},
    {X509_V_ERR_CERT_SIGNATURE_FAILURE, kStatusCertSignatureInvalid, kFatal},
    {X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE, kStatusCertSignatureInvalid, kFatal},
    {X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY, kStatusCertSignatureInvalid, kFatal},
    {X509_V_ERR_UNABLE_TO_GET_CRL_ISSUER, kStatusCrlUnusable, kRecoverable},
    {X509_V_ERR_UNABLE_TO_DECRYPT_CRL_SIGNATURE, kStatusCrlUnusable, kRecoverable},
    {X509_V_ERR_CRL_SIGNATURE_FAILURE, kStatusCrlUnusable, kRecoverable},
    {X509_V_ERR_CRL_NOT_YET_VALID, kStatusCrlUnusable, kRecoverable},
    {X509_V_ERR_CRL_HAS_EXPIRED, kStatusCrlUnusable, kRecoverable},
    {X509_V_ERR_ERROR_IN_CRL_LAST_UPDATE_FIELD, kStatusCrlUnusable, kRecoverable},
    {X509_V_ERR_ERROR_IN_CRL_NEXT_UPDATE_FIELD, kStatusCrlUnusable, kRecoverable},
    {X509_V_ERR_KEYUSAGE_NO_CRL_SIGN, kStatusCrlUnusable, kRecoverable},
    {X509_V_ERR_UNHANDLED_CRITICAL_CRL_EXTENSION, kStatusCrlUnusable, kRecoverable},
    {X509_V_ERR_DIFFERENT_CRL_SCOPE, kStatusCrlUnusable, kRecoverable},
    {X509_V_ERR_CRL_PATH_VALIDATION_ERROR, kStatusCrlUnusable, kRecoverable},
    {X509_V_ERR_OUT_OF_MEM, kStatusTrustInternal, TrustResult::OtherError},
    {X509_V_ERR_UNSPECIFIED, kStatusTrustInternal, TrustResult::OtherError},
    {X509_V_ERR_STORE_LOOKUP, kStatusTrustInternal, TrustResult::OtherError},
};

TrustErrorRow Classify(int error) {
    for (const TrustErrorRow& row : kTrustErrors) {
        if (row.error == error) return row;
    }
    return {error, kStatusCertInvalid, kFatal};
}

// Orders result kinds by how bad they are; the worst of all errors is the result. The user's
// own distrust outweighs whatever else is wrong with the chain.
int Severity(TrustResult result) {
    switch (result) {
        case TrustResult::Proceed:
            return 0;
        case TrustResult::RecoverableTrustFailure:
            return 1;
        case TrustResult::OtherError:
            return 2;
        case TrustResult::Deny:
            return 4;
        default:
            return 3;
    }
}

void AddStatus(TrustEvaluation& evaluation, size_t depth, KeyStoreStatus status,
               TrustResult result) {
    std::vector<KeyStoreStatus>& codes = evaluation.chain[depth].statusCodes;
    if (std::find(codes.begin(), codes.end(), status) == codes.end()) codes.push_back(status);
    if (Severity(result) > Severity(evaluation.result)) evaluation.result = result;
}

struct VerifierError {
    int depth;
    int error;
};

struct ErrorCollector {
    std::vector<VerifierError> errors;
};

// Notes every error and lets the verifier go on, so that the evidence holds all problems of
// every certificate, not only the first one.
int CollectVerifierError(int ok, X509_STORE_CTX* ctx) {
    if (ok) return 1;
    const int error = X509_STORE_CTX_get_error(ctx);
    // A CRL is not required: a certificate whose issuer has no current cached CRL passes.
    if (error == X509_V_ERR_UNABLE_TO_GET_CRL) return 1;
    auto* collector = static_cast<ErrorCollector*>(X509_STORE_CTX_get_app_data(ctx));
    if (collector) collector->errors.push_back({X509_STORE_CTX_get_error_depth(ctx), error});
    return 1;
}

}  // namespace

KeyStoreStatus EvaluateChain(X509* target, const TrustInputs& inputs, time_t now,
                             TrustEvaluation& evaluation) {
    OpenSsl::ErrorScope errors;
    evaluation = TrustEvaluation();
    X509StorePtr anchors(X509_STORE_new());
    X509StackPtr intermediates(sk_X509_new_null());
    X509StoreCtxPtr context(X509_STORE_CTX_new());
    if (!target || !anchors || !intermediates || !context) return kStatusCryptoFailure;

    const std::set<IssuerSerial> distrusted(inputs.distrusted.begin(), inputs.distrusted.end());
    std::vector<X509*> helpers = inputs.intermediates;
    for (X509* anchor : inputs.anchors) {
        if (!distrusted.empty() && distrusted.count(IssuerSerialOf(anchor))) {
            helpers.push_back(anchor);
        } else {
            X509_STORE_add_cert(anchors.get(), anchor);
        }
    }
    for (X509* intermediate : helpers) {
        if (X509_up_ref(intermediate) == 1 && sk_X509_push(intermediates.get(), intermediate) <= 0)
            X509_free(intermediate);
    }
    int crlCount = 0;
    for (X509_CRL* crl : inputs.crls) {
        if (X509_STORE_add_crl(anchors.get(), crl)) ++crlCount;
    }

    if (X509_STORE_CTX_init(context.get(), anchors.get(), target, intermediates.get()) != 1) {
        return kStatusCryptoFailure;
    }
    X509_STORE_CTX_set_time(context.get(), 0, now);
    // CRL_CHECK_ALL asks for a CRL for every certificate of the chain; the callback lets a
    // missing one pass, so exactly the certificates whose issuer has a current cached CRL
    // are checked against it.
    if (crlCount > 0) {
        X509_STORE_CTX_set_flags(context.get(), X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL);
    }
    ErrorCollector collector;
    X509_STORE_CTX_set_app_data(context.get(), &collector);
    X509_STORE_CTX_set_verify_cb(context.get(), CollectVerifierError);
    const int verified = X509_verify_cert(context.get());
    if (verified != 1 && collector.errors.empty()) {
        collector.errors.push_back({0, X509_V_ERR_UNSPECIFIED});
    }

    std::vector<X509*> built;
    if (STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(context.get())) {
        for (int i = 0; i < sk_X509_num(chain); ++i) built.push_back(sk_X509_value(chain, i));
    }
    if (built.empty()) built.push_back(target);
    for (X509* certificate : built) evaluation.chain.push_back({ToDer(certificate), {}});

    // The verifier reads the list of a CRL even after the CRL failed its checks: a revocation
    // found in such a CRL proves nothing.
    std::set<int> unusableCrlDepths;
    for (const VerifierError& found : collector.errors) {
        if (Classify(found.error).status == kStatusCrlUnusable) {
            unusableCrlDepths.insert(found.depth);
        }
    }
    evaluation.result = TrustResult::Proceed;
    for (const VerifierError& found : collector.errors) {
        QLOG("EvaluateTrust", "Verifier error %d (%s) at depth %d", found.error,
             X509_verify_cert_error_string(found.error), found.depth);
        if (found.error == X509_V_ERR_CERT_REVOKED && unusableCrlDepths.count(found.depth)) {
            continue;
        }
        const TrustErrorRow row = Classify(found.error);
        const size_t last = evaluation.chain.size() - 1;
        const size_t depth = found.depth < 0 ? 0 : std::min(static_cast<size_t>(found.depth), last);
        AddStatus(evaluation, depth, row.status, row.result);
    }
    for (size_t depth = 0; depth < built.size() && !distrusted.empty(); ++depth) {
        if (!distrusted.count(IssuerSerialOf(built[depth]))) continue;
        QLOG("EvaluateTrust", "The certificate at depth %zu is distrusted", depth);
        AddStatus(evaluation, depth, kStatusCertDistrusted, TrustResult::Deny);
    }
    return kStatusSuccess;
}

}  // namespace Platform
