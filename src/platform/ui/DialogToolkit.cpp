/*
 * Wraps each dialog of a toolkit backend. Every public DialogToolkit method calls its *Impl
 * counterpart and normalizes the answer. When the environment variable named by kDialogLogVariable
 * holds a path, the method then appends one JSON line describing the dialog's texts and outcome.
 * The DialogLogLine overloads build those lines from Head, List, Rows, Quote and Message, taking
 * the language from the MsgLoaderFile instance at the moment of each call. CreateDialogToolkit
 * picks the GTK backend unless answers are scripted or that backend cannot be created, and the
 * headless one otherwise.
 */
#include "platform/ui/DialogToolkit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/ui/GtkToolkit.h"
#include "platform/ui/HeadlessToolkit.h"
#include "support/Logger.h"
#include "support/MsgLoader.h"

namespace Platform {
namespace UI {

namespace {

// Names the environment variable whose value is the log file path; an empty value counts as unset.
const char kDialogLogVariable[] = "QUORVEX_DIALOG_LOG";

struct FileCloser {
    // A unique_ptr holding null never calls its deleter, so fclose is never handed null after a
    // failed fopen.
    void operator()(FILE* file) const { fclose(file); }
};

// A JSON string; bytes from 0x80 up pass as they are (the texts are UTF-8).
std::string Quote(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// A message number; 0 (no text) is null.
std::string Message(int number) { return number ? std::to_string(number) : "null"; }

const char* IconName(StatusIcon icon) {
    switch (icon) {
        case StatusIcon::Ok:
            return "ok";
        case StatusIcon::Bad:
            return "bad";
        case StatusIcon::Unknown:
            return "unknown";
        case StatusIcon::None:
            break;
    }
    // Reached for None and for any value outside the four enumerators.
    return "none";
}

// Leaves the JSON object open, so each DialogLogLine appends its own fields and the closing brace.
// Example: Head("ConsentDlg", 2, 0) yields {"dialog":"ConsentDlg","language":2,"title":null
std::string Head(const char* dialog, int language, int title) {
    return std::string("{\"dialog\":") + Quote(dialog) +
           ",\"language\":" + std::to_string(language) + ",\"title\":" + Message(title);
}

template <class T, class Format>
std::string List(const std::vector<T>& items, Format format) {
    // Items are joined by commas with no spaces, and an empty vector yields [].
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ',';
        out += format(items[i]);
    }
    return out + "]";
}

std::string Rows(const std::vector<StatusRow>& rows) {
    return List(rows, [](const StatusRow& row) {
        return "{\"check\":" + Quote(row.check) + ",\"icon\":" + Quote(IconName(row.icon)) +
               ",\"message\":" + Message(row.message) + "}";
    });
}

bool DialogLogWanted() {
    // Read afresh on each call, so setting or clearing the variable takes effect at the next
    // dialog.
    const char* path = getenv(kDialogLogVariable);
    return path && *path;
}

// One line appended in one write, so that a reader never sees half a line.
void AppendToDialogLog(const std::string& line) {
    const char* path = getenv(kDialogLogVariable);
    if (!path || !*path) return;
    // Append mode puts each write at the end of the file, and the unique_ptr closes it on every
    // path.
    const std::unique_ptr<FILE, FileCloser> file(fopen(path, "a"));
    const std::string text = line + "\n";
    // A failed open or a short write is only reported through QLOG; the caller's dialog answer is
    // unaffected.
    if (!file || fwrite(text.data(), 1, text.size(), file.get()) != text.size())
        QLOG("AppendToDialogLog", "Cannot append to the dialog log %s", path);
}

// Queried for each log line, so a language change between dialogs shows up in the next line.
int CurrentLanguage() { return MsgLoaderFile::Instance()->Language(); }

}  // namespace

DialogToolkit::~DialogToolkit() = default;

std::vector<std::size_t> DialogToolkit::ChooseRows(const ChooserView& view) {
    // Example: with three rows and a backend answer of {2,5,0,2}, index 5 is dropped, sorting
    // gives {0,2,2} and unique gives {0,2}; a single-selection view then clears this to empty,
    // meaning nothing was chosen.
    std::vector<std::size_t> rows = ChooseRowsImpl(view);
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](std::size_t row) { return row >= view.rows.size(); }),
               rows.end());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // A single-selection list cannot answer with several rows; taking one of them would
    // choose on the user's behalf.
    if (!view.multipleSelection && rows.size() > 1) rows.clear();
    // Logged after normalizing, so the selected indices in the line match what the caller
    // receives.
    if (DialogLogWanted()) AppendToDialogLog(DialogLogLine(view, rows, CurrentLanguage()));
    return rows;
}

void DialogToolkit::ShowCertificateStatus(const CertificateStatusView& view) {
    ShowCertificateStatusImpl(view);
    if (DialogLogWanted()) AppendToDialogLog(DialogLogLine(view, CurrentLanguage()));
}

void DialogToolkit::ShowSignatures(const SignaturesView& view) {
    ShowSignaturesImpl(view);
    if (DialogLogWanted()) AppendToDialogLog(DialogLogLine(view, CurrentLanguage()));
}

bool DialogToolkit::AskPassword(const PasswordPromptView& view, std::string& password) {
    // Cleared first, so a backend that returns without writing leaves nothing from an earlier
    // call.
    password.clear();
    const bool confirmed = AskPasswordImpl(view, password);
    if (!confirmed) password.clear();
    // The log line is built from the view alone; the typed password never reaches it.
    if (DialogLogWanted()) AppendToDialogLog(DialogLogLine(view, CurrentLanguage()));
    return confirmed;
}

bool DialogToolkit::AskKeyPassword(const KeyPasswordView& view, std::string& secret,
                                   bool& remember) {
    secret.clear();
    // Both outputs are reset before the call and again on cancel, so a cancelled prompt always
    // yields an empty secret and remember false.
    remember = false;
    const bool confirmed = AskKeyPasswordImpl(view, secret, remember);
    if (!confirmed) {
        secret.clear();
        remember = false;
    }
    // Only the words confirmed or cancelled are logged, never the secret or the remember flag.
    if (DialogLogWanted()) AppendToDialogLog(DialogLogLine(view, confirmed, CurrentLanguage()));
    return confirmed;
}

ConsentAnswer DialogToolkit::AskConsent(const ConsentView& view) {
    const ConsentAnswer answer = AskConsentImpl(view);
    if (DialogLogWanted()) AppendToDialogLog(DialogLogLine(view, answer, CurrentLanguage()));
    return answer;
}

bool DialogToolkit::ShowProgress(const ProgressView& view, const std::function<bool()>& finished) {
    // The finished callback is handed to the backend as it is, and its result is logged as
    // finished or cancelled.
    const bool done = ShowProgressImpl(view, finished);
    if (DialogLogWanted()) AppendToDialogLog(DialogLogLine(view, done, CurrentLanguage()));
    return done;
}

std::string DialogLogLine(const ChooserView& view, const std::vector<std::size_t>& selected,
                          int language) {
    // Lists every row of the view, not only the chosen ones. The locations field is left out
    // entirely when empty, and selected holds the normalized indices.
    return Head("ChooseCertDlg", language, view.title) + ",\"prompt\":" + Message(view.prompt) +
           ",\"multiple\":" + (view.multipleSelection ? "true" : "false") + ",\"rows\":" +
           List(view.rows,
                [](const CertificateRow& row) {
                    return "{\"subject\":" + Quote(row.subject) +
                           ",\"issuer\":" + Quote(row.issuer) +
                           ",\"expires\":" + Quote(row.expires) +
                           ",\"serial\":" + Quote(row.serial) + "}";
                }) +
           (view.locations.empty()
                ? std::string()
                : ",\"locations\":" +
                      List(view.locations, [](const std::string& text) { return Quote(text); })) +
           ",\"selected\":" + List(selected, [](std::size_t row) { return std::to_string(row); }) +
           "}";
}

std::string DialogLogLine(const CertificateStatusView& view, int language) {
    return Head("StatusSigDlg", language, view.title) + ",\"status\":" + Rows(view.rows) + "}";
}

std::string DialogLogLine(const SignaturesView& view, int language) {
    return Head("StatusDlg", language, view.title) + ",\"prompt\":" + Message(view.labels.select) +
           ",\"signatures\":" +
           List(view.items,
                [](const SignatureItemView& item) {
                    // Without a certificate, the item's certificate fields are not read and null
                    // is written instead; the timestamp below follows the same rule.
                    std::string out = "{\"name\":" + Quote(item.name) + ",\"certificate\":";
                    out += item.hasCertificate
                               ? "{\"subject\":" + Quote(item.certificate.subject) +
                                     ",\"issuer\":" + Quote(item.certificate.issuer) +
                                     ",\"serial\":" + Quote(item.certificate.serial) + "}"
                               : std::string("null");
                    out += ",\"status\":" + Rows(item.rows) + ",\"timestamp\":";
                    const TimestampDetails& t = item.timestamp;
                    out += item.hasTimestamp
                               ? "{\"digest\":" + Quote(t.digest) +
                                     ",\"digestAlgorithm\":" + Quote(t.digestAlgorithm) +
                                     ",\"creationTime\":" + Quote(t.creationTime) +
                                     ",\"serialNumber\":" + Quote(t.serialNumber) +
                                     ",\"policy\":" + Quote(t.policy) + "}"
                               : std::string("null");
                    return out + "}";
                }) +
           "}";
}

std::string DialogLogLine(const PasswordPromptView& view, int language) {
    return Head("HMACDlg", language, view.title) + ",\"prompt\":" + Message(view.prompt) +
           ",\"repeat\":" + Message(view.repeatPrompt) + ",\"text\":" + Quote(view.text) + "}";
}

std::string DialogLogLine(const KeyPasswordView& view, bool confirmed, int language) {
    return Head("KeyPasswordDlg", language, view.title) + ",\"prompt\":" + Message(view.prompt) +
           ",\"identity\":" + Quote(view.identity) + ",\"location\":" + Quote(view.location) +
           ",\"attempt\":" + std::to_string(view.attempt) +
           ",\"answer\":" + Quote(confirmed ? "confirmed" : "cancelled") + "}";
}

std::string DialogLogLine(const ConsentView& view, ConsentAnswer answer, int language) {
    // Any answer other than Allow or Deny is logged as none.
    const char* answerName = answer == ConsentAnswer::Allow  ? "allow"
                             : answer == ConsentAnswer::Deny ? "deny"
                                                             : "none";
    return Head("ConsentDlg", language, view.title) + ",\"prompt\":" + Message(view.prompt) +
           ",\"site\":" + Quote(view.site) + ",\"answer\":" + Quote(answerName) + "}";
}

std::string DialogLogLine(const ProgressView& view, bool finished, int language) {
    return Head("CRLProgressDialog", language, view.title) + ",\"label\":" + Message(view.label) +
           ",\"button\":" + Message(view.cancelButton) +
           ",\"outcome\":" + Quote(finished ? "finished" : "cancelled") + "}";
}

std::unique_ptr<DialogToolkit> CreateDialogToolkit() {
    // A scripted answer is for tests and unattended hosts: then nobody is there to click.
    if (!HeadlessToolkit::AnswersScripted()) {
        // A null result from GtkToolkit::Create falls through to the headless toolkit; on return,
        // the unique_ptr<GtkToolkit> converts to the base-class pointer.
        if (std::unique_ptr<GtkToolkit> gtk = GtkToolkit::Create()) return gtk;
    }
    return std::make_unique<HeadlessToolkit>();
}

}  // namespace UI
}  // namespace Platform
