// The toolkit starts with the program's own theme unless the user has named
// one, and the environment is as it was once the toolkit has started.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/gui/toolkit.h"
#include "tests/support/desktop_session.h"

extern "C" {
#include "test_theme.h"  // generated at build time, C
}

namespace {

enum Outcome { kOk = 0, kNoToolkit = 10, kOtherColour = 11, kThemeLeftSet = 12, kUserThemeLost = 13 };

// In a process of its own (GTK starts once per process): starts the toolkit as
// the program does and tells what a label made afterwards looks like.
int StartToolkit(const char* userTheme, bool wantOwnColour) {
    if (userTheme) setenv("GTK_THEME", userTheme, 1);
    else unsetenv("GTK_THEME");
    test_theme_register_resource();
    platform::StartWithOwnTheme("ZiventaTest");
    int argc = 0;
    if (!gtk_init_check(&argc, nullptr)) return kNoToolkit;
    platform::StartedToolkit();

    GtkWidget* label = gtk_label_new("x");
    GdkRGBA colour;
    gtk_style_context_get_color(gtk_widget_get_style_context(label), GTK_STATE_FLAG_NORMAL, &colour);
    const GdkRGBA ownColour{0x12 / 255.0, 0x34 / 255.0, 0x56 / 255.0, 1.0};
    const bool own = gdk_rgba_equal(&colour, &ownColour);
    if (own != wantOwnColour) return kOtherColour;

    const char* now = std::getenv("GTK_THEME");
    const bool named = userTheme && *userTheme;
    if (!named && now && *now) return kThemeLeftSet;
    if (named && (!now || std::strcmp(now, userTheme) != 0)) return kUserThemeLost;
    return kOk;
}

int InChild(const char* userTheme, bool wantOwnColour) {
    const pid_t pid = fork();
    if (pid == 0) _exit(StartToolkit(userTheme, wantOwnColour));
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(ToolkitTheme, OwnUnlessTheUserNamedOne) {
    testsupport::DesktopSession desktop(false);
    ASSERT_TRUE(desktop.Ok());
    setenv("DISPLAY", desktop.Display().c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 1);

    const struct {
        const char* userTheme;
        bool ownColour;
    } rows[] = {
        {nullptr, true},     // none named: the program's, for widgets made after the start too
        {"", true},          // named empty is none named
        {"Adwaita", false},  // the user's choice stands, and stays in the environment
    };
    for (const auto& row : rows)
        EXPECT_EQ(InChild(row.userTheme, row.ownColour), kOk) << (row.userTheme ? row.userTheme : "(unset)");
}
