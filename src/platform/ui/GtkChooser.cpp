/*
 * Shows the certificate chooser as a modal GTK dialog and turns the user's answer into row
 * indices. NewTable copies each row and its location into a five-column string list and shows four
 * or five of those columns. RunChooser packs the table into a scrolled dialog, wires RowActivated
 * to it through a ChooserState, and loops on gtk_dialog_run so that some responses (OK with
 * nothing picked, Show certificate) keep the window open. Activating a row answers with that one
 * row. OK and closing the window answer with the current selection, sorted ascending. Any other
 * response answers with nothing.
 */
#include <algorithm>

#include "platform/ui/GtkSupport.h"
#include "platform/ui/GtkWindows.h"

namespace Platform {
namespace UI {
namespace GtkWindows {

namespace {

using GtkSupport::Text;

// Shared with RowActivated through the signal's user data; it lives on RunChooser's stack for the
// whole dialog run.
struct ChooserState {
    GtkWidget* dialog = nullptr;
    // Stays -1 until the user activates a row; RunChooser reads it after the kRowActivated
    // response.
    int activatedRow = -1;
};

// Runs on a double-click or Enter on a row. It records the row's index (the list is flat, so the
// first path index is the row) and ends the current gtk_dialog_run with kRowActivated.
void RowActivated(GtkTreeView*, GtkTreePath* path, GtkTreeViewColumn*, gpointer data) {
    auto* state = static_cast<ChooserState*>(data);
    const gint* indices = gtk_tree_path_get_indices(path);
    if (!indices) return;
    state->activatedRow = indices[0];
    gtk_dialog_response(GTK_DIALOG(state->dialog), GtkSupport::kRowActivated);
}

// Reads the selection as row indices and drops paths without an index or with a negative one. It
// sorts what remains, so rows picked as 4 and then 1 come back as {1, 4}.
std::vector<std::size_t> SelectedRows(GtkTreeSelection* selection) {
    std::vector<std::size_t> rows;
    GList* paths = gtk_tree_selection_get_selected_rows(selection, nullptr);
    for (GList* item = paths; item; item = item->next) {
        const gint* indices = gtk_tree_path_get_indices(static_cast<GtkTreePath*>(item->data));
        if (indices && indices[0] >= 0) rows.push_back(static_cast<std::size_t>(indices[0]));
    }
    // Both the list and every path in it belong to the caller of
    // gtk_tree_selection_get_selected_rows.
    g_list_free_full(paths, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
    std::sort(rows.begin(), rows.end());
    return rows;
}

GtkWidget* NewTable(const ChooserView& view) {
    GtkListStore* store = gtk_list_store_new(5, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
                                             G_TYPE_STRING, G_TYPE_STRING);
    for (std::size_t i = 0; i < view.rows.size(); ++i) {
        const CertificateRow& row = view.rows[i];
        // Rows past the end of `locations` get an empty location: with 3 rows and 2 locations, row
        // 2 shows "".
        const std::string location = i < view.locations.size() ? view.locations[i] : "";
        GtkTreeIter iter;
        gtk_list_store_append(store, &iter);
        gtk_list_store_set(store, &iter, 0, row.subject.c_str(), 1, row.issuer.c_str(), 2,
                           row.expires.c_str(), 3, row.serial.c_str(), 4, location.c_str(), -1);
    }
    GtkWidget* table = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_unref(store);  // the table holds it
    // Model columns 0 to 3 show under columns[0..3]. Column 4 holds the location and gets a header
    // only when locationColumn is non-zero; the break leaves the location in the model with no
    // view column.
    for (int column = 0; column < 5; ++column) {
        const int title = column < 4 ? view.columns[column] : view.locationColumn;
        if (column == 4 && !title) break;
        GtkTreeViewColumn* header = gtk_tree_view_column_new_with_attributes(
            Text(title).c_str(), gtk_cell_renderer_text_new(), "text", column, nullptr);
        gtk_tree_view_column_set_resizable(header, TRUE);
        gtk_tree_view_append_column(GTK_TREE_VIEW(table), header);
    }
    // Single selection unless the view allows several, so OK in a single chooser carries at most
    // one row.
    gtk_tree_selection_set_mode(
        gtk_tree_view_get_selection(GTK_TREE_VIEW(table)),
        view.multipleSelection ? GTK_SELECTION_MULTIPLE : GTK_SELECTION_SINGLE);
    return table;
}

}  // namespace

std::vector<std::size_t> RunChooser(const ChooserView& view) {
    const GtkSupport::Window dialog = GtkSupport::NewDialog(Text(view.title));
    GtkWidget* area = GtkSupport::ContentArea(dialog.get());
    gtk_box_pack_start(GTK_BOX(area), GtkSupport::NewLabel(Text(view.prompt)), FALSE, FALSE, 0);

    GtkWidget* table = NewTable(view);
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_IN);
    gtk_widget_set_size_request(scroller, 620, 220);
    gtk_container_add(GTK_CONTAINER(scroller), table);
    gtk_box_pack_start(GTK_BOX(area), scroller, TRUE, TRUE, 0);

    if (view.showCertificateButton && view.details)
        GtkSupport::AddButton(dialog.get(), Text(view.showCertificateButton),
                              GtkSupport::kShowCertificate);
    GtkSupport::AddButton(dialog.get(), Text(view.cancelButton), GTK_RESPONSE_CANCEL);
    GtkSupport::AddButton(dialog.get(), Text(view.okButton), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog.get()), GTK_RESPONSE_OK);

    ChooserState state;
    state.dialog = dialog.get();
    // &state stays valid for the handler because RunChooser returns only after the dialog loop
    // ends.
    g_signal_connect(table, "row-activated", G_CALLBACK(RowActivated), &state);
    gtk_widget_show_all(dialog.get());
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(table));
    gtk_widget_grab_focus(table);
    // Focusing the table puts its cursor on a row; nothing is chosen until the user picks.
    gtk_tree_selection_unselect_all(selection);

    // gtk_dialog_run returns after each response without closing the window, so `continue` reruns
    // the same dialog with its selection intact.
    while (true) {
        const int response = gtk_dialog_run(GTK_DIALOG(dialog.get()));
        switch (response) {
            case GTK_RESPONSE_OK: {
                std::vector<std::size_t> rows = SelectedRows(selection);
                if (rows.empty()) continue;  // OK without a row: the dialog stays open
                return rows;
            }
            case GtkSupport::kRowActivated:
                if (state.activatedRow < 0) continue;
                return {static_cast<std::size_t>(state.activatedRow)};
            case GtkSupport::kShowCertificate: {
                const std::vector<std::size_t> rows = SelectedRows(selection);
                // Details are shown for the first selected row only, and only when that row is
                // within the view's rows. The button exists only when view.details is set, so the
                // call always has a target.
                if (!rows.empty() && rows.front() < view.rows.size())
                    GtkSupport::ShowDetails(view.details(rows.front()), GTK_WINDOW(dialog.get()));
                continue;
            }
            case GTK_RESPONSE_DELETE_EVENT:
                // The close box: the current selection stands.
                return SelectedRows(selection);
            default:
                return {};  // Cancel, Escape, or the window was destroyed
        }
    }
}

}  // namespace GtkWindows
}  // namespace UI
}  // namespace Platform
