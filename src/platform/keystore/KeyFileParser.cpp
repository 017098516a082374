#include "platform/keystore/KeyFileParser.h"

#include <openssl/pem.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <utility>

#include "platform/keystore/KeyStoreFiles.h"
#include "support/Logger.h"

namespace Platform {
namespace KeyFileParser {

using namespace KeyStoreOpenSsl;

namespace {

// Every certificate of a DER file: one or several encodings back to back.
Parse ParseDerCertificates(const Bytes& data, FileContents& contents) {
    const unsigned char* p = data.data();
    const unsigned char* end = data.data() + data.size();
    while (p < end) {
        X509Ptr certificate(d2i_X509(nullptr, &p, end - p));
        if (!certificate) return Parse::Malformed;
        contents.certificates.push_back(std::move(certificate));
    }
    return contents.certificates.empty() ? Parse::Malformed : Parse::Ok;
}

EvpPkeyPtr ParsePemKeyBlock(const std::string& name, const unsigned char* body, long length) {
    const unsigned char* p = body;
    if (name == "PRIVATE KEY") {
        Pkcs8Ptr info(d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, length));
        if (!info || p != body + length) return nullptr;
        return EvpPkeyPtr(EVP_PKCS82PKEY(info.get()));
    }
    const int type = name == "RSA PRIVATE KEY"   ? EVP_PKEY_RSA
                     : name == "DSA PRIVATE KEY" ? EVP_PKEY_DSA
                                                 : EVP_PKEY_EC;
    EvpPkeyPtr key(d2i_PrivateKey(type, nullptr, &p, length));
    if (!key || p != body + length) return nullptr;
    return key;
}

// One block of a PEM file: its name, header and decoded body, owned.
// One decoded PEM block. Its body may be a private key in the clear (PEM_read_bio decodes every
// block, keys included), so it is wiped whenever it is dropped.
struct PemBlock {
    OpenSslText name;
    OpenSslText header;
    OpenSslBytes body;
    long length = 0;

    PemBlock() = default;
    PemBlock(const PemBlock&) = delete;
    PemBlock& operator=(const PemBlock&) = delete;
    ~PemBlock() { WipeBody(); }

    void WipeBody() {
        if (body && length > 0) OPENSSL_cleanse(body.get(), static_cast<size_t>(length));
    }
};

// A memory BIO over `data`; null when it is too large for one.
BioPtr MemoryBio(const Bytes& data) {
    if (data.size() > static_cast<size_t>(INT_MAX)) return nullptr;
    return BioPtr(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
}

// The next block of `bio`; false at the end (OpenSSL's last error is then PEM's "no start
// line") or at a damaged block.
bool ReadPemBlock(BIO* bio, PemBlock& block) {
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* body = nullptr;
    long length = 0;
    if (PEM_read_bio(bio, &name, &header, &body, &length) != 1) return false;
    block.WipeBody();
    block.name.reset(name);
    block.header.reset(header);
    block.body.reset(body);
    block.length = length;
    return true;
}

Parse ParsePem(const Bytes& data, bool withKeys, FileContents& contents) {
    BioPtr bio = MemoryBio(data);
    if (!bio) return Parse::Malformed;
    PemBlock block;
    for (;;) {
        if (!ReadPemBlock(bio.get(), block)) {
            const unsigned long error = ERR_peek_last_error();
            const bool atEnd =
                ERR_GET_LIB(error) == ERR_LIB_PEM && ERR_GET_REASON(error) == PEM_R_NO_START_LINE;
            return atEnd ? Parse::Ok : Parse::Malformed;
        }
        const std::string blockName(block.name.get());
        const char* rawHeader = block.header.get();
        unsigned char* rawBody = block.body.get();
        long length = block.length;

        if (blockName == "CERTIFICATE" || blockName == "X509 CERTIFICATE" ||
            blockName == "TRUSTED CERTIFICATE") {
            const unsigned char* p = rawBody;
            X509Ptr certificate(blockName == "TRUSTED CERTIFICATE"
                                    ? d2i_X509_AUX(nullptr, &p, length)
                                    : d2i_X509(nullptr, &p, length));
            if (!certificate || p != rawBody + length) return Parse::Malformed;
            contents.certificates.push_back(std::move(certificate));
        } else if (!withKeys) {
            continue;
        } else if (blockName == "ENCRYPTED PRIVATE KEY") {
            contents.lockedKey = true;
        } else if (blockName == "PRIVATE KEY" || blockName == "RSA PRIVATE KEY" ||
                   blockName == "DSA PRIVATE KEY" || blockName == "EC PRIVATE KEY") {
            // The traditional form marks an encrypted key in its header (Proc-Type).
            if (rawHeader && strstr(rawHeader, "ENCRYPTED")) {
                contents.lockedKey = true;
                continue;
            }
            EvpPkeyPtr key = ParsePemKeyBlock(blockName, rawBody, length);
            OPENSSL_cleanse(rawBody, static_cast<size_t>(length));
            if (!key) return Parse::Malformed;
            contents.keys.push_back(std::move(key));
        }
    }
}

// The local key id attribute of a bag, or nothing.
Bytes LocalKeyId(const PKCS12_SAFEBAG* bag) {
    const ASN1_TYPE* id = PKCS12_SAFEBAG_get0_attr(bag, NID_localKeyID);
    if (!id || id->type != V_ASN1_OCTET_STRING || !id->value.octet_string) return {};
    const ASN1_OCTET_STRING* octets = id->value.octet_string;
    return Bytes(octets->data, octets->data + octets->length);
}

// What a PKCS#12 file shows without its password: the certificates kept in plain (not
// encrypted) bags, and whether and under which local key id a shrouded key is there.
Parse ParseLockedPkcs12(PKCS12* p12, FileContents& contents) {
    Pkcs7StackPtr safes(PKCS12_unpack_authsafes(p12));
    if (!safes) return Parse::Malformed;
    for (int i = 0; i < sk_PKCS7_num(safes.get()); ++i) {
        PKCS7* safe = sk_PKCS7_value(safes.get(), i);
        if (OBJ_obj2nid(safe->type) != NID_pkcs7_data) continue;  // encrypted: needs the password
        SafeBagStackPtr bags(PKCS12_unpack_p7data(safe));
        for (int j = 0; bags && j < sk_PKCS12_SAFEBAG_num(bags.get()); ++j) {
            const PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags.get(), j);
            switch (PKCS12_SAFEBAG_get_nid(bag)) {
                case NID_pkcs8ShroudedKeyBag:
                    contents.lockedKey = true;
                    contents.lockedKeyId = LocalKeyId(bag);
                    break;
                case NID_certBag:
                    if (PKCS12_SAFEBAG_get_bag_nid(bag) == NID_x509Certificate) {
                        X509Ptr certificate(PKCS12_SAFEBAG_get1_cert(bag));
                        if (!certificate) return Parse::Malformed;
                        contents.certificates.push_back(std::move(certificate));
                        contents.certificateKeyIds.push_back(LocalKeyId(bag));
                    }
                    break;
                default:
                    break;
            }
        }
    }
    return contents.certificates.empty() ? Parse::NeedsPassword : Parse::Ok;
}

Pkcs12Ptr DecodePkcs12(const Bytes& data) {
    if (data.size() > static_cast<size_t>(LONG_MAX)) return nullptr;
    const unsigned char* p = data.data();
    Pkcs12Ptr p12(d2i_PKCS12(nullptr, &p, static_cast<long>(data.size())));
    if (!p12 || p != data.data() + data.size()) return nullptr;
    return p12;
}

// A PKCS#12 file: opened without a password when it needs none (its certificate first, then
// the others, and its key); otherwise what shows without the password.
Parse ParsePkcs12(const Bytes& data, FileContents& contents) {
    Pkcs12Ptr p12 = DecodePkcs12(data);
    if (!p12) return Parse::Malformed;
    EVP_PKEY* rawKey = nullptr;
    X509* rawCertificate = nullptr;
    STACK_OF(X509)* rawOthers = nullptr;
    // PKCS12_parse checks the MAC with no and with the empty password itself; a file that
    // needs another one (or, without a MAC, a damaged one) ends up here.
    if (PKCS12_parse(p12.get(), "", &rawKey, &rawCertificate, &rawOthers) != 1) {
        return ParseLockedPkcs12(p12.get(), contents);
    }
    EvpPkeyPtr key(rawKey);
    X509Ptr certificate(rawCertificate);
    X509StackPtr others(rawOthers);
    if (certificate) contents.certificates.push_back(std::move(certificate));
    while (others && sk_X509_num(others.get()) > 0) {
        contents.certificates.push_back(X509Ptr(sk_X509_shift(others.get())));
    }
    if (key) contents.keys.push_back(std::move(key));
    return Parse::Ok;
}

// The first encrypted key block of a PEM file, decrypted with `password`.
Parse UnlockPemKey(const Bytes& data, const std::string& password, EvpPkeyPtr& key) {
    BioPtr bio = MemoryBio(data);
    if (!bio) return Parse::Malformed;
    PemBlock block;
    for (;;) {
        if (!ReadPemBlock(bio.get(), block)) return Parse::Malformed;
        const std::string blockName(block.name.get());
        char* rawHeader = block.header.get();
        unsigned char* rawBody = block.body.get();
        long length = block.length;
        if (blockName == "ENCRYPTED PRIVATE KEY") {
            const unsigned char* p = rawBody;
            std::unique_ptr<X509_SIG, FreeWith<X509_SIG, X509_SIG_free>> sealed(
                d2i_X509_SIG(nullptr, &p, length));
            if (!sealed) return Parse::Malformed;
            Pkcs8Ptr info(
                PKCS8_decrypt(sealed.get(), password.data(), static_cast<int>(password.size())));
            if (!info) return Parse::NeedsPassword;
            key.reset(EVP_PKCS82PKEY(info.get()));
            return key ? Parse::Ok : Parse::Malformed;
        }
        const bool keyBlock = blockName == "RSA PRIVATE KEY" || blockName == "DSA PRIVATE KEY" ||
                              blockName == "EC PRIVATE KEY";
        if (!keyBlock || !rawHeader || !strstr(rawHeader, "ENCRYPTED")) continue;
        EVP_CIPHER_INFO cipher;
        if (!PEM_get_EVP_CIPHER_INFO(rawHeader, &cipher)) return Parse::Malformed;
        // The default callback hands OpenSSL the text it is given as the password.
        if (!PEM_do_header(&cipher, rawBody, &length, nullptr,
                           const_cast<char*>(password.c_str()))) {
            OPENSSL_cleanse(rawBody, static_cast<size_t>(length));
            return Parse::NeedsPassword;
        }
        key = ParsePemKeyBlock(blockName, rawBody, length);
        OPENSSL_cleanse(rawBody, static_cast<size_t>(length));
        // A traditional key decrypted with a wrong password mostly fails its padding check
        // above; when it does not, the bytes do not decode as a key.
        return key ? Parse::Ok : Parse::NeedsPassword;
    }
}

// The key, certificate and further certificates of a PKCS#12 file opened with `password`.
struct OpenedPkcs12 {
    EvpPkeyPtr key;
    X509Ptr certificate;
    X509StackPtr others;
};

Parse OpenPkcs12(const Bytes& data, const std::string& password, OpenedPkcs12& opened) {
    Pkcs12Ptr p12 = DecodePkcs12(data);
    if (!p12) return Parse::Malformed;
    // PKCS12_parse checks the MAC with `password` first.
    EVP_PKEY* rawKey = nullptr;
    X509* rawCertificate = nullptr;
    STACK_OF(X509)* rawOthers = nullptr;
    if (PKCS12_parse(p12.get(), password.c_str(), &rawKey, &rawCertificate, &rawOthers) != 1)
        return Parse::NeedsPassword;
    opened.key.reset(rawKey);
    opened.certificate.reset(rawCertificate);
    opened.others.reset(rawOthers);
    return Parse::Ok;
}

Parse UnlockPkcs12Key(const Bytes& data, const std::string& password, EvpPkeyPtr& key) {
    OpenedPkcs12 opened;
    const Parse parsed = OpenPkcs12(data, password, opened);
    if (parsed != Parse::Ok) return parsed;
    key = std::move(opened.key);
    return key ? Parse::Ok : Parse::Malformed;
}

// Every certificate of the personal file `data` (PEM with any number of blocks, or a PKCS#12
// file) and every private key that opens without a password. Other PEM blocks are ignored; a
// block that does not decode makes the file malformed. Key bytes decoded on the way are wiped.
Parse ParsePersonalFile(const Bytes& data, FileContents& contents) {
    return LooksLikePem(data) ? ParsePem(data, true, contents) : ParsePkcs12(data, contents);
}

}  // namespace

Parse ParseCertificates(const Bytes& data, Content content, FileContents& contents) {
    if (LooksLikePem(data)) return ParsePem(data, false, contents);
    return content == Content::Personal ? ParsePkcs12(data, contents)
                                        : ParseDerCertificates(data, contents);
}

Parse ReadFile(const std::string& path, std::vector<Entry>& entries, const char* func) {
    KeyStoreFiles::WipedBytes file;
    const Bytes& data = file.bytes;
    mode_t mode = 0;
    if (!KeyStoreFiles::ReadWholeFile(path, file.bytes, func, &mode)) return Parse::Malformed;

    FileContents contents;
    const Parse parsed = ParsePersonalFile(data, contents);
    if (parsed == Parse::NeedsPassword) {
        QLOG(func, "Skipped %s: it cannot be opened without a password", path.c_str());
        return parsed;
    }
    if (parsed != Parse::Ok || contents.certificates.empty()) {
        QLOG(func, "Skipped %s: %s", path.c_str(),
             parsed != Parse::Ok ? "malformed" : "no certificate in it");
        return Parse::Malformed;
    }

    if (contents.lockedKey) {
        QLOG(func, "The private key in %s needs a password: it is asked for when the key is used",
             path.c_str());
    }
    if (!contents.keys.empty() && (mode & (S_IRWXG | S_IRWXO)) != 0) {
        QLOG(func, "Warning: %s holds a private key and is open to other users (mode %03o)",
             path.c_str(), static_cast<unsigned int>(mode & 0777));
    }

    std::vector<bool> keyUsed(contents.keys.size(), false);
    const size_t first = entries.size();
    bool lockedKeyPlaced = !contents.lockedKey;
    for (size_t c = 0; c < contents.certificates.size(); ++c) {
        const X509Ptr& certificate = contents.certificates[c];
        Entry entry;
        entry.der = ToDer(certificate.get());
        if (entry.der.empty()) continue;
        // A key belongs to the certificates that carry its public half, never just to the
        // file: a wrong key must not make a certificate look like the user's own.
        const EVP_PKEY* publicKey = X509_get0_pubkey(certificate.get());
        for (size_t i = 0; publicKey && i < contents.keys.size() && !entry.key; ++i) {
            if (EVP_PKEY_eq(publicKey, contents.keys[i].get()) == 1) {
                entry.key = ShareKey(contents.keys[i].get());
                keyUsed[i] = true;
            }
        }
        // A key that needs a password cannot show its public half until it is unlocked: the
        // local key id tells its certificate, if the file has one.
        if (!lockedKeyPlaced && !entry.key && !contents.lockedKeyId.empty() &&
            c < contents.certificateKeyIds.size() &&
            contents.certificateKeyIds[c] == contents.lockedKeyId) {
            lockedKeyPlaced = entry.locked = true;
        }
        entries.push_back(std::move(entry));
    }
    for (size_t e = first; !lockedKeyPlaced && e < entries.size(); ++e) {
        if (!entries[e].key) lockedKeyPlaced = entries[e].locked = true;
    }
    if (std::find(keyUsed.begin(), keyUsed.end(), false) != keyUsed.end()) {
        QLOG(func, "A private key in %s matches no certificate in that file; left out",
             path.c_str());
    }
    return Parse::Ok;
}

Parse UnlockKey(const Bytes& data, const std::string& password, EvpPkeyPtr& key) {
    key.reset();
    return LooksLikePem(data) ? UnlockPemKey(data, password, key)
                              : UnlockPkcs12Key(data, password, key);
}

Parse OpenSealed(const Bytes& data, const std::string& password, Bytes& certificate) {
    certificate.clear();
    OpenedPkcs12 opened;
    const Parse parsed = OpenPkcs12(data, password, opened);
    if (parsed != Parse::Ok) return parsed;
    // PKCS12_parse hands out the certificate of the key only: without both, no identity.
    if (!opened.key || !opened.certificate) return Parse::Malformed;
    certificate = ToDer(opened.certificate.get());
    return certificate.empty() ? Parse::Malformed : Parse::Ok;
}

}  // namespace KeyFileParser
}  // namespace Platform
