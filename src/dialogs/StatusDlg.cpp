/*
 * Collects the checked signatures and shows them together. AddSignature appends owned items, and
 * ShowDialog stores the option word and calls Show. The window-layer Show turns each item into a
 * SignatureItemView through ItemView and passes the whole view to the toolkit. Certificate details
 * are made only when the toolkit asks for an index, through the details callback; that callback
 * reads items_, so the dialog must stay alive while the window is open.
 */
#include "dialogs/StatusDlg.h"

#include <utility>

#include "dialogs/DialogSupport.h"
#include "support/Logger.h"

namespace {

namespace M = DialogMessages;
using ::Platform::UI::SignatureItemView;

// A status text shorter than the position gives 'X' there; with the two-character text "ab",
// position 3 yields 'X'.
char StatusCharAt(const std::string& status, std::size_t position) {
    return position < status.size() ? status[position] : 'X';
}

SignatureItemView ItemView(const StatusDlg::SigItem& item) {
    SignatureItemView view;
    view.name = item.name;
    // Without a certificate, the item is shown by name only, with no rows and no timestamp.
    if (!item.certificate) return view;
    Crypto::CertificateMac& certificate = *item.certificate;
    view.hasCertificate = true;
    view.certificate = DialogSupport::MakeCertificateRow(certificate);
    // The status text is read once and shared by the three character rows.
    const std::string status = certificate.Status();
    view.rows = {
        DialogSupport::RowFromChar(DialogSupport::kTimeRow, StatusCharAt(status, 0)),
        DialogSupport::RowFromChar(DialogSupport::kChainRow, StatusCharAt(status, 1)),
        // The signature row follows the item's own check, not position 2 of the text.
        DialogSupport::RowFromStatus(DialogSupport::kSignatureRow,
                                     item.status == Crypto::Valid || item.status == Crypto::Invalid
                                         ? item.status
                                         : Crypto::Unknown),
        DialogSupport::RowFromChar(DialogSupport::kRevocationRow, StatusCharAt(status, 3)),
    };
    // The digest alone decides whether the timestamp box is shown; the other timestamp fields are
    // copied even when empty.
    view.hasTimestamp = !item.digest.empty();
    if (view.hasTimestamp) {
        view.timestamp.digest = item.digest;
        view.timestamp.digestAlgorithm = item.digestAlgorithm;
        view.timestamp.creationTime = item.creationTime;
        view.timestamp.serialNumber = item.serialNumber;
        view.timestamp.policy = item.policy;
    }
    return view;
}

}  // namespace

StatusDlg::~StatusDlg() = default;

void StatusDlg::AddSignature(const std::string& name, Crypto::CryptoStatus status,
                             std::unique_ptr<Crypto::CertificateMac> certificate,
                             const std::string& digest, const std::string& digestAlgorithm,
                             const std::string& creationTime, const std::string& serialNumber,
                             const std::string& policy) {
    auto item = std::make_unique<SigItem>();
    item->certificate = std::move(certificate);
    item->status = status;
    // The number counts the items already added, so an unnamed third signature becomes "Signature
    // 3" whatever the first two are called.
    item->name = name.empty() ? "Signature " + std::to_string(items_.size() + 1) : name;
    item->digest = digest;
    item->digestAlgorithm = digestAlgorithm;
    item->creationTime = creationTime;
    item->serialNumber = serialNumber;
    item->policy = policy;
    items_.push_back(std::move(item));
}

int StatusDlg::ShowDialog(int32_t optionWord) {
    optionWord_ = optionWord;
    return Show();
}

StatusDlgMac::StatusDlgMac(std::unique_ptr<::Platform::UI::DialogToolkit> toolkit)
    : toolkit_(toolkit ? std::move(toolkit) : ::Platform::UI::CreateDialogToolkit()) {}

StatusDlgMac::~StatusDlgMac() = default;

int StatusDlgMac::Show() {
    QLOG("Show", "Entering function");
    ::Platform::UI::SignaturesView view;
    view.title = M::kStatusTitle;
    view.okButton = M::kOk;
    view.showCertificateButton = M::kShowCertificate;
    view.labels.select = M::kSelectSignature;
    view.labels.serial = M::kColumnSerial;
    view.labels.subject = M::kColumnIssuedTo;
    view.labels.issuer = M::kColumnIssuedBy;
    view.labels.detailsBox = M::kTimestampBox;
    view.labels.digest = M::kDigest;
    view.labels.digestAlgorithm = M::kDigestAlgorithm;
    view.labels.creationTime = M::kCreationTime;
    view.labels.serialNumber = M::kTimestampSerial;
    view.labels.policy = M::kPolicy;
    for (const auto& item : items_) view.items.push_back(ItemView(*item));
    // The callback captures this and indexes items_ in the order the views were built, so index i
    // names the i-th added signature.
    view.details = [this](std::size_t index) {
        return DialogSupport::MakeCertificateDetails(*items_[index]->certificate);
    };
    toolkit_->ShowSignatures(view);
    return 0;
}
