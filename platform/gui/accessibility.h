#pragma once

#include <wx/window.h>

class wxDataViewCtrl;

namespace platform {

// What assistive technology (a screen reader, the accessibility tree) reads for
// a control that paints its own text: its name, and that it is a link.
void DescribeAsLink(wxWindow* window, const wxString& text);

// Tells assistive technology that caption names what labelled shows (both ways),
// so that a screen reader announces a value with its meaning.
void LabelWith(wxWindow* labelled, wxWindow* caption);

// What assistive technology reads as the control's description (UTF-8 in wx),
// beside its name: a screen reader says it after the value.
void Describe(wxWindow* window, const wxString& description);

// The name assistive technology reads for a list view (the table inside it).
void NameTable(wxDataViewCtrl* list, const wxString& name);

// What assistive technology reads for a window that draws a chart: its role
// and its name (UTF-8 in wx).
void NameAsChart(wxWindow* window, const wxString& name);

// The window and everything inside it never take the keyboard focus.
void KeepFocusAway(wxWindow* window);

}  // namespace platform
