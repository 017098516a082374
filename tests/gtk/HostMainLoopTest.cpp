// A host that initialised GTK itself and runs its own main loop, as a browser does, asks the
// dialog layer for a chooser from inside that loop; on that display a scripted answer still
// makes the dialogs headless. Run under tests/gtk/xvfb_session.py,
// whose person picks "Second" and presses OK: the chooser is a GTK window on the host's own
// display connection, the host's timers go on while it is open, and the host's loop runs on
// after it until the host quits it.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "dialogs/DialogSupport.h"
#include "platform/ui/DialogToolkit.h"
#include "platform/ui/GtkToolkit.h"
#include "platform/ui/HeadlessToolkit.h"

namespace {

using Platform::UI::ChooserView;
using Platform::UI::DialogToolkit;

struct HostState {
    GdkDisplay* display = nullptr;
    bool gtkChosen = false;
    bool sameDisplay = false;
    std::vector<std::size_t> rows;
    int ticksWhileOpen = 0;
    bool dialogOpen = false;
    bool loopWentOn = false;
};

// What the person sees: the title, the rows and the buttons.
ChooserView TwoRows() {
    namespace M = DialogMessages;
    ChooserView view;
    view.title = M::kChooserTitle;
    view.okButton = M::kOk;
    view.cancelButton = M::kCancel;
    view.rows = {{"First", "Host CA", "01.01.2040", "1"}, {"Second", "Host CA", "01.01.2040", "2"}};
    return view;
}

gboolean Tick(gpointer data) {
    auto* state = static_cast<HostState*>(data);
    if (state->dialogOpen) ++state->ticksWhileOpen;
    return G_SOURCE_CONTINUE;
}

gboolean AfterDialog(gpointer data) {
    static_cast<HostState*>(data)->loopWentOn = true;
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

gboolean AskForCertificate(gpointer data) {
    auto* state = static_cast<HostState*>(data);
    const std::unique_ptr<DialogToolkit> toolkit = Platform::UI::CreateDialogToolkit();
    state->gtkChosen = dynamic_cast<Platform::UI::GtkToolkit*>(toolkit.get()) != nullptr;
    if (state->gtkChosen) {
        state->dialogOpen = true;
        state->rows = toolkit->ChooseRows(TwoRows());
        state->dialogOpen = false;
    }
    state->sameDisplay = gdk_display_get_default() == state->display;
    g_idle_add(AfterDialog, state);
    return G_SOURCE_REMOVE;
}

TEST(HostMainLoopTest, ChooserRunsInsideTheHostsLoop) {
    for (const char* variable : Platform::UI::HeadlessToolkit::AnswerVariables())
        unsetenv(variable);
    unsetenv("QUORVEX_DIALOG_LOG");
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display: run under xvfb_session.py";
    HostState state;
    state.display = gdk_display_get_default();
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Host window");
    gtk_widget_show(window);
    const guint timer = g_timeout_add(20, Tick, &state);
    g_idle_add(AskForCertificate, &state);
    gtk_main();
    g_source_remove(timer);
    gtk_widget_destroy(window);

    EXPECT_TRUE(state.gtkChosen);
    EXPECT_EQ(state.rows, std::vector<std::size_t>{1});
    EXPECT_GT(state.ticksWhileOpen, 0) << "the host's timers stopped while the chooser was open";
    EXPECT_TRUE(state.sameDisplay) << "the module replaced the host's display connection";
    EXPECT_TRUE(state.loopWentOn);
}

// Runs after the host test: GTK is up by then, as in a browser.
TEST(HostMainLoopTest, ScriptedAnswerWinsOverADisplay) {
    for (const char* variable : Platform::UI::HeadlessToolkit::AnswerVariables())
        unsetenv(variable);
    for (const char* variable : Platform::UI::HeadlessToolkit::AnswerVariables()) {
        setenv(variable, "", 1);
        const std::unique_ptr<DialogToolkit> toolkit = Platform::UI::CreateDialogToolkit();
        EXPECT_NE(dynamic_cast<Platform::UI::HeadlessToolkit*>(toolkit.get()), nullptr) << variable;
        unsetenv(variable);
    }
    const std::unique_ptr<DialogToolkit> toolkit = Platform::UI::CreateDialogToolkit();
    EXPECT_NE(dynamic_cast<Platform::UI::GtkToolkit*>(toolkit.get()), nullptr)
        << "no GTK windows on the display " << (getenv("DISPLAY") ? getenv("DISPLAY") : "");
}

}  // namespace
