/*
 * Runs the password prompt, the consent prompt and the progress window as modal GTK dialogs. The
 * password prompt loops until both entries agree or the user leaves. The consent prompt puts the
 * site into its text and maps its two buttons to Allow and Deny. The progress window is driven by
 * a GLib timer that polls `finished` through a ProgressState on the stack and ends the dialog with
 * kFinished.
 */
#include "platform/ui/GtkSupport.h"
#include "platform/ui/GtkWindows.h"

namespace Platform {
namespace UI {
namespace GtkWindows {

namespace {

using GtkSupport::ClearEntry;
using GtkSupport::NewPasswordEntry;
using GtkSupport::Text;

// How often the progress window looks at the work and moves its bar.
const guint kProgressTickMs = 50;

// The consent prompt's text with the site in place of "%s" (not a format: the site is the
// page's to choose).
std::string WithSite(const std::string& prompt, const std::string& site) {
    std::string text = prompt;
    const std::size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, site);
    return text;
}

// Shared with ProgressTick through the timer's user data. `finished` points at RunProgress's
// argument, and `timer` holds the source id, reset to 0 once the tick removes itself.
struct ProgressState {
    GtkWidget* dialog = nullptr;
    GtkProgressBar* bar = nullptr;
    const std::function<bool()>* finished = nullptr;
    guint timer = 0;
};

gboolean ProgressTick(gpointer data) {
    auto* state = static_cast<ProgressState*>(data);
    // The tick runs in the main loop that gtk_dialog_run spins, so `finished` is called on the
    // main thread every kProgressTickMs.
    if ((*state->finished)()) {
        // Cleared because returning G_SOURCE_REMOVE removes the source, and RunProgress must not
        // remove it a second time.
        state->timer = 0;
        gtk_dialog_response(GTK_DIALOG(state->dialog), GtkSupport::kFinished);
        return G_SOURCE_REMOVE;
    }
    gtk_progress_bar_pulse(state->bar);
    return G_SOURCE_CONTINUE;
}

}  // namespace

bool RunPasswordPrompt(const PasswordPromptView& view, std::string& password) {
    const GtkSupport::Window dialog =
        GtkSupport::NewDialog(Text(view.title ? view.title : view.prompt));
    GtkWidget* area = GtkSupport::ContentArea(dialog.get());
    if (!view.text.empty())
        gtk_box_pack_start(GTK_BOX(area), GtkSupport::NewLabel(view.text), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(area), GtkSupport::NewLabel(Text(view.prompt)), FALSE, FALSE, 0);
    GtkWidget* entry = NewPasswordEntry();
    gtk_box_pack_start(GTK_BOX(area), entry, FALSE, FALSE, 0);
    GtkWidget* repeat = nullptr;
    GtkWidget* mismatch = nullptr;
    if (view.repeatPrompt) {
        gtk_box_pack_start(GTK_BOX(area), GtkSupport::NewLabel(Text(view.repeatPrompt)), FALSE,
                           FALSE, 0);
        repeat = NewPasswordEntry();
        gtk_box_pack_start(GTK_BOX(area), repeat, FALSE, FALSE, 0);
        mismatch = GtkSupport::NewLabel(Text(view.mismatchMessage));
        gtk_box_pack_start(GTK_BOX(area), mismatch, FALSE, FALSE, 0);
    }
    GtkSupport::AddButton(dialog.get(), Text(view.cancelButton), GTK_RESPONSE_CANCEL);
    GtkSupport::AddButton(dialog.get(), Text(view.okButton), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog.get()), GTK_RESPONSE_OK);
    gtk_widget_show_all(dialog.get());
    // show_all also revealed the mismatch line, so it is hidden again until the two entries first
    // differ.
    if (mismatch) gtk_widget_hide(mismatch);
    gtk_widget_grab_focus(entry);

    bool confirmed = false;
    // Any response other than OK (Cancel, Escape, the close box) ends the loop with confirmed
    // false and `password` unchanged.
    while (gtk_dialog_run(GTK_DIALOG(dialog.get())) == GTK_RESPONSE_OK) {
        const char* first = gtk_entry_get_text(GTK_ENTRY(entry));
        // Applies only with a repeat field. When the entries differ, both are emptied, the message
        // is shown and the dialog runs again with focus on the first field.
        if (repeat && g_strcmp0(first, gtk_entry_get_text(GTK_ENTRY(repeat))) != 0) {
            ClearEntry(entry);
            ClearEntry(repeat);
            gtk_widget_show(mismatch);
            gtk_widget_grab_focus(entry);
            continue;
        }
        // Copied before ClearEntry below, because `first` points into the entry's own text.
        password.assign(first);
        confirmed = true;
        break;
    }
    ClearEntry(entry);
    ClearEntry(repeat);
    return confirmed;
}

ConsentAnswer RunConsent(const ConsentView& view) {
    const GtkSupport::Window dialog = GtkSupport::NewDialog(Text(view.title));
    gtk_box_pack_start(GTK_BOX(GtkSupport::ContentArea(dialog.get())),
                       GtkSupport::NewLabel(WithSite(Text(view.prompt), view.site)), FALSE, FALSE,
                       0);
    GtkWidget* deny = GtkSupport::AddButton(dialog.get(), Text(view.denyButton), GTK_RESPONSE_NO);
    GtkSupport::AddButton(dialog.get(), Text(view.allowButton), GTK_RESPONSE_YES);
    gtk_widget_show_all(dialog.get());
    // Enter alone must not hand the site the user's keys.
    gtk_widget_grab_focus(deny);
    // The close box and Escape give neither Yes nor No, so they come back as NoAnswer.
    switch (gtk_dialog_run(GTK_DIALOG(dialog.get()))) {
        case GTK_RESPONSE_YES:
            return ConsentAnswer::Allow;
        case GTK_RESPONSE_NO:
            return ConsentAnswer::Deny;
        default:
            return ConsentAnswer::NoAnswer;
    }
}

bool RunProgress(const ProgressView& view, const std::function<bool()>& finished) {
    // Work that is already done needs no window: the call returns true without showing anything.
    if (finished()) return true;
    const GtkSupport::Window dialog = GtkSupport::NewDialog(Text(view.title));
    GtkWidget* area = GtkSupport::ContentArea(dialog.get());
    gtk_box_pack_start(GTK_BOX(area), GtkSupport::NewLabel(Text(view.label)), FALSE, FALSE, 0);
    GtkWidget* bar = gtk_progress_bar_new();
    gtk_box_pack_start(GTK_BOX(area), bar, FALSE, FALSE, 0);
    GtkSupport::AddButton(dialog.get(), Text(view.cancelButton), GTK_RESPONSE_CANCEL);
    gtk_widget_show_all(dialog.get());

    ProgressState state;
    state.dialog = dialog.get();
    state.bar = GTK_PROGRESS_BAR(bar);
    state.finished = &finished;
    state.timer = g_timeout_add(kProgressTickMs, ProgressTick, &state);
    const int response = gtk_dialog_run(GTK_DIALOG(dialog.get()));
    // Cancelled: the timer must not outlive the state it points to.
    if (state.timer) g_source_remove(state.timer);
    // Cancel or the close box gives a response other than kFinished, so the answer is false.
    return response == GtkSupport::kFinished;
}

}  // namespace GtkWindows
}  // namespace UI
}  // namespace Platform
