/*
 * Builds the pieces the GTK windows share: text lookup through a function pointer installed by
 * SetMessageText, a modal dialog frame from NewDialog that ContentArea and AddButton fill, and
 * labels, password entries and status icon/text pairs. SetStatus turns a StatusRow into a symbolic
 * theme icon and a message text; AttachStatusRow and ShowDetails both go through it. ShowDetails
 * lays out label/value rows and the chain status in a grid, then runs the dialog in a nested loop
 * until it is closed. The Window deleter destroys each dialog when its holder goes out of scope.
 * Until SetMessageText is called, every text is "".
 */
#include "platform/ui/GtkSupport.h"

namespace Platform {
namespace UI {
namespace GtkSupport {

namespace {

// GtkDialog turns Escape into a close, which the chooser must tell from its close box: a
// person pressing Escape cancels.
gboolean EscapeCancels(GtkWidget* dialog, GdkEventKey* event, gpointer) {
    // Other keys return FALSE so typing and Enter keep their normal handling; returning TRUE for
    // Escape ends the event, so the dialog's own Escape binding does not also fire.
    if (event->keyval != GDK_KEY_Escape) return FALSE;
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    return TRUE;
}

// StatusIcon::None yields nullptr, which SetStatus turns into an empty image rather than a themed
// icon.
const char* IconName(StatusIcon icon) {
    switch (icon) {
        case StatusIcon::Ok:
            return "emblem-ok-symbolic";
        case StatusIcon::Bad:
            return "dialog-error-symbolic";
        case StatusIcon::Unknown:
            return "dialog-question-symbolic";
        case StatusIcon::None:
            break;
    }
    return nullptr;
}

// Null until SetMessageText installs the window module's lookup; Text checks it before each call.
MessageText messageText = nullptr;

}  // namespace

void SetMessageText(MessageText text) { messageText = text; }

// Message number 0 means no text, so Text(0) is "" without calling the lookup; an unset lookup
// also gives "".
std::string Text(int number) { return number && messageText ? messageText(number) : ""; }

Window NewDialog(const std::string& title, GtkWindow* parent) {
    // The extra reference is the one WidgetDestroyer drops after gtk_widget_destroy, so releasing
    // the Window stays balanced even if the dialog was destroyed meanwhile.
    Window dialog(GTK_WIDGET(g_object_ref(gtk_dialog_new())));
    GtkWindow* window = GTK_WINDOW(dialog.get());
    gtk_window_set_title(window, title.c_str());
    gtk_window_set_modal(window, TRUE);
    if (parent) {
        gtk_window_set_transient_for(window, parent);
        gtk_window_set_position(window, GTK_WIN_POS_CENTER_ON_PARENT);
    } else {
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    }
    gtk_window_set_resizable(window, TRUE);
    // Every dialog made here gets the Escape-to-cancel handler, so callers can tell Escape from
    // the close box by response.
    g_signal_connect(dialog.get(), "key-press-event", G_CALLBACK(EscapeCancels), nullptr);
    return dialog;
}

GtkWidget* AddButton(GtkWidget* dialog, const std::string& text, int response) {
    GtkWidget* button = gtk_button_new_with_label(text.c_str());
    // Lets a caller make this button the default, the widget Enter activates from entries made by
    // NewPasswordEntry.
    gtk_widget_set_can_default(button, TRUE);
    gtk_dialog_add_action_widget(GTK_DIALOG(dialog), button, response);
    // New widgets start hidden; showing the button here means a caller that shows only the dialog
    // still sees it.
    gtk_widget_show(button);
    return button;
}

GtkWidget* ContentArea(GtkWidget* dialog) {
    GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    // Sets a 12-pixel border and 8 pixels between children on each call; calling it twice leaves
    // the same values.
    gtk_container_set_border_width(GTK_CONTAINER(area), 12);
    gtk_box_set_spacing(GTK_BOX(area), 8);
    return area;
}

GtkWidget* NewLabel(const std::string& text, bool selectable) {
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    // Long values wrap at about 70 characters instead of widening the dialog.
    gtk_label_set_max_width_chars(GTK_LABEL(label), 70);
    if (selectable) {
        gtk_label_set_selectable(GTK_LABEL(label), TRUE);
        // A selectable label would take the focus first and select all its text.
        gtk_widget_set_can_focus(label, FALSE);
    }
    return label;
}

GtkWidget* NewPasswordEntry() {
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_visibility(GTK_ENTRY(entry), FALSE);
    gtk_entry_set_input_purpose(GTK_ENTRY(entry), GTK_INPUT_PURPOSE_PASSWORD);
    // Enter in the entry activates the dialog's default widget, which answers that widget's
    // response.
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    return entry;
}

void ClearEntry(GtkWidget* entry) {
    if (entry) gtk_entry_set_text(GTK_ENTRY(entry), "");
}

void SetStatus(GtkImage* image, GtkLabel* label, const StatusRow& row) {
    const char* icon = IconName(row.icon);
    if (icon)
        gtk_image_set_from_icon_name(image, icon, GTK_ICON_SIZE_BUTTON);
    else
        gtk_image_clear(image);
    // A row whose message is 0 leaves the label empty.
    gtk_label_set_text(label, Text(row.message).c_str());
}

void AttachStatusRow(GtkGrid* grid, int row, const StatusRow& status, GtkImage** image,
                     GtkLabel** label) {
    GtkWidget* icon = gtk_image_new();
    // Created empty; SetStatus fills both widgets from `status` before they are attached.
    GtkWidget* text = NewLabel("");
    SetStatus(GTK_IMAGE(icon), GTK_LABEL(text), status);
    gtk_grid_attach(grid, icon, 0, row, 1, 1);
    gtk_grid_attach(grid, text, 1, row, 1, 1);
    // Both out pointers are optional; a caller that keeps them can call SetStatus later when the
    // row's status changes.
    if (image) *image = GTK_IMAGE(icon);
    if (label) *label = GTK_LABEL(text);
}

void ShowDetails(const CertificateDetailsView& view, GtkWindow* parent) {
    // Held const so the dialog is destroyed when ShowDetails returns, right after gtk_dialog_run.
    const Window dialog = NewDialog(Text(view.title), parent);
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
    int row = 0;
    // Each field takes one grid row, label in column 0 and a selectable value in column 1; with 3
    // fields rows 0 to 2 are used and `row` ends at 3 for the chain row.
    for (const DetailField& field : view.fields) {
        gtk_grid_attach(GTK_GRID(grid), NewLabel(Text(field.label)), 0, row, 1, 1);
        gtk_grid_attach(GTK_GRID(grid), NewLabel(field.value, true), 1, row, 1, 1);
        ++row;
    }
    gtk_grid_attach(GTK_GRID(grid), NewLabel(Text(view.chainLabel)), 0, row, 1, 1);
    GtkWidget* chain = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    GtkWidget* icon = gtk_image_new();
    GtkWidget* text = NewLabel("");
    // Icon and text share a horizontal box so the pair fits the single column-1 cell beside the
    // chain label.
    SetStatus(GTK_IMAGE(icon), GTK_LABEL(text), view.chain);
    gtk_box_pack_start(GTK_BOX(chain), icon, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(chain), text, FALSE, FALSE, 0);
    gtk_grid_attach(GTK_GRID(grid), chain, 1, row, 1, 1);
    gtk_box_pack_start(GTK_BOX(ContentArea(dialog.get())), grid, FALSE, FALSE, 0);
    GtkWidget* close = AddButton(dialog.get(), Text(view.closeButton), GTK_RESPONSE_CLOSE);
    // Showing everything first matters: a hidden widget cannot take the focus.
    gtk_widget_show_all(dialog.get());
    // Focus goes to Close, since selectable labels were made unfocusable, so Enter or Space closes
    // the window.
    gtk_widget_grab_focus(close);
    // The response is not read: Close, Escape and the close box all just end the loop.
    gtk_dialog_run(GTK_DIALOG(dialog.get()));
}

}  // namespace GtkSupport
}  // namespace UI
}  // namespace Platform
