#pragma once
// What a lookup asks the zone's service and how it reads the answer: one
// table for the window's lookup and for many lookups from the command line.

#include <array>
#include <cstddef>

#include "core/text.h"
#include "core/zone_values.h"
#include "web/fetch_page.h"

namespace lookup {

inline constexpr const char* kUserPagePrefix = "http://user.qzone.qq.com/";
inline constexpr const char* kStatisticsPrefix = "http://g.qzone.qq.com/fcg-bin/cgi_emotion_list.fcg?uin=";

// The window's messages (GBK).
inline constexpr const char* kBadNumberMessage = "\xC7\xEB\xCA\xE4\xC8\xEB\xD5\xFD\xC8\xB7\xB5\xC4QQ\xBA\xC5\xC2\xEB";  // 请输入正确的QQ号码
inline constexpr const char* kNoZoneMessage = "\xB8\xC3\xBF\xD5\xBC\xE4\xBD\xFB\xD6\xB9\xB7\xC3\xCE\xCA\xBB\xF2\xCE\xB4\xBF\xAA\xCD\xA8\xBF\xD5\xBC\xE4\xA3\xAC\xBF\xC9\xD2\xD4\xB6\xE0\xB3\xA2\xCA\xD4\xBC\xB8\xB4\xCE\xA3\xA1";  // 该空间禁止访问或未开通空间，可以多尝试几次！

inline constexpr std::size_t kValueCount = core::kZoneValueCount;

// What a lookup of a zone gives: its address and the six values, each as
// its label shows it (GBK), in core::kZoneValues' order.
struct ZoneValues {
    core::Text address;
    std::array<core::Text, kValueCount> values;
};

// Whether the window takes the typed text as a QQ number: 10000 or more, as
// ToInteger reads it.
bool IsQqNumber(const core::Text& typed);
// The two addresses of a number, each carrying the text exactly as typed.
core::Text UserPageAddress(const core::Text& typed);
core::Text StatisticsAddress(const core::Text& typed);
// Whether a fetch brought a statistics reply: a whole reply with a 2xx status
// and a body. An error page, a reply cut short or an empty one is not.
bool IsStatisticsReply(const web::FetchOutcome& outcome, const core::Text& reply);
// Each value of a statistics reply, in core::kZoneValues' order: what stands
// between its key (in quotes, with a colon) and the next ",".
std::array<core::Text, kValueCount> CutValues(const core::Text& reply);
// The zone's values a statistics reply gives for the number typed: its user
// page's address and the values, each cut as its label shows it.
ZoneValues ValuesOf(const core::Text& typed, const core::Text& reply);

}  // namespace lookup
