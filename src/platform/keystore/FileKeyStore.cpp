/*
 * Combines an ordered list of key sources, with the folder's own always first, into one store;
 * listing, key lookup and trust walk the sources in that order, each under its own mutex. A
 * private key is fetched per operation through LoadPrivateKey and handed to KeyOperations, which
 * signs or decrypts with it. Trust evaluation builds its inputs in two tiers: the folder source
 * first, then the remaining sources plus the system bundle, stopping at the first tier whose chain
 * ends in Proceed. CRLs come from the crls subfolder through CrlCache. A process-wide default
 * prompt, guarded by a mutex, seeds each new store's own prompt.
 */
#include "platform/keystore/FileKeyStore.h"

#include <openssl/ssl.h>

#include <cstdlib>
#include <ctime>
#include <set>
#include <utility>

#include "platform/keystore/FolderKeySource.h"
#include "platform/keystore/KeyOperations.h"
#include "platform/keystore/KeyStoreFiles.h"
#include "platform/keystore/OpenSslSupport.h"
#include "platform/keystore/SystemRoots.h"
#include "platform/keystore/TrustEvaluator.h"
#include "support/Logger.h"

namespace Platform {

using namespace KeyStoreOpenSsl;

namespace {

// The folder's own source, which the constructor adds first.
constexpr size_t kOwnSources = 1;

// Nobody to ask: every locked key stays locked.
class CancellingPrompt : public KeySecretPrompt {
public:
    bool Ask(const KeyLocation&, const std::string&, int, SecretText& secret) override {
        secret.Clear();
        return false;
    }
    void Forget(const KeyLocation&, const std::string&) override {}
};

// Certificates that fail to parse are dropped without notice, so the result can be shorter than
// the input and its indices need not line up with it.
std::vector<X509Ptr> ParseAll(const std::vector<Bytes>& certificates) {
    std::vector<X509Ptr> parsed;
    for (const Bytes& der : certificates) {
        X509Ptr certificate = ParseCertificate(der);
        if (certificate) parsed.push_back(std::move(certificate));
    }
    return parsed;
}

// Function-local statics are built on first use, so the default prompt and its lock exist before
// any store reads them.
std::mutex& DefaultPromptLock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<KeySecretPrompt>& DefaultPrompt() {
    static std::shared_ptr<KeySecretPrompt> prompt;
    return prompt;
}

// The pointer is copied into each store at construction, so a default set later does not reach
// stores already built. With no default set, each store gets its own CancellingPrompt.
std::shared_ptr<KeySecretPrompt> CurrentDefaultPrompt() {
    std::lock_guard<std::mutex> lock(DefaultPromptLock());
    if (DefaultPrompt()) return DefaultPrompt();
    return std::make_shared<CancellingPrompt>();
}

}  // namespace

FileKeyStore::FileKeyStore(std::string directory)
    : FileKeyStore(std::move(directory), SystemRoots::ConfiguredFile()) {}

FileKeyStore::FileKeyStore(std::string directory, std::string systemRootsFile)
    : directory_(std::move(directory)),
      systemRootsFile_(std::move(systemRootsFile)),
      prompt_(CurrentDefaultPrompt()),
      crls_(directory_.empty() ? std::string() : directory_ + "/crls") {
    // Added first so the folder source sits at index 0, which kOwnSources and EvaluateTrust's
    // first tier rely on.
    AddSource(std::make_unique<FolderKeySource>(directory_));
}

FileKeyStore::~FileKeyStore() = default;

std::string FileKeyStore::DefaultDirectory() {
    const char* configured = getenv("QUORVEX_KEYSTORE");
    // An environment variable that is set but empty counts as unset.
    if (configured && *configured) return configured;
    const std::string home = KeyStoreFiles::HomeDirectory();
    // An empty result also leaves crls_ empty, so that store's CRL cache holds and keeps nothing.
    return home.empty() ? std::string() : home + "/.quorvex/keystore";
}

void FileKeyStore::AddSource(std::unique_ptr<KeySource> source) {
    // std::mutex cannot move, so each source's lock lives on the heap and keeps its address as
    // sources_ grows. A null source is ignored.
    if (source) sources_.push_back({std::move(source), std::make_unique<std::mutex>()});
}

void FileKeyStore::SetSecretPrompt(std::shared_ptr<KeySecretPrompt> prompt) {
    // Null installs a fresh CancellingPrompt, so prompt_ is never null for the *prompt_
    // dereferences elsewhere.
    prompt_ = prompt ? std::move(prompt) : std::make_shared<CancellingPrompt>();
}

void FileKeyStore::SetDefaultSecretPrompt(std::shared_ptr<KeySecretPrompt> prompt) {
    std::lock_guard<std::mutex> lock(DefaultPromptLock());
    DefaultPrompt() = std::move(prompt);
}

std::vector<KeyIdentity> FileKeyStore::Identities() const {
    std::vector<KeyIdentity> identities;
    for (const Source& entry : sources_) {
        std::lock_guard<std::mutex> lock(*entry.lock);
        // Sources append to one list in order; identities repeated across sources stay in it, and
        // callers that need one per certificate drop the later copies.
        entry.source->ListIdentities(identities, *prompt_);
    }
    return identities;
}

void FileKeyStore::ReadTrust(size_t first, size_t last, SourceTrust* trust,
                             std::vector<Bytes>* certificates) const {
    // The range is clipped to sources_.size(), so `last` may exceed it, and first >= last reads
    // nothing.
    for (size_t i = first; i < last && i < sources_.size(); ++i) {
        std::lock_guard<std::mutex> lock(*sources_[i].lock);
        if (trust) sources_[i].source->ListTrust(*trust);
        if (certificates) sources_[i].source->ListCertificates(*certificates);
    }
}

KeyStoreStatus FileKeyStore::ListCertificates(StoreKind kind,
                                              std::vector<Bytes>& certificates) const {
    certificates.clear();
    std::set<Bytes> seen;
    switch (kind) {
        case StoreKind::Personal:
            for (KeyIdentity& identity : Identities()) {
                // Identities sharing a certificate list it once, taken from the first source that
                // has it.
                if (seen.insert(identity.certificate).second)
                    certificates.push_back(std::move(identity.certificate));
            }
            break;
        case StoreKind::Other:
        case StoreKind::Root: {
            SourceTrust trust;
            std::vector<Bytes> found;
            // Other needs no trust (reading it costs every token a search).
            const bool root = kind == StoreKind::Root;
            // Root reads only the sources' trust lists, Other only their certificates.
            ReadTrust(0, sources_.size(), root ? &trust : nullptr, root ? nullptr : &found);
            if (kind == StoreKind::Root) {
                found = std::move(trust.anchors);
                // System roots follow the sources' anchors; a file that cannot be read adds
                // nothing.
                if (const auto system = SystemRoots::Read(systemRootsFile_))
                    found.insert(found.end(), system->certificates.begin(),
                                 system->certificates.end());
                // Whatever source holds it, a certificate the user distrusts is no anchor.
                const std::set<IssuerSerial> distrusted(trust.distrusted.begin(),
                                                        trust.distrusted.end());
                // Distrusted anchors are put into `seen` ahead of time, so the loop below treats
                // them as already listed and skips every copy with that issuer and serial. An
                // anchor that fails to parse cannot be matched and stays listed.
                for (const Bytes& der : found) {
                    X509Ptr anchor = ParseCertificate(der);
                    if (anchor && distrusted.count(IssuerSerialOf(anchor.get()))) seen.insert(der);
                }
            }
            for (Bytes& der : found) {
                if (seen.insert(der).second) certificates.push_back(std::move(der));
            }
            break;
        }
    }
    // Always succeeds; a source that lists nothing only shortens the result.
    return kStatusSuccess;
}

bool FileKeyStore::HasPrivateKey(const Bytes& certificate) const {
    KeyLocation ignored;
    return FindKeyLocation(certificate, ignored);
}

bool FileKeyStore::FindKeyLocation(const Bytes& certificate, KeyLocation& location) const {
    // An empty certificate never matches, even an identity whose certificate is empty.
    if (certificate.empty()) return false;
    for (KeyIdentity& identity : Identities()) {
        if (identity.certificate == certificate) {
            location = std::move(identity.location);
            return true;
        }
    }
    return false;
}

KeyStoreStatus FileKeyStore::LoadPrivateKey(const Bytes& certificate, EvpPkeyPtr& key,
                                            const char* func) const {
    key.reset();
    // Sources are asked in order; any answer other than kStatusItemNotFound, a failure included,
    // ends the search, so later sources are not asked.
    for (const Source& entry : sources_) {
        std::lock_guard<std::mutex> lock(*entry.lock);
        const KeyStoreStatus status = entry.source->LoadPrivateKey(certificate, *prompt_, key);
        if (status != kStatusItemNotFound) return status;
    }
    QLOG(func, "No private key for the certificate");
    return kStatusItemNotFound;
}

KeyStoreStatus FileKeyStore::SignDigest(const Bytes& certificate, DigestType type,
                                        const Bytes& digest, Bytes& signature) const {
    signature.clear();
    // The request is checked before any key is loaded, so a malformed digest reaches no source and
    // asks for no secret.
    KeyStoreStatus status = KeyOperations::CheckDigest(type, digest);
    if (status != kStatusSuccess) return status;
    EvpPkeyPtr key;
    status = LoadPrivateKey(certificate, key, "SignDigest");
    if (status != kStatusSuccess) return status;
    return KeyOperations::SignDigest(key.get(), type, digest, signature);
}

KeyStoreStatus FileKeyStore::Decrypt(const Bytes& certificate, const Bytes& cipher,
                                     unsigned int padding, Bytes& plain) const {
    plain.clear();
    // The same order as SignDigest: the ciphertext and padding are checked before any source is
    // asked.
    KeyStoreStatus status = KeyOperations::CheckDecryptRequest(cipher, padding);
    if (status != kStatusSuccess) return status;
    EvpPkeyPtr key;
    status = LoadPrivateKey(certificate, key, "Decrypt");
    if (status != kStatusSuccess) return status;
    return KeyOperations::Decrypt(key.get(), cipher, padding, plain);
}

KeyStoreStatus FileKeyStore::VerifyDigest(const Bytes& certificate, DigestType type,
                                          const Bytes& digest, const Bytes& signature) const {
    return KeyOperations::VerifyDigest(certificate, type, digest, signature);
}

std::unique_ptr<Digest> FileKeyStore::CreateDigest(DigestType type) const {
    return KeyOperations::CreateDigest(type);
}

KeyStoreStatus FileKeyStore::PrepareTlsContext(void* sslContext,
                                               const Bytes& clientCertificate) const {
    OpenSsl::ErrorScope errors;
    SSL_CTX* context = static_cast<SSL_CTX*>(sslContext);
    if (!context) return kStatusInvalidInput;
    // The new store replaces whatever store the context had; SSL_CTX_set_cert_store takes
    // ownership of it, hence the release.
    X509StorePtr trust(X509_STORE_new());
    if (!trust) return kStatusCryptoFailure;
    // Anchors must be self-signed for the verifier; Other certificates only help build chains.
    for (StoreKind kind : {StoreKind::Root, StoreKind::Other}) {
        std::vector<Bytes> certificates;
        ListCertificates(kind, certificates);
        for (const X509Ptr& certificate : ParseAll(certificates))
            X509_STORE_add_cert(trust.get(), certificate.get());
    }
    SSL_CTX_set_cert_store(context, trust.release());
    // With no callback, peer verification rests on this store alone.
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    // Without a client certificate the context only verifies the peer.
    if (clientCertificate.empty()) return kStatusSuccess;

    X509Ptr certificate = ParseCertificate(clientCertificate);
    if (!certificate) return kStatusInvalidInput;
    EvpPkeyPtr key;
    const KeyStoreStatus status = LoadPrivateKey(clientCertificate, key, "PrepareTlsContext");
    if (status != kStatusSuccess) return status;
    // SSL_CTX_check_private_key rejects a key that does not match the certificate; on any failure
    // here the trust store set above stays installed.
    if (SSL_CTX_use_certificate(context, certificate.get()) != 1 ||
        SSL_CTX_use_PrivateKey(context, key.get()) != 1 || SSL_CTX_check_private_key(context) != 1)
        return kStatusCryptoFailure;
    return kStatusSuccess;
}

KeyStoreStatus FileKeyStore::EvaluateTrust(const Bytes& certificate,
                                           TrustEvaluation& evaluation) const {
    OpenSsl::ErrorScope errors;
    evaluation = TrustEvaluation();
    X509Ptr target = ParseCertificate(certificate);
    if (!target) {
        QLOG("EvaluateTrust", "Refused: not a DER certificate");
        return kStatusInvalidInput;
    }
    const time_t now = time(nullptr);
    // Taken once, so CRL selection and chain evaluation judge the same instant.
    Asn1TimePtr nowTime(ASN1_TIME_set(nullptr, now));
    if (!nowTime) return kStatusCryptoFailure;
    // Only current CRLs take part: a stale one says nothing about today.
    const std::vector<X509CrlPtr> crls = crls_.Current(nowTime.get());
    TrustInputs inputs;
    // inputs.crls holds raw pointers into `crls`, which outlives every EvaluateChain call below.
    for (const X509CrlPtr& crl : crls) inputs.crls.push_back(crl.get());

    // Tier by tier, until a chain ends trusted: the folder's own source, then the further
    // sources (loading their PKCS#11 modules and NSS databases only now) with the large
    // system bundle.
    std::vector<X509Ptr> held;
    // `held` owns every parsed certificate whose raw pointer enters `inputs`, so those pointers
    // stay valid across both tiers.
    const auto hold = [&held](const std::vector<Bytes>& certificates, std::vector<X509*>& into) {
        for (X509Ptr& certificate : ParseAll(certificates)) {
            into.push_back(certificate.get());
            held.push_back(std::move(certificate));
        }
    };
    // Kept outside the loop so the system bundle's parsed anchors, whose pointers enter
    // inputs.anchors, live until evaluation ends.
    std::shared_ptr<const CachedKeyFile> system;
    KeyStoreStatus status = kStatusSuccess;
    // The first pass reads source 0 only; the second reads the rest and adds the system bundle.
    // Inputs accumulate, so the second evaluation sees both tiers together.
    for (const bool own : {true, false}) {
        SourceTrust trust;
        std::vector<Bytes> certificates;
        ReadTrust(own ? 0 : kOwnSources, own ? kOwnSources : sources_.size(), &trust,
                  &certificates);
        if (!own && (system = SystemRoots::Read(systemRootsFile_))) {
            for (const X509Ptr& anchor : system->parsed) inputs.anchors.push_back(anchor.get());
        }
        const size_t before = held.size();
        hold(trust.anchors, inputs.anchors);
        hold(certificates, inputs.intermediates);
        inputs.distrusted.insert(inputs.distrusted.end(), trust.distrusted.begin(),
                                 trust.distrusted.end());
        // When the second tier adds nothing, the first tier's result stands. Example: with one
        // source and no system file, held does not grow, distrust is empty and system is null, so
        // the loop ends without evaluating again.
        if (!own && held.size() == before && trust.distrusted.empty() &&
            (!system || system->parsed.empty())) {
            break;
        }
        status = EvaluateChain(target.get(), inputs, now, evaluation);
        // A failed status or Proceed ends the search; otherwise the second pass overwrites the
        // first pass's evaluation.
        if (status != kStatusSuccess || evaluation.result == TrustResult::Proceed) break;
    }
    return status;
}

KeyStoreStatus FileKeyStore::FindCachedCrl(const Bytes& issuerName, const std::string& time,
                                           Bytes& crl) const {
    return crls_.Find(issuerName, time, crl);
}

KeyStoreStatus FileKeyStore::CacheCrl(const Bytes& crl, const Bytes& signer) {
    return crls_.Add(crl, signer);
}

std::string FileKeyStore::StatusText(KeyStoreStatus status) const {
    return KeyStoreStatusText(status);
}

}  // namespace Platform
