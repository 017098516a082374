/*
 * A script object for one certificate, holding a small list of engine entries in certs_ and string
 * and integer properties that show one of them. AddCert appends an entry and shows it, and
 * loadCert lets script switch the entry shown. OutputCert writes the properties back into an
 * engine entry, turning the hash from its Base64 or hex text into bytes. The properties are bound
 * to the fields through the mapper, so script writes change what OutputCert emits.
 */
#include "script/npCertInfo.h"

#include <cstring>
#include <new>

#include "crypto/Certificate.h"
#include "engine/QvexCertInfo.h"
#include "plugin/NPUtils.h"
#include "script/ScriptValues.h"
#include "support/Logger.h"

namespace {

// The capacity of the certs array of _QUORVEX_CERTS_INFO bounds how many entries AddCert accepts.
constexpr int kCapacity = sizeof(_QUORVEX_CERTS_INFO::certs) / sizeof(_QUORVEX_CERT_INFO);
constexpr std::size_t kHashSize = sizeof(_QUORVEX_CERT_INFO::certHash);

}  // namespace

npCertInfo::npCertInfo(NPP npp) : Base(npp) {
    QLOG("npCertInfo", "*** Constructor, object %p", static_cast<void*>(this));
    Properties().AddString("serialNumber", &serialNumber_);
    Properties().AddString("subject", &subject_);
    Properties().AddString("issuer", &issuer_);
    Properties().AddString("status", &status_);
    Properties().AddString("certHash", &certHash_);
    Properties().AddString("certHashB64", &certHashB64_);
    Properties().AddString("subjectDN", &subjectDN_);
    Properties().AddInt("error", &error_);
    AddPropertyGet("infoCount", &npCertInfo::GetInfoCount);
    AddMethod("loadCert", &npCertInfo::loadCert);
}

npCertInfo::~npCertInfo() {
    QLOG("~npCertInfo", "*** Destructor, object %p", static_cast<void*>(this));
}

void npCertInfo::AddCert(const _QUORVEX_CERT_INFO* entry) {
    // When the list is full (or the count is negative) the entry is dropped without notice.
    if (!entry || certs_.count < 0 || certs_.count >= kCapacity) return;
    certs_.certs[certs_.count] = *entry;
    ++certs_.count;
    // The entry just added becomes the one the properties show.
    LoadCert(certs_.count - 1);
}

void npCertInfo::LoadCert(int index) {
    // An index outside the list leaves every property as it was.
    if (index < 0 || index >= certs_.count) return;
    const _QUORVEX_CERT_INFO& entry = certs_.certs[index];
    subjectDN_ = QvexCertInfo::FieldToString(entry.subjectDN);
    subject_ = QvexCertInfo::FieldToString(entry.subject);
    issuer_ = QvexCertInfo::FieldToString(entry.issuer);
    serialNumber_ = QvexCertInfo::FieldToString(entry.serialNumber);
    status_ = QvexCertInfo::FieldToString(entry.status);
    error_ = entry.error;
    // Both hash texts are made from the same full fixed-size field, so certHash and certHashB64
    // always agree after a load.
    const Crypto::ByteBuffer hash(entry.certHash, entry.certHash + kHashSize);
    Crypto::Certificate::ByteBufferToBase64(hash, certHashB64_);
    certHash_ = Crypto::Certificate::ByteBufferToHex(hash);
}

void npCertInfo::OutputCert(_QUORVEX_CERT_INFO* entry) const {
    if (!entry) return;
    QvexCertInfo::StringToField(subjectDN_, entry->subjectDN);
    QvexCertInfo::StringToField(subject_, entry->subject);
    QvexCertInfo::StringToField(issuer_, entry->issuer);
    QvexCertInfo::StringToField(serialNumber_, entry->serialNumber);
    QvexCertInfo::StringToField(status_, entry->status);
    // Only values within the int16_t range survive this narrowing unchanged.
    entry->error = static_cast<int16_t>(error_);

    // Cleared first, so a hash text that yields the wrong length leaves zeros rather than older
    // bytes.
    memset(entry->certHash, 0, kHashSize);
    Crypto::ByteBuffer hash;
    // The Base64 text takes precedence; the hex text is tried only when the Base64 is empty or
    // decodes to a length other than kHashSize.
    if (!certHashB64_.empty()) Crypto::Certificate::Base64ToByteBuffer(certHashB64_, hash);
    if (hash.size() != kHashSize && !certHash_.empty())
        Crypto::Certificate::HexToByteBuffer(certHash_, hash);
    if (hash.size() == kHashSize) memcpy(entry->certHash, hash.data(), kHashSize);
}

bool npCertInfo::GetInfoCount(NPVariant* result) {
    // This is the number of entries in this object's list, which AddCert raises by one per entry.
    Int32ToNPVariant(certs_.count, *result);
    return true;
}

bool npCertInfo::loadCert(const NPVariant* args, uint32_t count, NPVariant*) {
    // A non-number rejects the call; a number no int holds, or an index outside the list, succeeds
    // and changes nothing.
    if (count != 1 || !ScriptValues::IsNumber(args[0])) return false;
    int index = -1;
    if (NPUtils::VariantToInt(&args[0], index)) LoadCert(index);
    return true;
}

NPObject* AllocatenpCertInfoObject(NPP npp, NPClass*) {
    try {
        return new npCertInfo(npp);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
