#pragma once
// Where the user sees each control of the main window in its client area, in
// pixels: a group box's children stand at the box's place (8, 8 for the first,
// 8, 72 for the second) plus their own. Tests check against these literals
// rather than working the places out again the way the window does.

#include <string_view>

#include "core/control_names.h"

namespace testsupport {

struct ControlPlace {
    const char* name;  // GBK, as the layout names the control
    int x, y;
};

inline constexpr ControlPlace kControlPlaces[] = {
    {core::kCreditLink, 244, 368},
    {core::kCreditCaption, 225, 368},
    {core::kNoteLabel, 8, 336},
    {core::kQueryButton, 184, 25},
    {core::kLevelValueLabel, 95, 288},
    {core::kRainValueLabel, 95, 256},
    {core::kLoveValueLabel, 95, 224},
    {core::kLevelCaption, 16, 288},
    {core::kRainCaption, 16, 256},
    {core::kLoveCaption, 16, 224},
    {core::kSunValueLabel, 95, 192},
    {core::kSunCaption, 16, 192},
    {core::kDayVisitValueLabel, 128, 160},
    {core::kDayVisitCaption, 16, 160},
    {core::kVisitCountValueLabel, 128, 128},
    {core::kVisitCountCaption, 16, 128},
    {core::kBrowserBox, 464, 304},
    {core::kZoneLink, 84, 96},
    {core::kZoneLinkCaption, 14, 96},
    {core::kZoneGroup, 8, 72},
    {core::kNumberBox, 83, 29},
    {core::kNumberCaption, 32, 27},
    {core::kInputGroup, 8, 8},
};

// The place of the control with that GBK name; nullptr for no such control.
inline const ControlPlace* PlaceOf(std::string_view name) {
    for (const ControlPlace& place : kControlPlaces)
        if (name == place.name) return &place;
    return nullptr;
}

}  // namespace testsupport
