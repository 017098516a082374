// The status windows: the rows each check's outcome gives, the signature items of a
// verification with their names, certificates and timestamp details.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/DialogTest.h"
#include "dialogs/StatusDlg.h"
#include "dialogs/StatusSigDlg.h"

namespace {

using Platform::UI::StatusIcon;
using Platform::UI::StatusRow;

// The signer's certificate with the checks' outcomes the test sets.
class CheckedCertificate : public Crypto::CertificateMac {
public:
    // Passes the DER bytes and the key store to the real certificate and keeps the three outcomes
    // and the status text for the overrides.
    CheckedCertificate(const qtest::Bytes& der, std::shared_ptr<Platform::KeyStore> store, int time,
                       int chain, int crl, std::string status)
        : CertificateMac(der.data(), der.size(), std::move(store)),
          time_(time),
          chain_(chain),
          crl_(crl),
          status_(std::move(status)) {}

    // Each override turns the stored int into a CryptoStatus as it is, so out-of-range values such
    // as 5 or -1 also reach the dialog.
    Crypto::CryptoStatus TimeValidity() override { return Crypto::CryptoStatus(time_); }
    Crypto::CryptoStatus ChainValidity() override { return Crypto::CryptoStatus(chain_); }
    Crypto::CryptoStatus CRLValidity() override { return Crypto::CryptoStatus(crl_); }
    // The text the verification window reads its certificate rows from.
    std::string Status() override { return status_; }

private:
    int time_;
    int chain_;
    int crl_;
    std::string status_;
};

// Only these three StatusRow fields are compared, so other StatusRow members do not affect the
// checks.
struct Row {
    std::string check;
    StatusIcon icon;
    int message;
};

// Keeps the order of the rows, which is part of what is checked.
std::vector<Row> Rows(const std::vector<StatusRow>& rows) {
    std::vector<Row> out;
    for (const auto& r : rows) out.push_back({r.check, r.icon, r.message});
    return out;
}

// Lets EXPECT_EQ compare vectors of Row.
bool operator==(const Row& a, const Row& b) {
    return a.check == b.check && a.icon == b.icon && a.message == b.message;
}

// gtest uses this to print a Row in failure messages; the icon is printed as its number.
void PrintTo(const Row& r, std::ostream* out) {
    *out << "{" << r.check << ", icon " << static_cast<int>(r.icon) << ", " << r.message << "}";
}

const StatusIcon kOk = StatusIcon::Ok;
const StatusIcon kBad = StatusIcon::Bad;
const StatusIcon kUnknown = StatusIcon::Unknown;
const StatusIcon kNone = StatusIcon::None;

class StatusDialogsTest : public qtest::CertTest {
protected:
    // Always signer.der with the fixture's shared store. The default status text "XXXX" applies
    // where the text does not matter.
    std::unique_ptr<CheckedCertificate> Certificate(int time, int chain, int crl,
                                                    const std::string& status = "XXXX") {
        return std::make_unique<CheckedCertificate>(qtest::Pki("signer.der"), Shared(), time, chain,
                                                    crl, status);
    }
};

// ---- The certificate status window ------------------------------------------------------

TEST_F(StatusDialogsTest, CertificateStatusRowsByOutcome) {
    // Traced: outcomes 0, 1 and 2 give Ok, Bad and Unknown, and each check has three consecutive
    // messages (time 128–130, chain 131–133, revocation 134–136), so message = base + outcome,
    // e.g. chain 1 gives 131 + 1 = 132. Values outside 0–2 (5, -1) give icon None and message 0.
    const struct {
        const char* name;
        int time, chain, crl;
        std::vector<Row> rows;
    } cases[] = {
        {"all passed",
         0,
         0,
         0,
         {{"time", kOk, 128}, {"chain", kOk, 131}, {"revocation", kOk, 134}}},
        {"all failed",
         1,
         1,
         1,
         {{"time", kBad, 129}, {"chain", kBad, 132}, {"revocation", kBad, 135}}},
        {"all unknown",
         2,
         2,
         2,
         {{"time", kUnknown, 130}, {"chain", kUnknown, 133}, {"revocation", kUnknown, 136}}},
        {"mixed",
         0,
         1,
         2,
         {{"time", kOk, 128}, {"chain", kBad, 132}, {"revocation", kUnknown, 136}}},
        {"a value beyond the three leaves its row empty",
         5,
         -1,
         0,
         {{"time", kNone, 0}, {"chain", kNone, 0}, {"revocation", kOk, 134}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto toolkit = std::make_unique<qtest::RecordingToolkit>();
        qtest::RecordingToolkit* seen = toolkit.get();
        // A fresh toolkit per case, so statuses holds only this case's window.
        StatusSigDlgMac dialog(std::move(toolkit));
        auto certificate = Certificate(c.time, c.chain, c.crl);

        // With a certificate the call returns 7 in every case here.
        EXPECT_EQ(dialog.ShowDialog(certificate.get(), 0), 7);
        ASSERT_EQ(seen->statuses.size(), 1u);
        // The title and OK button do not depend on the outcome.
        EXPECT_EQ(seen->statuses[0].title, 165);
        EXPECT_EQ(seen->statuses[0].okButton, 168);
        EXPECT_EQ(Rows(seen->statuses[0].rows), c.rows);
    }
}

TEST_F(StatusDialogsTest, NoCertificateNoWindow) {
    auto toolkit = std::make_unique<qtest::RecordingToolkit>();
    qtest::RecordingToolkit* seen = toolkit.get();
    StatusSigDlgMac dialog(std::move(toolkit));
    // A null certificate returns 0 and shows nothing.
    EXPECT_EQ(dialog.ShowDialog(nullptr, 0x10), 0);
    EXPECT_TRUE(seen->statuses.empty());
}

// ---- The verification window ------------------------------------------------------------

// The certificate's rows come from its status text (positions 0, 1 and 3); the signature row
// from the item's own status.
TEST_F(StatusDialogsTest, SignatureRowsByStatusTextAndItemStatus) {
    // Traced: in the text, '1' gives Ok, '0' Bad and 'X' unknown. Position 0 feeds time, 1 chain
    // and 3 revocation, and position 2 is ignored ("1011" still gives a Bad signature for
    // Invalid). Valid gives Ok/137 and Invalid gives Bad/138. Unknown, and out-of-range values
    // such as 9, give the Unknown icon but still message 138. Characters beyond the text's end
    // read as unknown. Rows come in the order time, chain, signature, revocation.
    const struct {
        const char* name;
        std::string status;
        int signature;
        std::vector<Row> rows;
    } cases[] = {
        {"chain unknown, signature valid",
         "1X01",
         Crypto::Valid,
         {{"time", kOk, 128},
          {"chain", kUnknown, 133},
          {"signature", kOk, 137},
          {"revocation", kOk, 134}}},
        {"position 2 is not the signature",
         "1011",
         Crypto::Invalid,
         {{"time", kOk, 128},
          {"chain", kBad, 132},
          {"signature", kBad, 138},
          {"revocation", kOk, 134}}},
        {"an unknown signature shows the invalid text",
         "0X1X",
         Crypto::Unknown,
         {{"time", kBad, 129},
          {"chain", kUnknown, 133},
          {"signature", kUnknown, 138},
          {"revocation", kUnknown, 136}}},
        {"a signature status beyond the three is unknown",
         "1111",
         9,
         {{"time", kOk, 128},
          {"chain", kOk, 131},
          {"signature", kUnknown, 138},
          {"revocation", kOk, 134}}},
        {"a short status text reads unknown",
         "1",
         Crypto::Valid,
         {{"time", kOk, 128},
          {"chain", kUnknown, 133},
          {"signature", kOk, 137},
          {"revocation", kUnknown, 136}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto toolkit = std::make_unique<qtest::RecordingToolkit>();
        qtest::RecordingToolkit* seen = toolkit.get();
        StatusDlgMac dialog(std::move(toolkit));
        // The certificate's own time, chain and CRL outcomes are all 2 (unknown), so "1111" giving
        // Ok shows the rows come from the text and not from those overrides.
        dialog.AddSignature("", Crypto::CryptoStatus(c.signature), Certificate(2, 2, 2, c.status),
                            "", "", "", "", "");
        // The verification window returns 0 here, unlike the certificate window's 7.
        EXPECT_EQ(dialog.ShowDialog(0x10), 0);
        ASSERT_EQ(seen->signatures.size(), 1u);
        ASSERT_EQ(seen->signatures[0].items.size(), 1u);
        EXPECT_EQ(Rows(seen->signatures[0].items[0].rows), c.rows);
    }
}

TEST_F(StatusDialogsTest, SignatureItemsNamesCertificatesAndTimestamps) {
    auto toolkit = std::make_unique<qtest::RecordingToolkit>();
    qtest::RecordingToolkit* seen = toolkit.get();
    StatusDlgMac dialog(std::move(toolkit));
    dialog.AddSignature("", Crypto::Valid, Certificate(0, 0, 0, "1101"), "", "", "", "", "");
    // The five trailing strings are the timestamp fields; items where they are all empty get no
    // timestamp.
    dialog.AddSignature("", Crypto::Invalid, Certificate(0, 0, 0, "1101"), "q83vEjRWeJASNFZ4kBI0",
                        "http://www.w3.org/2000/09/xmldsig#sha1", "2024-05-01T10:00:00Z", "42",
                        "1.2.3.4");
    // A named item without a certificate, followed by an unnamed one.
    dialog.AddSignature("Invoice", Crypto::Unknown, nullptr, "", "", "", "", "");
    dialog.AddSignature("", Crypto::Valid, nullptr, "", "", "", "", "");
    // The return value is not checked in this test.
    dialog.ShowDialog(0);

    ASSERT_EQ(seen->signatures.size(), 1u);
    const auto& view = seen->signatures[0];
    EXPECT_EQ(view.title, 165);
    EXPECT_EQ(view.labels.select, 167);
    ASSERT_EQ(view.items.size(), 4u);

    const struct {
        const char* name;
        bool certificate;
        bool timestamp;
    } expected[] = {
        {"Signature 1", true, false},
        {"Signature 2", true, true},
        {"Invoice", false, false},
        {"Signature 4", false, false},
    };
    for (std::size_t i = 0; i < view.items.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        const auto& item = view.items[i];
        EXPECT_EQ(item.name, expected[i].name);
        EXPECT_EQ(item.hasCertificate, expected[i].certificate);
        // An item with a certificate gets four rows; one without gets none.
        EXPECT_EQ(item.rows.size(), expected[i].certificate ? 4u : 0u);
        EXPECT_EQ(item.hasTimestamp, expected[i].timestamp);
    }
    EXPECT_EQ(view.items[0].certificate.subject, "Quorvex Signer");
    EXPECT_EQ(view.items[0].certificate.issuer, "Quorvex Test");
    // The serial in decimal; the chooser's record shows the same serial as "20 00".
    EXPECT_EQ(view.items[0].certificate.serial, "8192");
    const auto& ts = view.items[1].timestamp;
    // The timestamp strings are passed through unchanged.
    EXPECT_EQ(ts.digest, "q83vEjRWeJASNFZ4kBI0");
    EXPECT_EQ(ts.digestAlgorithm, "http://www.w3.org/2000/09/xmldsig#sha1");
    EXPECT_EQ(ts.creationTime, "2024-05-01T10:00:00Z");
    EXPECT_EQ(ts.serialNumber, "42");
    EXPECT_EQ(ts.policy, "1.2.3.4");
}

}  // namespace
