#pragma once

// Writes into the KeyInfo of a signature or of an encrypted key the data of a certificate
// that the KeyInfo bits of `outputType` ask for (QVEX_OPTION_KEYINFO_* and
// QVEX_OPTION_CERT_REFERENCE, QvexRecords.h). Main thread only.

#include <cstdint>
#include <string>

class DSIGKeyInfoQvex;
class DSIGSignature;
class XENCEncryptedKey;

namespace Crypto {
class Certificate;
}

class QvexKeyInfo {
public:
    QvexKeyInfo() = delete;

    // Adds to the signature's KeyInfo, in this order and each only when its bit is set and
    // the certificate can produce it:
    //   0x800  X509SubjectName = SubjectDN
    //   0x400  X509IssuerSerial = IssuerDN and the serial number in decimal
    //   0x2000 KeyValue/RSAKeyValue with Modulus and Exponent (RSA keys only), a direct
    //          child of KeyInfo appended when this step runs
    //   0x4000 X509SKI = base64 of the subject key identifier
    //   0x1000 X509Certificate = base64 of the DER bytes; with 0x200 it carries the
    //          attribute `idAttributeName` and the signature gets a reference to it, with
    //          SHA-256, SHA-384 or SHA-512 by QVEX_OPTION_SHA256/384/512, else SHA-1
    //   0x8000 X509CRL = base64 of the certificate's CRL (none from our certificates)
    // The X509 items share one X509Data element, made at the first item written; no item,
    // no X509Data, and no KeyInfo at all when nothing is written. Returns false when
    // `certificate` or `signature` is null (nothing written), else true. Both are borrowed.
    // Raises the DOM's and the signature library's exceptions.
    static bool includeInKeyInfoSig(Crypto::Certificate* certificate, DSIGSignature* signature,
                                    int32_t outputType, const std::string& idAttributeName);

    // The same items for the KeyInfo of an encrypted key; bit 0x200 means nothing here
    // (always a plain X509Certificate). False when an argument is null.
    static bool includeInKeyInfoEnc(Crypto::Certificate* certificate,
                                    XENCEncryptedKey* encryptedKey, int32_t outputType);

    // Makes sure the signature has a KeyInfo element, appends an empty X509Data element to
    // it and registers a new DSIGKeyInfoQvex for it as the last entry of the signature's
    // KeyInfo list, which owns it (the library's own entry for the element stays before it,
    // unused). Null when `signature` is null or has no Signature element to hold a KeyInfo.
    static DSIGKeyInfoQvex* appendX509Data(DSIGSignature* signature);
};
