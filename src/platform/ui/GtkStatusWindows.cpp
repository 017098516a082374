/*
 * Builds the certificate status window and the signature verification window as modal GTK dialogs.
 * The status window lays out one grid row per StatusRow and returns on any answer. The
 * verification window builds its widgets once and keeps the ones that change in a SignaturePanel
 * on the stack. ShowSignature refills them whenever the combo box picks another signature. The
 * window's dialog loop reopens only for Show certificate, which shows the details of the chosen
 * signature.
 */
#include "platform/ui/GtkSupport.h"
#include "platform/ui/GtkWindows.h"

namespace Platform {
namespace UI {
namespace GtkWindows {

namespace {

using GtkSupport::Text;

GtkWidget* NewGrid() {
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
    return grid;
}

// The widgets of the verification window that change with the signature shown.
struct SignaturePanel {
    // The view whose items the panel shows; it is RunSignatures's argument and outlives the panel.
    const SignaturesView* view = nullptr;
    GtkWidget* dialog = nullptr;
    GtkLabel* serial = nullptr;
    GtkLabel* subject = nullptr;
    GtkLabel* issuer = nullptr;
    // One icon and one text per slot, filled from item.rows by position; rows beyond the fourth
    // are not shown.
    GtkImage* icons[4] = {};
    GtkLabel* texts[4] = {};
    GtkWidget* details = nullptr;  // the timestamp box
    // Value labels in the same order as `values` in ShowSignature and `labels` in RunSignatures:
    // digest, digest algorithm, creation time, serial number, policy. The three must stay in step.
    GtkLabel* timestamp[5] = {};
};

void ShowSignature(SignaturePanel& panel, int index) {
    // The combo box reports -1 when nothing is chosen; that index, and any index past the items,
    // leaves the panel as it is.
    if (index < 0 || static_cast<std::size_t>(index) >= panel.view->items.size()) return;
    const SignatureItemView& item = panel.view->items[static_cast<std::size_t>(index)];
    if (!item.hasCertificate) return;
    gtk_label_set_text(panel.serial, item.certificate.serial.c_str());
    gtk_label_set_text(panel.subject, item.certificate.subject.c_str());
    gtk_label_set_text(panel.issuer, item.certificate.issuer.c_str());
    for (std::size_t i = 0; i < 4; ++i)
        GtkSupport::SetStatus(panel.icons[i], panel.texts[i],
                              i < item.rows.size() ? item.rows[i] : StatusRow());
    const TimestampDetails& t = item.timestamp;
    const std::string* values[5] = {&t.digest, &t.digestAlgorithm, &t.creationTime, &t.serialNumber,
                                    &t.policy};
    for (std::size_t i = 0; i < 5; ++i) gtk_label_set_text(panel.timestamp[i], values[i]->c_str());
    // Without a timestamp the window is the shorter one.
    gtk_widget_set_visible(panel.details, item.hasTimestamp);
    // GTK never makes a window smaller than its contents need, so asking for 1 by 1 shrinks the
    // window to fit the widgets that are now visible.
    gtk_window_resize(GTK_WINDOW(panel.dialog), 1, 1);
}

void SignatureChosen(GtkComboBox* combo, gpointer data) {
    ShowSignature(*static_cast<SignaturePanel*>(data), gtk_combo_box_get_active(combo));
}

// Puts the caption (message `label`) in column 0 of `row` and an empty value label in column 1,
// and returns the value label for later filling.
GtkLabel* AttachField(GtkGrid* grid, int row, int label) {
    gtk_grid_attach(grid, GtkSupport::NewLabel(Text(label)), 0, row, 1, 1);
    GtkWidget* value = GtkSupport::NewLabel("", true);
    gtk_grid_attach(grid, value, 1, row, 1, 1);
    return GTK_LABEL(value);
}

}  // namespace

void RunCertificateStatus(const CertificateStatusView& view) {
    const GtkSupport::Window dialog = GtkSupport::NewDialog(Text(view.title));
    GtkWidget* grid = NewGrid();
    int row = 0;
    // One grid row per status row, in the view's order, starting at row 0.
    for (const StatusRow& status : view.rows)
        GtkSupport::AttachStatusRow(GTK_GRID(grid), row++, status);
    gtk_box_pack_start(GTK_BOX(GtkSupport::ContentArea(dialog.get())), grid, TRUE, TRUE, 0);
    GtkWidget* ok = GtkSupport::AddButton(dialog.get(), Text(view.okButton), GTK_RESPONSE_OK);
    gtk_widget_show_all(dialog.get());
    gtk_widget_grab_focus(ok);
    // Any response, whether the OK button or the close box, ends the call.
    gtk_dialog_run(GTK_DIALOG(dialog.get()));
}

void RunSignatures(const SignaturesView& view) {
    const GtkSupport::Window dialog = GtkSupport::NewDialog(Text(view.title));
    GtkWidget* area = GtkSupport::ContentArea(dialog.get());
    SignaturePanel panel;
    panel.view = &view;
    panel.dialog = dialog.get();

    GtkWidget* top = NewGrid();
    gtk_grid_attach(GTK_GRID(top), GtkSupport::NewLabel(Text(view.labels.select)), 0, 0, 1, 1);
    GtkWidget* combo = gtk_combo_box_text_new();
    for (const SignatureItemView& item : view.items)
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), item.name.c_str());
    gtk_grid_attach(GTK_GRID(top), combo, 1, 0, 1, 1);
    panel.serial = AttachField(GTK_GRID(top), 1, view.labels.serial);
    panel.subject = AttachField(GTK_GRID(top), 2, view.labels.subject);
    panel.issuer = AttachField(GTK_GRID(top), 3, view.labels.issuer);
    gtk_box_pack_start(GTK_BOX(area), top, FALSE, FALSE, 0);

    GtkWidget* checks = NewGrid();
    // The four slots start as empty rows until ShowSignature fills them.
    for (int i = 0; i < 4; ++i)
        GtkSupport::AttachStatusRow(GTK_GRID(checks), i, StatusRow(), &panel.icons[i],
                                    &panel.texts[i]);
    gtk_box_pack_start(GTK_BOX(area), checks, FALSE, FALSE, 0);

    panel.details = gtk_frame_new(Text(view.labels.detailsBox).c_str());
    GtkWidget* stamp = NewGrid();
    gtk_container_set_border_width(GTK_CONTAINER(stamp), 8);
    const int labels[5] = {view.labels.digest, view.labels.digestAlgorithm,
                           view.labels.creationTime, view.labels.serialNumber, view.labels.policy};
    for (int i = 0; i < 5; ++i) panel.timestamp[i] = AttachField(GTK_GRID(stamp), i, labels[i]);
    gtk_container_add(GTK_CONTAINER(panel.details), stamp);
    gtk_box_pack_start(GTK_BOX(area), panel.details, FALSE, FALSE, 0);

    if (view.showCertificateButton && view.details)
        GtkSupport::AddButton(dialog.get(), Text(view.showCertificateButton),
                              GtkSupport::kShowCertificate);
    GtkWidget* ok = GtkSupport::AddButton(dialog.get(), Text(view.okButton), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog.get()), GTK_RESPONSE_OK);

    gtk_widget_show_all(dialog.get());
    // Connected after show_all and before the first selection, so selecting entry 0 below already
    // fills the panel through ShowSignature.
    g_signal_connect(combo, "changed", G_CALLBACK(SignatureChosen), &panel);
    // Hidden after show_all, which had shown it; ShowSignature shows it again for an item with a
    // timestamp.
    gtk_widget_set_visible(panel.details, FALSE);
    // With no items, nothing is selected and the panel stays empty.
    if (!view.items.empty()) gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
    gtk_widget_grab_focus(ok);

    // Only Show certificate brings the window back; OK, Escape or the close box end it.
    while (gtk_dialog_run(GTK_DIALOG(dialog.get())) == GtkSupport::kShowCertificate) {
        const int index = gtk_combo_box_get_active(GTK_COMBO_BOX(combo));
        // The button does nothing while no signature with a certificate is chosen.
        if (index < 0 || static_cast<std::size_t>(index) >= view.items.size() ||
            !view.items[static_cast<std::size_t>(index)].hasCertificate)
            continue;
        GtkSupport::ShowDetails(view.details(static_cast<std::size_t>(index)),
                                GTK_WINDOW(dialog.get()));
        // Back from the details, Enter closes the window rather than reopening them.
        gtk_widget_grab_focus(ok);
    }
}

}  // namespace GtkWindows
}  // namespace UI
}  // namespace Platform
