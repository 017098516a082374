// What the chooser offers: the store of the mode and option bits, the issuer, key-usage and
// private-key filters, time validity, the prompt and the selection mode, and each row.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/ChooseCertDlg.h"
#include "dialogs/DialogTest.h"
#include "engine/QvexRecords.h"

namespace {

using qtest::kAcme;
using qtest::kEc;
using qtest::kNotYet;
using qtest::kRecipient;
using qtest::kSigner;
using qtest::kUser2;
using Strings = std::vector<std::string>;

// Expected rows in listing order. The expired personal certificate is never listed, and the Other
// store lists the personal certificates first, then Acme and EC.
const Strings kPersonal = {kNotYet, kRecipient, kSigner, kUser2};
const Strings kOther = {kNotYet, kRecipient, kSigner, kUser2, kAcme, kEc};

// Short names for the option bits that the table below combines.
constexpr int32_t kOwn = QVEX_OPTION_CHOOSE_OWN_CERTS;
constexpr int32_t kUsage = QVEX_OPTION_CHECK_KEY_USAGE;
constexpr int32_t kKey = QVEX_OPTION_REQUIRE_PRIVATE_KEY;

// One chooser scenario: mode and option bits go in, and out come the subjects offered (in row
// order), the prompt message id and whether several rows may be picked.
struct ListCase {
    std::string name;
    int mode;
    int32_t optionWord;
    const char* filter;
    Strings offered;
    int prompt;
    bool multiple;
};

// Modes 2 and 3 read the Other store (Personal with kOwn), prompt 155 and allow several rows. Mode
// 4 gives 156 and mode 8 gives 157; mode 12 (4|8) gives 156, so bit 4 is checked first. Modes 0
// and 1 give 158, and kOwn has no effect outside mode 2. The issuer filter matches whole display
// names, so "EC" does not match "EC Key".
const ListCase kListCases[] = {
    // Store kind and prompt by the mode.
    {"Sign", 1, 0, "", kPersonal, 158, false},
    {"Encrypt", 2, 0, "", kOther, 155, true},
    {"EncryptOwnCertificates", 2, kOwn, "", kPersonal, 155, true},
    {"SignAndEncryptPromptsForEncryption", 3, 0, "", kOther, 155, true},
    {"OtherPurpose", 4, 0, "", kPersonal, 156, false},
    {"TimestampClient", 8, 0, "", kPersonal, 157, false},
    {"OtherPurposeBeforeTimestampClient", 12, 0, "", kPersonal, 156, false},
    {"NoPurpose", 0, 0, "", kPersonal, 158, false},
    {"OwnCertificatesBitOutsideEncryption", 1, kOwn, "", kPersonal, 158, false},
    // Key usage: digitalSignature for mode 1 only, keyAgreement for mode 8, else
    // keyEncipherment. A certificate without the extension (user2, EC) is not offered.
    {"SignKeyUsage", 1, kUsage, "", {kNotYet, kSigner}, 158, false},
    {"EncryptKeyUsage", 2, kUsage, "", {kRecipient}, 155, true},
    {"SignAndEncryptKeyUsageIsEncipherment", 3, kUsage, "", {kRecipient}, 155, true},
    {"OtherPurposeKeyUsageIsEncipherment", 4, kUsage, "", {kRecipient}, 156, false},
    {"TimestampClientKeyUsageIsAgreement", 8, kUsage, "", {}, 157, false},
    // Private key: Personal certificates all have theirs; the Other store lists
    // certificates without a reference to a key.
    {"SignPrivateKey", 1, kKey, "", kPersonal, 158, false},
    {"EncryptPrivateKey", 2, kKey, "", {}, 155, true},
    {"EncryptOwnPrivateKey", 2, kOwn | kKey, "", kPersonal, 155, true},
    // Issuer filter: display names separated by ';'.
    {"IssuerFilter", 2, 0, "EC Key", {kEc}, 155, true},
    {"IssuerFilterList", 2, 0, "Nobody;EC Key", {kEc}, 155, true},
    {"IssuerFilterOfAuthority",
     2,
     0,
     "Quorvex Test",
     {kNotYet, kRecipient, kSigner, kUser2, kAcme},
     155,
     true},
    {"IssuerFilterMatchingNothing", 1, 0, "Nobody", {}, 158, false},
    {"IssuerFilterIsExact", 2, 0, "EC", {}, 155, true},
    {"FiltersTogether", 2, kUsage, "Quorvex Test;EC Key", {kRecipient}, 155, true},
};

class ChooserListTest : public qtest::ChooserStoreTest,
                        public ::testing::WithParamInterface<ListCase> {};

// The toolkit answers with no rows, so ShowDialog returns 0 and nothing is selected. The result
// code still stays kResultOk.
TEST_P(ChooserListTest, OffersWhatFitsTheOperation) {
    const ListCase& c = GetParam();
    auto toolkit = std::make_unique<qtest::RecordingToolkit>();
    // The raw pointer is kept before ownership moves into the chooser, so the recorded views can
    // still be read. It stays valid while the chooser lives.
    qtest::RecordingToolkit* seen = toolkit.get();
    ChooseCertDlgMac chooser(std::move(toolkit), Shared());

    EXPECT_EQ(chooser.ShowDialog(c.optionWord, c.mode, c.filter, {}), 0);

    ASSERT_EQ(seen->choosers.size(), 1u);
    const auto& view = seen->choosers[0];
    EXPECT_EQ(qtest::Subjects(view), c.offered);
    // Every mode uses the same title id, 163.
    EXPECT_EQ(view.title, 163);
    EXPECT_EQ(view.prompt, c.prompt);
    EXPECT_EQ(view.multipleSelection, c.multiple);
    EXPECT_EQ(chooser.GetSelectedCount(), 0);
    EXPECT_EQ(chooser.GetResultCode(), ChooseCertDlg::kResultOk);
}

INSTANTIATE_TEST_SUITE_P(Modes, ChooserListTest, ::testing::ValuesIn(kListCases),
                         qtest::CaseName<ListCase>);

// The call selectDefaultCert makes: no option bits, whatever an earlier call used.
using ChooserViewTest = qtest::ChooserStoreTest;

// The first call uses all three bits and "EC Key": the Personal store holds no EC certificate, so
// nothing is offered. The two-argument call passes nullptr and keeps "EC Key" but drops the bits,
// so the Other store offers EC alone. Passing "" clears the filter, so the whole Other list is
// offered.
TEST_F(ChooserViewTest, ShowWithoutOptionBitsDropsEarlierFilters) {
    auto toolkit = std::make_unique<qtest::RecordingToolkit>();
    qtest::RecordingToolkit* seen = toolkit.get();
    ChooseCertDlgMac chooser(std::move(toolkit), Shared());

    chooser.ShowDialog(kUsage | kKey | kOwn, 2, "EC Key", {});
    chooser.ShowDialog(2, nullptr);  // keeps the filter
    chooser.ShowDialog(2, "");

    ASSERT_EQ(seen->choosers.size(), 3u);
    EXPECT_EQ(qtest::Subjects(seen->choosers[0]), Strings{});
    EXPECT_EQ(qtest::Subjects(seen->choosers[1]), Strings{kEc});
    EXPECT_EQ(qtest::Subjects(seen->choosers[2]), kOther);
}

// A fifth personal certificate is added. Rows show the issuer display name, the expiry as a date
// only and the serial in decimal.
TEST_F(ChooserViewTest, RowShowsNamesExpiryAndDecimalSerial) {
    Put("personal", "ziga.pem");
    auto toolkit = std::make_unique<qtest::RecordingToolkit>();
    qtest::RecordingToolkit* seen = toolkit.get();
    ChooseCertDlgMac chooser(std::move(toolkit), Shared());
    chooser.ShowDialog(1, "");

    ASSERT_EQ(seen->choosers.size(), 1u);
    const auto& rows = seen->choosers[0].rows;
    // Five rows: the four time-valid personal certificates plus the one added above, which sorts
    // last.
    ASSERT_EQ(rows.size(), 5u);
    const struct {
        std::size_t row;
        const char* subject;
        const char* expires;
        const char* serial;
    } cases[] = {
        {0, "Quorvex Not Yet Valid", "01.01.2046", "8196"},   // 0x2004
        {2, "Quorvex Signer", "01.01.2044", "8192"},          // 0x2000
        {4, "\xC5\xBDiga \xC4\x8Cuk", "01.01.2044", "8202"},  // 0x200a
    };
    // SCOPED_TRACE tags each failure with the subject of the row that failed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subject);
        EXPECT_EQ(rows[c.row].subject, c.subject);
        EXPECT_EQ(rows[c.row].issuer, "Quorvex Test");
        EXPECT_EQ(rows[c.row].expires, c.expires);
        EXPECT_EQ(rows[c.row].serial, c.serial);
    }
}

}  // namespace
