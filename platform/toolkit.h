#pragma once
// What the window needs of GTK and fontconfig beneath the toolkit, behind
// plain functions.

class wxStaticText;

namespace platform {

// Whether the display the environment names can be opened; the toolkit opens
// it for itself later.
bool OpenDisplay(int* argc, char*** argv);

// A label drawn on one line, left-aligned and vertically centred in its height.
void DrawOnOneLineCentredVertically(wxStaticText* label);

// Loads a fontconfig configuration (XML, UTF-8) on top of the system's, for
// every font the process opens from now on.
void AddFontConfiguration(const char8_t* xml);

}  // namespace platform
