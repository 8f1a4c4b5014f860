#pragma once
// The names of the main window's controls, as the layout gives them (GBK),
// by the role each plays. A routine reaches a control by its name
// (GetControlText, SetControlText); these say which control a line means.

namespace core {

inline constexpr const char* kInputGroup = "\xB7\xD6\xD7\xE9\xBF\xF2" "1";  // 分组框1
inline constexpr const char* kNumberCaption = "\xB1\xEA\xC7\xA9" "1";  // 标签1
inline constexpr const char* kNumberBox = "\xB1\xE0\xBC\xAD\xBF\xF2" "1";  // 编辑框1
inline constexpr const char* kQueryButton = "\xB0\xB4\xC5\xA5" "1";  // 按钮1

inline constexpr const char* kZoneGroup = "\xB7\xD6\xD7\xE9\xBF\xF2" "2";  // 分组框2
inline constexpr const char* kZoneLinkCaption = "\xB1\xEA\xC7\xA9" "2";  // 标签2
inline constexpr const char* kZoneLink = "\xB3\xAC\xBC\xB6\xC1\xB4\xBD\xD3\xBF\xF2" "1";  // 超级链接框1
inline constexpr const char* kVisitCountCaption = "\xB1\xEA\xC7\xA9" "3";  // 标签3
inline constexpr const char* kVisitCountValueLabel = "\xB1\xEA\xC7\xA9" "4";  // 标签4
inline constexpr const char* kDayVisitCaption = "\xB1\xEA\xC7\xA9" "5";  // 标签5
inline constexpr const char* kDayVisitValueLabel = "\xB1\xEA\xC7\xA9" "6";  // 标签6
inline constexpr const char* kSunCaption = "\xB1\xEA\xC7\xA9" "7";  // 标签7
inline constexpr const char* kSunValueLabel = "\xB1\xEA\xC7\xA9" "8";  // 标签8
inline constexpr const char* kLoveCaption = "\xB1\xEA\xC7\xA9" "9";  // 标签9
inline constexpr const char* kLoveValueLabel = "\xB1\xEA\xC7\xA9" "12";  // 标签12
inline constexpr const char* kRainCaption = "\xB1\xEA\xC7\xA9" "10";  // 标签10
inline constexpr const char* kRainValueLabel = "\xB1\xEA\xC7\xA9" "14";  // 标签14
inline constexpr const char* kLevelCaption = "\xB1\xEA\xC7\xA9" "11";  // 标签11
inline constexpr const char* kLevelValueLabel = "\xB1\xEA\xC7\xA9" "13";  // 标签13

inline constexpr const char* kBrowserBox = "\xB3\xAC\xCE\xC4\xB1\xBE\xE4\xAF\xC0\xC0\xBF\xF2" "1";  // 超文本浏览框1
inline constexpr const char* kNoteLabel = "\xB1\xEA\xC7\xA9" "15";  // 标签15
inline constexpr const char* kCreditCaption = "\xB1\xEA\xC7\xA9" "16";  // 标签16
inline constexpr const char* kCreditLink = "\xB3\xAC\xBC\xB6\xC1\xB4\xBD\xD3\xBF\xF2" "2";  // 超级链接框2

}  // namespace core
