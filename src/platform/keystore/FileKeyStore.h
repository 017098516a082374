#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/keystore/CrlCache.h"
#include "platform/keystore/KeySource.h"
#include "platform/keystore/KeyStore.h"

namespace Platform {

// The user's key store, at home in a folder: the folder's own identities, certificates and
// anchors (FolderKeySource), further sources added after it (PKCS#11 tokens, NSS databases),
// the system bundle of trust anchors, and the CRL cache in crls/ (CrlCache). OpenSSL does
// every key operation with the key a source hands out, and evaluates trust (EvaluateChain).
//
// Personal lists the identities of every source, Other the certificates of every source,
// Root the anchors of every source and then the system bundle (SystemRoots), without those a
// source distrusts; sources in the order they were added, each certificate once (the first
// time it is met). A key operation asks the sources in that order for the certificate's
// private key; the key is read only then and dropped when the operation ends. Trust is
// evaluated with the folder's own anchors and certificates first; the further sources (their
// anchors, certificates and distrust) and the system bundle are added only when these do not
// lead to a trusted end, so that a chain the folder decides loads no PKCS#11 module and no NSS
// database.
//
// Every method may run concurrently on one object: each source is called under its own lock,
// the CRL cache writes through a temporary file and a rename.
class FileKeyStore : public KeyStore {
public:
    // The store in `directory` with the system bundle of SystemRoots::ConfiguredFile() (read
    // now, not per call).
    explicit FileKeyStore(std::string directory);
    // The store in `directory` with the anchors of `systemRootsFile` after the sources'; an
    // empty name means no system roots.
    FileKeyStore(std::string directory, std::string systemRootsFile);
    ~FileKeyStore() override;

    // $QUORVEX_KEYSTORE when set and not empty, else HOME/.quorvex/keystore; empty when no home
    // directory is known (the store is then empty and caches nothing).
    static std::string DefaultDirectory();

    const std::string& Directory() const { return directory_; }

    // Adds `source` after those already there. Call before the store is used by several
    // threads.
    void AddSource(std::unique_ptr<KeySource> source);

    // Locked keys are unlocked through `prompt` (null: every prompt cancels). Call before the
    // store is used by several threads.
    void SetSecretPrompt(std::shared_ptr<KeySecretPrompt> prompt);

    // The prompt every store made afterwards starts with (the dialog layer installs its own
    // when the module starts; null, the default, cancels every prompt). Thread-safe.
    static void SetDefaultSecretPrompt(std::shared_ptr<KeySecretPrompt> prompt);

    KeyStoreStatus ListCertificates(StoreKind kind,
                                    std::vector<Bytes>& certificates) const override;
    bool HasPrivateKey(const Bytes& certificate) const override;
    bool FindKeyLocation(const Bytes& certificate, KeyLocation& location) const override;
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
    struct Source {
        std::unique_ptr<KeySource> source;
        std::unique_ptr<std::mutex> lock;
    };

    std::vector<KeyIdentity> Identities() const;
    // Appends, of the sources from `first` to before `last`, their trust when `trust` is given
    // and their certificates when `certificates` is given.
    void ReadTrust(size_t first, size_t last, SourceTrust* trust,
                   std::vector<Bytes>* certificates) const;
    // The private key of `certificate` from the first source that has it; logs under `func`
    // when there is none.
    KeyStoreStatus LoadPrivateKey(const Bytes& certificate, EvpPkeyPtr& key,
                                  const char* func) const;

    std::string directory_;
    std::string systemRootsFile_;
    std::vector<Source> sources_;
    std::shared_ptr<KeySecretPrompt> prompt_;
    CrlCache crls_;
};

}  // namespace Platform
