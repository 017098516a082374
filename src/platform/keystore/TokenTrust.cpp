#include "platform/keystore/TokenTrust.h"

#include <dlfcn.h>
// NSS's own PKCS#11 headers: its vendor definitions (pkcs11n.h) build on them and clash with
// p11-kit's pkcs11.h, which the other token units use.
#include <nss/pkcs11.h>
#include <nss/pkcs11n.h>
#include <prtypes.h>

#include <iterator>
#include <memory>
#include <vector>

#include "support/Logger.h"

namespace Platform {

namespace {

struct LibraryClose {
    void operator()(void* library) const { dlclose(library); }
};
using LibraryPtr = std::unique_ptr<void, LibraryClose>;

// The purposes whose trust makes a CA an anchor, or, all distrusted, a certificate distrusted.
const CK_ATTRIBUTE_TYPE kPurposes[] = {CKA_TRUST_SERVER_AUTH, CKA_TRUST_EMAIL_PROTECTION,
                                       CKA_TRUST_CODE_SIGNING};
constexpr CK_ULONG kFindBatch = 64;

// A read-only session of its own on a token of a module that runs already.
class TokenSession {
public:
    TokenSession(CK_FUNCTION_LIST_PTR functions, CK_SLOT_ID slot) : functions_(functions) {
        if (functions_->C_OpenSession(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &session_) !=
            CKR_OK) {
            session_ = CK_INVALID_HANDLE;
        }
    }
    ~TokenSession() {
        if (IsOpen()) functions_->C_CloseSession(session_);
    }
    TokenSession(const TokenSession&) = delete;
    TokenSession& operator=(const TokenSession&) = delete;

    bool IsOpen() const { return session_ != CK_INVALID_HANDLE; }

    // Every object that matches `match`.
    std::vector<CK_OBJECT_HANDLE> Find(std::vector<CK_ATTRIBUTE> match) const {
        std::vector<CK_OBJECT_HANDLE> found;
        if (functions_->C_FindObjectsInit(session_, match.data(), match.size()) != CKR_OK)
            return found;
        CK_OBJECT_HANDLE batch[kFindBatch];
        CK_ULONG count = 0;
        while (functions_->C_FindObjects(session_, batch, kFindBatch, &count) == CKR_OK &&
               count > 0) {
            found.insert(found.end(), batch, batch + count);
        }
        functions_->C_FindObjectsFinal(session_);
        return found;
    }

    // The bytes of `type` of `object`; empty when it has none.
    Bytes Value(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type) const {
        CK_ATTRIBUTE attribute = {type, nullptr, 0};
        if (functions_->C_GetAttributeValue(session_, object, &attribute, 1) != CKR_OK ||
            attribute.ulValueLen == CK_UNAVAILABLE_INFORMATION) {
            return Bytes();
        }
        Bytes value(attribute.ulValueLen);
        attribute.pValue = value.data();
        if (functions_->C_GetAttributeValue(session_, object, &attribute, 1) != CKR_OK)
            return Bytes();
        value.resize(attribute.ulValueLen);
        return value;
    }

    // The trust of `object` for `purpose`; unknown when it says nothing.
    CK_TRUST Trust(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE purpose) const {
        CK_TRUST trust = CKT_NSS_TRUST_UNKNOWN;
        CK_ATTRIBUTE attribute = {purpose, &trust, sizeof trust};
        if (functions_->C_GetAttributeValue(session_, object, &attribute, 1) != CKR_OK ||
            attribute.ulValueLen != sizeof trust) {
            return CKT_NSS_TRUST_UNKNOWN;
        }
        return trust;
    }

private:
    CK_FUNCTION_LIST_PTR functions_;
    CK_SESSION_HANDLE session_ = CK_INVALID_HANDLE;
};

// The function list of the module at `path` when this process has loaded it; `library` keeps
// the reference taken to it.
CK_FUNCTION_LIST_PTR LoadedFunctions(const std::string& path, LibraryPtr& library) {
    library.reset(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD));
    if (!library) return nullptr;
    auto getFunctionList =
        reinterpret_cast<CK_C_GetFunctionList>(dlsym(library.get(), "C_GetFunctionList"));
    CK_FUNCTION_LIST_PTR functions = nullptr;
    if (!getFunctionList || getFunctionList(&functions) != CKR_OK) return nullptr;
    return functions;
}

enum class TrustKind { Anchor, Distrusted, Neither };

TrustKind KindOf(const TokenSession& session, CK_OBJECT_HANDLE object) {
    size_t notTrusted = 0;
    for (CK_ATTRIBUTE_TYPE purpose : kPurposes) {
        const CK_TRUST trust = session.Trust(object, purpose);
        if (trust == CKT_NSS_TRUSTED_DELEGATOR) return TrustKind::Anchor;
        if (trust == CKT_NSS_NOT_TRUSTED) ++notTrusted;
    }
    return notTrusted == std::size(kPurposes) ? TrustKind::Distrusted : TrustKind::Neither;
}

// The DER of the certificate of `name` on the token; empty when the token does not hold it.
Bytes HeldCertificate(const TokenSession& session, IssuerSerial& name) {
    CK_OBJECT_CLASS certificateClass = CKO_CERTIFICATE;
    const std::vector<CK_OBJECT_HANDLE> found =
        session.Find({{CKA_CLASS, &certificateClass, sizeof certificateClass},
                      {CKA_ISSUER, name.issuer.data(), name.issuer.size()},
                      {CKA_SERIAL_NUMBER, name.serial.data(), name.serial.size()}});
    return found.empty() ? Bytes() : session.Value(found.front(), CKA_VALUE);
}

}  // namespace

void ReadTokenTrust(const std::string& modulePath, unsigned long slotId, SourceTrust& trust) {
    LibraryPtr library;
    CK_FUNCTION_LIST_PTR functions = LoadedFunctions(modulePath, library);
    if (!functions) {
        QLOG("ReadTokenTrust", "The module %s is not loaded", modulePath.c_str());
        return;
    }
    const TokenSession session(functions, slotId);
    if (!session.IsOpen()) {
        QLOG("ReadTokenTrust", "No session on slot %lu of %s", slotId, modulePath.c_str());
        return;
    }
    CK_OBJECT_CLASS trustClass = CKO_NSS_TRUST;
    for (CK_OBJECT_HANDLE object : session.Find({{CKA_CLASS, &trustClass, sizeof trustClass}})) {
        const TrustKind kind = KindOf(session, object);
        if (kind == TrustKind::Neither) continue;
        IssuerSerial name{session.Value(object, CKA_ISSUER),
                          session.Value(object, CKA_SERIAL_NUMBER)};
        if (name.issuer.empty() || name.serial.empty()) continue;
        if (kind == TrustKind::Distrusted) {
            trust.distrusted.push_back(std::move(name));
            continue;
        }
        Bytes certificate = HeldCertificate(session, name);
        if (!certificate.empty()) trust.anchors.push_back(std::move(certificate));
    }
}

}  // namespace Platform
