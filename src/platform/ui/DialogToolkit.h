#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The window layer under the dialogs: what a dialog shows, described as plain views, and the
// backend that shows it modally and returns the user's answer. Texts are message numbers of
// the message file; a backend that draws windows loads them in the current language.
//
// Every view is shown through a non-virtual method that calls the backend's ...Impl and then,
// when $QUORVEX_DIALOG_LOG names a file, appends one line describing the view (JSON; never a
// password). Main thread only: a call blocks until the dialog is closed.
namespace Platform {
namespace UI {

// A certificate as a chooser row and in the status windows.
struct CertificateRow {
    std::string subject;  // subject display name ("Issued to")
    std::string issuer;   // issuer display name ("Issued by")
    std::string expires;  // end of validity, day.month.year; "" when unknown
    std::string serial;   // serial number in decimal
};

enum class StatusIcon { None, Ok, Bad, Unknown };

// One checked property: an icon and the message that says the outcome. A row whose outcome
// is not known to the dialog has the icon None and message 0.
struct StatusRow {
    std::string check;  // "time", "chain", "signature", "revocation"
    StatusIcon icon = StatusIcon::None;
    int message = 0;
};

// One line of the certificate details window: a label (message number) and its value.
struct DetailField {
    int label = 0;
    std::string value;
};

// The certificate details window behind "Show certificate": information only.
struct CertificateDetailsView {
    int title = 0;
    int closeButton = 0;
    std::vector<DetailField> fields;  // subject and issuer DN, validity, serial, fingerprints...
    int chainLabel = 0;
    StatusRow chain;  // the chain status as the certificate layer reports it
};

// The details of row or item `index` of a view (a row of the list; an item with a
// certificate); called on the main thread while the view is shown, only when the user asks.
using DetailsSource = std::function<CertificateDetailsView(std::size_t index)>;

// The certificate chooser: a list of rows, one or several of which the user picks.
struct ChooserView {
    int title = 0;
    int prompt = 0;
    int columns[4] = {0, 0, 0, 0};  // headers: issued to, issued by, valid until, serial
    int locationColumn = 0;         // header of the column of `locations`; 0: no such column
    int okButton = 0;
    int cancelButton = 0;
    int showCertificateButton = 0;  // 0: no such button
    bool multipleSelection = false;
    std::vector<CertificateRow> rows;
    // Where each row's private key lives ("File a.p12"), by row; "" (or no entry) when unknown.
    std::vector<std::string> locations;
    DetailsSource details;  // of a row; empty: no details to show
};

// The status of one certificate (after signing, encryption, decryption).
struct CertificateStatusView {
    int title = 0;
    int okButton = 0;
    std::vector<StatusRow> rows;
};

// Details of a signature timestamp.
struct TimestampDetails {
    std::string digest;
    std::string digestAlgorithm;
    std::string creationTime;
    std::string serialNumber;
    std::string policy;
};

// One verified signature.
struct SignatureItemView {
    std::string name;
    bool hasCertificate = false;  // without one, only the name is shown
    CertificateRow certificate;   // subject, issuer, serial
    std::vector<StatusRow> rows;  // time, chain, signature, revocation
    bool hasTimestamp = false;    // the details box is shown only with a timestamp
    TimestampDetails timestamp;
};

// Message numbers of the verification window's labels.
struct SignatureLabels {
    int select = 0;
    int serial = 0;
    int subject = 0;
    int issuer = 0;
    int detailsBox = 0;
    int digest = 0;
    int digestAlgorithm = 0;
    int creationTime = 0;
    int serialNumber = 0;
    int policy = 0;
};

// Every signature of a verification; the user looks at one at a time (the first at first).
struct SignaturesView {
    int title = 0;
    int okButton = 0;
    int showCertificateButton = 0;
    SignatureLabels labels;
    std::vector<SignatureItemView> items;
    DetailsSource details;  // of an item with a certificate; empty: no details to show
};

// A password prompt: one field, or with `repeatPrompt` a second one that must agree.
struct PasswordPromptView {
    int title = 0;  // 0: no title of its own
    int prompt = 0;
    int repeatPrompt = 0;     // 0: no repeat field
    int mismatchMessage = 0;  // shown when the two entries differ
    int okButton = 0;
    int cancelButton = 0;
    std::string text;  // a caller's text shown with the prompt; never a secret
};

// The password or PIN prompt of a locked private key (a protected file, a token).
struct KeyPasswordView {
    int title = 0;
    int prompt = 0;
    int wrongEntry = 0;     // shown from the second attempt on: the entry before was wrong
    int rememberLabel = 0;  // a check box to keep the entry for the session; 0: none
    int okButton = 0;
    int cancelButton = 0;
    std::string identity;  // the identity's name (a subject, a token object); never a secret
    std::string location;  // where the key lives, as the chooser shows it
    int attempt = 1;       // 1 for the first question about this key
};

// The consent prompt: may a web site use the user's certificates and files?
struct ConsentView {
    int title = 0;
    int prompt = 0;  // its text holds "%s" where the site goes
    int allowButton = 0;
    int denyButton = 0;
    std::string site;  // the page's origin, such as "https://shop.example:8443"
};

// Allow and Deny are the user's decision; NoAnswer (window closed, nobody there to ask) is
// neither and is not remembered.
enum class ConsentAnswer { Allow, Deny, NoAnswer };

// A modal window with an indeterminate progress indicator and a cancel button, shown while
// work runs elsewhere.
struct ProgressView {
    int title = 0;
    int label = 0;
    int cancelButton = 0;
};

class DialogToolkit {
public:
    virtual ~DialogToolkit();
    DialogToolkit(const DialogToolkit&) = delete;
    DialogToolkit& operator=(const DialogToolkit&) = delete;

    // Shows the chooser and returns the rows picked: ascending, each once, all below the
    // number of rows, at most one unless multiple selection is allowed (an answer beyond
    // that is a cancel). Empty: cancelled or nothing picked.
    std::vector<std::size_t> ChooseRows(const ChooserView& view);
    // Shows the status until the user closes it.
    void ShowCertificateStatus(const CertificateStatusView& view);
    void ShowSignatures(const SignaturesView& view);
    // Asks for a password. True with `password` set to the entry (possibly empty) when the
    // user confirmed; false with `password` empty when cancelled. The entry is never logged.
    bool AskPassword(const PasswordPromptView& view, std::string& password);
    // Asks for the password or PIN of a key. True with `secret` set to the entry and
    // `remember` to the user's choice when confirmed; false with `secret` empty when
    // cancelled. The entry is never logged.
    bool AskKeyPassword(const KeyPasswordView& view, std::string& secret, bool& remember);
    // Asks whether the site may use the plug-in.
    ConsentAnswer AskConsent(const ConsentView& view);
    // Shows the progress window until `finished` answers true (it is asked often, from this
    // thread) or the user cancels. True when finished, false when cancelled.
    bool ShowProgress(const ProgressView& view, const std::function<bool()>& finished);

protected:
    DialogToolkit() = default;

    // The backend's part. ChooseRowsImpl may return rows in any order, repeated or out of
    // range: ChooseRows keeps only what the view allows.
    virtual std::vector<std::size_t> ChooseRowsImpl(const ChooserView& view) = 0;
    virtual void ShowCertificateStatusImpl(const CertificateStatusView& view) = 0;
    virtual void ShowSignaturesImpl(const SignaturesView& view) = 0;
    virtual bool AskPasswordImpl(const PasswordPromptView& view, std::string& password) = 0;
    virtual bool AskKeyPasswordImpl(const KeyPasswordView& view, std::string& secret,
                                    bool& remember) = 0;
    virtual ConsentAnswer AskConsentImpl(const ConsentView& view) = 0;
    virtual bool ShowProgressImpl(const ProgressView& view,
                                  const std::function<bool()>& finished) = 0;
};

// The dialog log line of each view (without the line break), as ChooseRows and the others
// append it to $QUORVEX_DIALOG_LOG. `language` is the message language the texts are in.
std::string DialogLogLine(const ChooserView& view, const std::vector<std::size_t>& selected,
                          int language);
std::string DialogLogLine(const CertificateStatusView& view, int language);
std::string DialogLogLine(const SignaturesView& view, int language);
std::string DialogLogLine(const PasswordPromptView& view, int language);
std::string DialogLogLine(const KeyPasswordView& view, bool confirmed, int language);
std::string DialogLogLine(const ConsentView& view, ConsentAnswer answer, int language);
std::string DialogLogLine(const ProgressView& view, bool finished, int language);

// The window layer of this process; never null. The caller owns it. GtkToolkit when a display
// is there ($DISPLAY or $WAYLAND_DISPLAY), GTK can be initialised on it and none of the
// scripted answers of HeadlessToolkit is set (even empty); HeadlessToolkit otherwise.
std::unique_ptr<DialogToolkit> CreateDialogToolkit();

}  // namespace UI
}  // namespace Platform
