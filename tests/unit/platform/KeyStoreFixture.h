#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/keystore/FileKeyStore.h"
#include "support/OpenSslHandles.h"

namespace Platform {

inline void PrintTo(TrustResult result, std::ostream* out) {
    *out << "TrustResult " << static_cast<uint32_t>(result);
}

}  // namespace Platform

namespace qtest {

namespace fs = std::filesystem;
using Platform::Bytes;

// The test certificate authority made by scripts/pki; the build passes its folder in
// QUORVEX_TEST_PKI.
inline fs::path PkiDir() {
    const char* dir = std::getenv("QUORVEX_TEST_PKI");
    return dir && *dir ? fs::path(dir) : fs::path();
}

inline Bytes ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const fs::path& path, const Bytes& data) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
}

inline Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The digest of `data` (bytes or text) by OpenSSL alone, to check ours against.
template <typename Data>
Bytes Digest(const EVP_MD* md, const Data& data) {
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), value, &length, md, nullptr);
    return Bytes(value, value + length);
}

// A file of the authority, e.g. Pki("signer.der").
inline Bytes Pki(const std::string& name) { return ReadBytes(PkiDir() / name); }

using OpenSsl::X509Ptr;

inline X509Ptr ParseDer(const Bytes& der) {
    const unsigned char* p = der.data();
    return X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
}

// A fresh folder removed with everything in it at the end of the test.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "quorvex-ks-XXXXXX").string();
        if (mkdtemp(&pattern[0])) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// A key store assembled in a temporary folder from files of the authority. System roots are
// off unless a test names a bundle.
class KeyStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(PkiDir().empty()) << "QUORVEX_TEST_PKI is not set: run through ctest";
        ASSERT_TRUE(fs::exists(PkiDir() / ".done")) << "no test authority in " << PkiDir();
        ASSERT_FALSE(folder_.path().empty());
    }

    fs::path Dir() const { return folder_.path() / "keystore"; }

    // Copies the authority's file `name` into `subfolder` (personal, other, root, crls),
    // under `as` when given.
    void Put(const std::string& subfolder, const std::string& name, const std::string& as = "") {
        fs::create_directories(Dir() / subfolder);
        fs::copy_file(PkiDir() / name, Dir() / subfolder / (as.empty() ? name : as),
                      fs::copy_options::overwrite_existing);
    }

    void Write(const std::string& subfolder, const std::string& name, const Bytes& data) {
        WriteBytes(Dir() / subfolder / name, data);
    }

    Platform::FileKeyStore Store(const std::string& systemRoots = "") const {
        return Platform::FileKeyStore(Dir().string(), systemRoots);
    }

    std::vector<Bytes> List(const Platform::KeyStore& store, Platform::StoreKind kind) const {
        std::vector<Bytes> certificates;
        EXPECT_EQ(store.ListCertificates(kind, certificates), Platform::kStatusSuccess);
        return certificates;
    }

    TempFolder folder_;
};

}  // namespace qtest
