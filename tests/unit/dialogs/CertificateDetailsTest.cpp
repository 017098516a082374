// The certificate details behind "Show certificate": names, validity, serial, fingerprints,
// key usage and the chain status, for a certificate whose chain is and is not trusted.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <memory>
#include <string>

#include "crypto/CertFixture.h"
#include "dialogs/DialogSupport.h"
#include "support/MsgLoader.h"

namespace {

namespace M = DialogMessages;
using Platform::UI::CertificateDetailsView;
using Platform::UI::StatusIcon;

// Renders the digest as uppercase two-digit hex bytes joined by ':', with no colon before the
// first byte. For example, bytes {0x0A, 0xFF} give "0A:FF". The 4-byte buffer holds the colon, two
// digits and the terminator.
std::string Fingerprint(const qtest::Bytes& der, const EVP_MD* digest) {
    const qtest::Bytes value = qtest::Digest(digest, der);
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        char pair[4];
        snprintf(pair, sizeof pair, "%s%02X", i ? ":" : "", value[i]);
        out += pair;
    }
    return out;
}

// Returns the value of the first field whose label matches. A missing label yields a marker text
// instead of failing, so an EXPECT_EQ reports the missing label rather than aborting the test.
std::string Field(const CertificateDetailsView& view, int label) {
    for (const auto& field : view.fields)
        if (field.label == label) return field.value;
    return "(no field " + std::to_string(label) + ")";
}

class CertificateDetailsTest : public qtest::CertTest {};

// Root and intermediate are both in the store, so the signer's chain can be built up to an anchor
// and is reported as Ok with kChainValid.
TEST_F(CertificateDetailsTest, ShowsTheSignersDataAndATrustedChain) {
    Put("root", "root.crt");
    Put("other", "intermediate.crt");
    auto signer = FromDer("signer");
    const CertificateDetailsView view = DialogSupport::MakeCertificateDetails(*signer);

    EXPECT_EQ(view.title, M::kDetailsTitle);
    EXPECT_EQ(Field(view, M::kDetailsSubject), signer->SubjectDN());
    EXPECT_NE(Field(view, M::kDetailsSubject).find("Quorvex Signer"), std::string::npos);
    EXPECT_NE(Field(view, M::kDetailsIssuer).find("Quorvex Test Intermediate"), std::string::npos);
    // Validity times are shown as day.month.year hours:minutes:seconds and labelled UTC.
    EXPECT_EQ(Field(view, M::kDetailsValidFrom), "01.01.2024 00:00:00 UTC");
    EXPECT_EQ(Field(view, M::kDetailsValidUntil), "01.01.2044 00:00:00 UTC");
    // The serial is shown in decimal: 0x2000 is 8192.
    EXPECT_EQ(Field(view, M::kColumnSerial), "8192");
    const qtest::Bytes der = qtest::Pki("signer.der");
    // The expected fingerprints are computed independently over the signer's DER file bytes, so
    // the view must hash that same encoding with SHA-1 and SHA-256.
    EXPECT_EQ(Field(view, M::kDetailsSha1), Fingerprint(der, EVP_sha1()));
    EXPECT_EQ(Field(view, M::kDetailsSha256), Fingerprint(der, EVP_sha256()));
    MsgLoaderBase* texts = MsgLoaderFile::Instance();
    // Key usage names come from the message loader and are joined with ", ": digitalSignature
    // first, then nonRepudiation.
    EXPECT_EQ(Field(view, M::kDetailsKeyUsage), texts->Message(M::kUsageDigitalSignature) + ", " +
                                                    texts->Message(M::kUsageNonRepudiation));
    EXPECT_EQ(view.chainLabel, M::kDetailsChain);
    EXPECT_EQ(view.chain.icon, StatusIcon::Ok);
    EXPECT_EQ(view.chain.message, M::kChainValid);
    // Validated as a copy: the chooser's certificate is as it was.
    EXPECT_EQ(signer->Status(), "XXXX");
}

// Only the intermediate is stored, so the chain ends without its root and the view shows
// StatusIcon::Bad with kChainInvalid.
TEST_F(CertificateDetailsTest, AChainWithoutItsAnchorIsShownAsFailed) {
    Put("other", "intermediate.crt");
    auto signer = FromDer("signer");
    const CertificateDetailsView view = DialogSupport::MakeCertificateDetails(*signer);
    EXPECT_EQ(view.chain.icon, StatusIcon::Bad);
    EXPECT_EQ(view.chain.message, M::kChainInvalid);
}

// Validate runs while the root is still present. The root folder is then deleted, so kChainValid
// can only come from the certificate's stored status, not from validating again.
TEST_F(CertificateDetailsTest, AnAlreadyValidatedCertificateKeepsItsOwnStatus) {
    Put("root", "root.crt");
    Put("other", "intermediate.crt");
    auto signer = FromDer("signer");
    signer->Validate(false);
    // The anchor is gone now: a new validation would fail, the shown status must not.
    std::filesystem::remove_all(Dir() / "root");
    const CertificateDetailsView view = DialogSupport::MakeCertificateDetails(*signer);
    EXPECT_EQ(view.chain.message, M::kChainValid);
}

}  // namespace
