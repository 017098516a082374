#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/keystore/KeyStore.h"

namespace Platform {

// The key store kept in a folder, with OpenSSL for every key operation and for trust:
//   personal/  identities: PEM files holding certificates and their private keys, or
//              PKCS#12 files without a password. Files that need a password are skipped
//              (with a log line) until a password prompt exists.
//   other/     further certificates, PEM or DER, one or several per file.
//   root/      trust anchors, PEM or DER.
//   crls/      the CRL cache, written by CacheCrl.
// Personal lists the certificates of personal/ that have their private key in the same file.
// Other lists every certificate of personal/ (chain certificates of a PKCS#12 included),
// then those of other/. Root lists root/, then the system bundle. In each folder files are
// read in byte order of their names (names starting with '.' are ignored), certificates in
// their order inside a file; a certificate listed already is not listed again.
// A missing folder is empty; an unreadable or malformed file is skipped with a log line.
//
// Every call reads the folder anew, so changes are seen at once and no key stays in memory
// between calls. No mutable state: every method may run concurrently on one object; CacheCrl
// writes through a temporary file and a rename, so readers never see half a CRL.
class FileKeyStore : public KeyStore {
public:
    // The system bundle of trust anchors read after root/.
    static const char kSystemRootsFile[];

    // The store in `directory` with the system roots unless $QUORVEX_SYSTEM_ROOTS is "0"
    // (read now, not per call).
    explicit FileKeyStore(std::string directory);
    // The store in `directory` with the anchors of `systemRootsFile` after root/; an empty
    // name means no system roots.
    FileKeyStore(std::string directory, std::string systemRootsFile);
    ~FileKeyStore() override;

    // $QUORVEX_KEYSTORE when set and not empty, else HOME/.quorvex/keystore; empty when no home
    // directory is known (the store is then empty and caches nothing).
    static std::string DefaultDirectory();

    const std::string& Directory() const { return directory_; }

    KeyStoreStatus ListCertificates(StoreKind kind,
                                    std::vector<Bytes>& certificates) const override;
    bool HasPrivateKey(const Bytes& certificate) const override;
    KeyStoreStatus SignDigest(const Bytes& certificate, DigestType type, const Bytes& digest,
                              Bytes& signature) const override;
    KeyStoreStatus Decrypt(const Bytes& certificate, const Bytes& cipher, unsigned int padding,
                           Bytes& plain) const override;
    KeyStoreStatus VerifyDigest(const Bytes& certificate, DigestType type, const Bytes& digest,
                                const Bytes& signature) const override;
    std::unique_ptr<Digest> CreateDigest(DigestType type) const override;
    KeyStoreStatus EvaluateTrust(const Bytes& certificate,
                                 TrustEvaluation& evaluation) const override;
    KeyStoreStatus FindCachedCrl(const Bytes& issuerName, const std::string& time,
                                 Bytes& crl) const override;
    KeyStoreStatus CacheCrl(const Bytes& crl, const Bytes& signer) override;
    KeyStoreStatus PrepareTlsContext(void* sslContext,
                                     const Bytes& clientCertificate) const override;
    std::string StatusText(KeyStoreStatus status) const override;

private:
    std::string Folder(const char* name) const;

    std::string directory_;
    std::string systemRootsFile_;
};

}  // namespace Platform
