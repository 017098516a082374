#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "platform/ui/DialogToolkit.h"
#include "platform/ui/GtkWindowsModule.h"

// What the GTK windows share: texts, the modal dialog frame, status icons and the certificate
// details window. Main thread only, with GTK initialised.
namespace Platform {
namespace UI {
namespace GtkSupport {

// Destroys a top-level window when the dialog that made it returns. Holds a reference of its
// own, so a window something else destroyed meanwhile is still safe to release.
struct WidgetDestroyer {
    void operator()(GtkWidget* widget) const {
        gtk_widget_destroy(widget);
        g_object_unref(widget);
    }
};
using Window = std::unique_ptr<GtkWidget, WidgetDestroyer>;

// Extra responses of our dialogs (GTK's own ones are negative).
enum Response : int { kShowCertificate = 1, kRowActivated = 2, kFinished = 3 };

// Where Text finds the messages (the loading module's message file).
void SetMessageText(MessageText text);
// Message `number` in the current language; "" for 0.
std::string Text(int number);

// A modal dialog centred on the screen (or on `parent`), titled `title`, with no buttons
// yet. Escape answers GTK_RESPONSE_CANCEL; the window's close box GTK_RESPONSE_DELETE_EVENT.
Window NewDialog(const std::string& title, GtkWindow* parent = nullptr);

// A button labelled `text` (taken as it stands, no mnemonics) answering `response`.
GtkWidget* AddButton(GtkWidget* dialog, const std::string& text, int response);

// The dialog's content area, a vertical box with the usual border.
GtkWidget* ContentArea(GtkWidget* dialog);

// A left-aligned label; `selectable` lets the user copy the value.
GtkWidget* NewLabel(const std::string& text, bool selectable = false);

// A hidden-text entry for a password or PIN; Enter answers the dialog's default response.
GtkWidget* NewPasswordEntry();
// Empties an entry (null: nothing); GTK's entry buffer overwrites the text it drops.
void ClearEntry(GtkWidget* entry);

// The icon of a status row and the row's text.
void SetStatus(GtkImage* image, GtkLabel* label, const StatusRow& row);
// A new icon and label pair appended at `row` of `grid` (icon in column 0).
void AttachStatusRow(GtkGrid* grid, int row, const StatusRow& status, GtkImage** image = nullptr,
                     GtkLabel** label = nullptr);

// Shows `view` in a modal window over `parent` until the user closes it.
void ShowDetails(const CertificateDetailsView& view, GtkWindow* parent);

}  // namespace GtkSupport
}  // namespace UI
}  // namespace Platform
