// Which window layer CreateDialogToolkit picks when no window can or may be drawn: always the
// headless one, and without breaking the host (an unopenable display included).

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/DialogToolkit.h"
#include "platform/ui/HeadlessToolkit.h"

namespace {

const char* const kVariables[] = {"DISPLAY",         "WAYLAND_DISPLAY",       "QUORVEX_CHOOSER",
                                  "QUORVEX_CONSENT", "QUORVEX_HMAC_PASSWORD", "QUORVEX_PROGRESS"};

struct ChoiceCase {
    std::string name;
    std::vector<std::pair<const char*, const char*>> environment;
};

class ToolkitChoiceTest : public ::testing::TestWithParam<ChoiceCase> {
protected:
    void SetUp() override {
        for (const char* variable : kVariables) unsetenv(variable);
    }
    void TearDown() override { SetUp(); }
};

TEST_P(ToolkitChoiceTest, IsHeadless) {
    for (const auto& [variable, value] : GetParam().environment) setenv(variable, value, 1);
    const std::unique_ptr<Platform::UI::DialogToolkit> toolkit =
        Platform::UI::CreateDialogToolkit();
    ASSERT_NE(toolkit, nullptr);
    EXPECT_NE(dynamic_cast<Platform::UI::HeadlessToolkit*>(toolkit.get()), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToolkitChoiceTest,
    ::testing::Values(
        ChoiceCase{"NoDisplay", {}}, ChoiceCase{"EmptyDisplay", {{"DISPLAY", ""}}},
        // Scripted answers win over a display, even an empty one ("cancel").
        ChoiceCase{"ScriptedChooser", {{"DISPLAY", ":0"}, {"QUORVEX_CHOOSER", ""}}},
        ChoiceCase{"ScriptedConsent",
                   {{"WAYLAND_DISPLAY", "wayland-0"}, {"QUORVEX_CONSENT", "deny"}}},
        ChoiceCase{"ScriptedPassword", {{"DISPLAY", ":0"}, {"QUORVEX_HMAC_PASSWORD", "x"}}},
        ChoiceCase{"ScriptedProgress", {{"DISPLAY", ":0"}, {"QUORVEX_PROGRESS", "finish"}}},
        // A display that does not answer: GTK cannot start, the dialogs stay headless.
        ChoiceCase{"UnopenableDisplay", {{"DISPLAY", ":987"}}},
        ChoiceCase{"UnopenableWaylandDisplay", {{"WAYLAND_DISPLAY", "quorvex-no-compositor"}}}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return info.param.name; });

}  // namespace
