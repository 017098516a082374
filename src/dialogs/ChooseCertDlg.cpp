/*
 * Implements the certificate chooser. One ShowDialog overload takes a preselection by searching
 * the store; otherwise Show lets the user pick from a list that InitList fills with copies of the
 * store certificates that pass its policies. list_ owns the copies and selection_ points into it.
 * OpenStore resets the store's policies before each search, and InitList then narrows them by the
 * issuer filter and the option bits.
 */
#include "dialogs/ChooseCertDlg.h"

#include <ctime>
#include <utility>

#include "dialogs/DialogSupport.h"
#include "engine/QvexRecords.h"  // the option bits only: plain constants, no engine code
#include "support/Logger.h"

namespace {

namespace M = DialogMessages;

// True when any of `bits` is set in `word`; both are compared as unsigned values.
bool Has(int32_t word, int32_t bits) {
    return (static_cast<uint32_t>(word) & static_cast<uint32_t>(bits)) != 0;
}

// Bits are tested by priority: mode 10 (bits 2 and 8) gets the encrypt prompt, and a mode with
// none of 2, 4 and 8 gets the sign prompt.
int PromptFor(int mode) {
    if (mode & ChooseCertDlg::kModeEncrypt) return M::kChooserPromptEncrypt;
    if (mode & ChooseCertDlg::kModeOther) return M::kChooserPromptOther;
    if (mode & ChooseCertDlg::kModeTimestampClient) return M::kChooserPromptTimestamp;
    return M::kChooserPromptSign;
}

// Compares whole values, not bits: only exactly 1 gives DigitalSignature and only exactly 8 gives
// KeyAgreement, so mode 9 falls to KeyEncipherment.
Crypto::KeyUsage::Usages RequiredUsageFor(int mode) {
    if (mode == ChooseCertDlg::kModeSign) return Crypto::KeyUsage::DigitalSignature;
    if (mode == ChooseCertDlg::kModeTimestampClient) return Crypto::KeyUsage::KeyAgreement;
    return Crypto::KeyUsage::KeyEncipherment;
}

}  // namespace

ChooseCertDlg::ChooseCertDlg(std::shared_ptr<::Platform::KeyStore> keyStore)
    : store_(std::move(keyStore)) {}

ChooseCertDlg::~ChooseCertDlg() { ClearCerts(); }

int ChooseCertDlg::ShowDialog(int mode, const char* issuerFilter) {
    optionWord_ = 0;
    mode_ = mode;
    // A null filter keeps the previous filter; the other overload clears it instead.
    if (issuerFilter) issuerFilter_ = issuerFilter;
    return Show();
}

int ChooseCertDlg::ShowDialog(int32_t optionWord, int mode, const char* issuerFilter,
                              const std::vector<Crypto::CertInfo>& preselected) {
    optionWord_ = optionWord;
    mode_ = mode;
    issuerFilter_ = issuerFilter ? issuerFilter : "";
    if (preselected.empty()) return Show();

    if (!OpenStore()) {
        QLOG("ShowDialog", "The store for the preselected certificates cannot be opened");
        resultCode_ = kResultStoreFailed;
        return 0;
    }
    // Earlier copies are dropped before the found certificates are appended as selected.
    ClearCerts();
    for (const Crypto::CertInfo& entry : preselected) {
        Crypto::CertInfo criteria = entry;
        Crypto::Certificate* found = store_.FindByCertInfo(&criteria);
        // Append stores its own copy of the found certificate and skips one that is not a
        // CertificateMac.
        if (found) Append(*found, true);
    }
    QLOG("ShowDialog", "%d of %d preselected certificates found", GetSelectedCount(),
         static_cast<int>(preselected.size()));
    // None of them is here: the user chooses after all.
    if (selection_.empty()) return Show();
    return kChosen;
}

Crypto::CertificateMac* ChooseCertDlg::GetSelected(int index) const {
    // Negative and past-the-end indexes give null instead of reading outside the vector.
    if (index < 0 || index >= GetSelectedCount()) return nullptr;
    return selection_[static_cast<std::size_t>(index)];
}

void ChooseCertDlg::ClearCerts() {
    // selection_ holds raw pointers into list_, so both are emptied together.
    selection_.clear();
    list_.clear();
}

Crypto::CertStore::Type ChooseCertDlg::StoreTypeFor(int mode, int32_t optionWord) {
    // Example: mode 2 without the own-certs bit gives Other; mode 2 with that bit, or mode 1,
    // gives Personal.
    return (mode & kModeEncrypt) && !Has(optionWord, QVEX_OPTION_CHOOSE_OWN_CERTS)
               ? Crypto::CertStore::Other
               : Crypto::CertStore::Personal;
}

bool ChooseCertDlg::OpenStore() {
    // Policies of an earlier Show must not narrow a later search.
    store_.trustedIssuers.clear();
    store_.requiredUsage = Crypto::KeyUsage::Any;
    store_.requirePrivateKey = false;
    store_.requireTimeValid = true;
    return store_.Open(StoreTypeFor(mode_, optionWord_));
}

bool ChooseCertDlg::Append(Crypto::Certificate& certificate, bool select) {
    // Only CertificateMac objects can be copied into the list; other certificate types give false.
    const auto* ours = dynamic_cast<const Crypto::CertificateMac*>(&certificate);
    if (!ours) return false;
    list_.push_back(std::make_unique<Crypto::CertificateMac>(*ours));
    if (select) selection_.push_back(list_.back().get());
    return true;
}

ChooseCertDlgMac::ChooseCertDlgMac(std::unique_ptr<::Platform::UI::DialogToolkit> toolkit,
                                   std::shared_ptr<::Platform::KeyStore> keyStore)
    : ChooseCertDlg(std::move(keyStore)),
      toolkit_(toolkit ? std::move(toolkit) : ::Platform::UI::CreateDialogToolkit()) {}

ChooseCertDlgMac::~ChooseCertDlgMac() = default;

void ChooseCertDlgMac::InitList() {
    ClearCerts();
    if (!OpenStore()) {
        QLOG("InitList", "The certificate store cannot be opened: the list stays empty");
        return;
    }
    // Without a filter, trustedIssuers stays as OpenStore cleared it, so any issuer passes.
    if (!issuerFilter_.empty()) store_.SetCAs(issuerFilter_);
    if (Has(optionWord_, QVEX_OPTION_CHECK_KEY_USAGE))
        store_.requiredUsage = RequiredUsageFor(mode_);
    if (Has(optionWord_, QVEX_OPTION_REQUIRE_PRIVATE_KEY)) store_.requirePrivateKey = true;

    // One time value for the whole pass, so every certificate is judged against the same instant.
    const time_t now = time(nullptr);
    for (Crypto::Certificate* certificate = store_.Begin(); certificate;
         certificate = store_.Next()) {
        if (store_.CheckAllPolicies(certificate, now)) Append(*certificate, false);
    }
}

int ChooseCertDlgMac::Show() {
    QLOG("Show", "Entering function");
    ::Platform::UI::ChooserView view;
    view.title = M::kChooserTitle;
    view.prompt = PromptFor(mode_);
    view.columns[0] = M::kColumnIssuedTo;
    view.columns[1] = M::kColumnIssuedBy;
    view.columns[2] = M::kColumnExpires;
    view.columns[3] = M::kColumnSerial;
    view.locationColumn = M::kColumnLocation;
    view.okButton = M::kOk;
    view.cancelButton = M::kCancel;
    view.showCertificateButton = M::kShowCertificate;
    view.multipleSelection = (mode_ & kModeEncrypt) != 0;

    // InitList empties the list and the selection first, so the row indexes built below match
    // positions in list_.
    InitList();
    for (const auto& certificate : list_) {
        view.rows.push_back(DialogSupport::MakeCertificateRow(*certificate));
        view.locations.push_back(DialogSupport::KeyLocationText(*certificate));
    }
    // The details callback indexes list_ by row number, which holds because rows were pushed in
    // list_ order.
    view.details = [this](std::size_t row) {
        return DialogSupport::MakeCertificateDetails(*list_[row]);
    };

    // Each row index the window returns adds the matching list_ entry to the selection, which
    // InitList had emptied.
    for (const std::size_t row : toolkit_->ChooseRows(view)) selection_.push_back(list_[row].get());
    QLOG("Show", "%d of %d certificates selected", GetSelectedCount(),
         static_cast<int>(list_.size()));
    return selection_.empty() ? 0 : kChosen;
}
