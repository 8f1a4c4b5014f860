#pragma once
// The windows' texts in the user's language (app/shared/translation.h chose
// it): the program's own, through the toolkit's _() (window_text.h), and the
// toolkit's ("Cancel", "Save"), from its wxstd catalog among the system's.

namespace app {

// Call once, after UseUserLanguage and before the first window.
void UseToolkitLanguage();

}  // namespace app
