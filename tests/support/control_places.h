#pragma once
// Where the user sees each control of the main window in its client area, and
// its size, in pixels: a group box's children stand at the box's place (8, 8 for the first,
// 8, 72 for the second) plus their own. Tests check against these literals
// rather than working the places out again the way the window does.

#include <string_view>

#include "core/control_names.h"

namespace testsupport {

struct ControlPlace {
    const char* name;  // GBK, as the layout names the control
    int x, y;
    int width, height;
};

inline constexpr ControlPlace kControlPlaces[] = {
    {core::kCreditLink, 244, 368, 47, 24},
    {core::kCreditCaption, 225, 368, 26, 24},
    {core::kNoteLabel, 8, 336, 288, 24},
    {core::kQueryButton, 184, 25, 96, 24},
    {core::kLevelValueLabel, 95, 288, 80, 24},
    {core::kRainValueLabel, 95, 256, 80, 24},
    {core::kLoveValueLabel, 95, 224, 80, 24},
    {core::kLevelCaption, 16, 288, 64, 24},
    {core::kRainCaption, 16, 256, 72, 24},
    {core::kLoveCaption, 16, 224, 72, 24},
    {core::kSunValueLabel, 95, 192, 80, 24},
    {core::kSunCaption, 16, 192, 74, 24},
    {core::kDayVisitValueLabel, 128, 160, 80, 24},
    {core::kDayVisitCaption, 16, 160, 104, 24},
    {core::kVisitCountValueLabel, 128, 128, 80, 24},
    {core::kVisitCountCaption, 16, 128, 112, 24},
    {core::kBrowserBox, 464, 304, 240, 256},
    {core::kZoneLink, 84, 96, 208, 24},
    {core::kZoneLinkCaption, 14, 96, 80, 24},
    {core::kZoneGroup, 8, 72, 288, 256},
    {core::kNumberBox, 83, 29, 88, 20},
    {core::kNumberCaption, 32, 27, 48, 24},
    {core::kInputGroup, 8, 8, 288, 56},
};

// The place of the control with that GBK name; nullptr for no such control.
inline const ControlPlace* PlaceOf(std::string_view name) {
    for (const ControlPlace& place : kControlPlaces)
        if (name == place.name) return &place;
    return nullptr;
}

}  // namespace testsupport
