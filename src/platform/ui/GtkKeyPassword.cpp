/*
 * Asks for a locked key's password or PIN in a modal GTK dialog, naming the identity and, when
 * given, where the key lives. Confirming with OK fills `secret` and `remember`; any other response
 * leaves both untouched. The entry is cleared either way before returning.
 */
#include "platform/ui/GtkSupport.h"
#include "platform/ui/GtkWindows.h"

namespace Platform {
namespace UI {
namespace GtkWindows {

bool RunKeyPassword(const KeyPasswordView& view, std::string& secret, bool& remember) {
    using GtkSupport::Text;
    const GtkSupport::Window dialog = GtkSupport::NewDialog(Text(view.title));
    GtkWidget* area = GtkSupport::ContentArea(dialog.get());
    // Whose key and where it lives, so that the user knows which password is asked for.
    gtk_box_pack_start(GTK_BOX(area), GtkSupport::NewLabel(view.identity), FALSE, FALSE, 0);
    if (!view.location.empty())
        gtk_box_pack_start(GTK_BOX(area), GtkSupport::NewLabel(view.location), FALSE, FALSE, 0);
    // Appears only from the second attempt on and only with a message: attempt 2 with wrongEntry
    // set shows the line above the prompt.
    if (view.attempt > 1 && view.wrongEntry)
        gtk_box_pack_start(GTK_BOX(area), GtkSupport::NewLabel(Text(view.wrongEntry)), FALSE, FALSE,
                           0);
    gtk_box_pack_start(GTK_BOX(area), GtkSupport::NewLabel(Text(view.prompt)), FALSE, FALSE, 0);
    GtkWidget* entry = GtkSupport::NewPasswordEntry();
    gtk_box_pack_start(GTK_BOX(area), entry, FALSE, FALSE, 0);
    GtkWidget* keep = nullptr;
    if (view.rememberLabel) {
        keep = gtk_check_button_new_with_label(Text(view.rememberLabel).c_str());
        gtk_box_pack_start(GTK_BOX(area), keep, FALSE, FALSE, 0);
    }
    GtkSupport::AddButton(dialog.get(), Text(view.cancelButton), GTK_RESPONSE_CANCEL);
    GtkSupport::AddButton(dialog.get(), Text(view.okButton), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog.get()), GTK_RESPONSE_OK);
    gtk_widget_show_all(dialog.get());
    gtk_widget_grab_focus(entry);

    const bool confirmed = gtk_dialog_run(GTK_DIALOG(dialog.get())) == GTK_RESPONSE_OK;
    if (confirmed) {
        secret.assign(gtk_entry_get_text(GTK_ENTRY(entry)));
        // Without a check box (rememberLabel 0) the answer is false.
        remember = keep && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(keep));
    }
    // Comes after the copy into `secret`, because the text read from the entry belongs to the
    // entry.
    GtkSupport::ClearEntry(entry);
    return confirmed;
}

}  // namespace GtkWindows
}  // namespace UI
}  // namespace Platform
