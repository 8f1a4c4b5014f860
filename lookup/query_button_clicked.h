#pragma once

#include <cstddef>

#include "core/control_names.h"
#include "web/fetch_page.h"

namespace lookup {

inline constexpr const char* kUserPagePrefix = "http://user.qzone.qq.com/";
inline constexpr const char* kStatisticsPrefix = "http://g.qzone.qq.com/fcg-bin/cgi_emotion_list.fcg?uin=";

// The six values in the order they are cut out of the reply, each with the
// label it goes to. The labels do not follow the keys' order: each value goes
// to the label on its caption's row.
struct Value {
    const char* key;
    const char* label;  // GBK control name
};
inline constexpr Value kValues[] = {
    {"visitcount", core::kVisitCountValueLabel}, {"dayvisit", core::kDayVisitValueLabel},
    {"sun", core::kSunValueLabel},               {"rain", core::kRainValueLabel},
    {"love", core::kLoveValueLabel},             {"level", core::kLevelValueLabel},
};
// The labels are written after every value has been cut, love before rain:
// 标签4, 标签6, 标签8, 标签12, 标签14, 标签13.
inline constexpr std::size_t kWriteOrder[] = {0, 1, 2, 4, 3, 5};

// How one lookup ended.
struct LookupReport {
    enum class End {
        Refused,  // the typed text is no QQ number: the window has said so (twice)
        Failed,   // no statistics reply came: the window has said so; fetch tells why
        Values,   // the six labels hold the reply's values
        Gone,     // the window closed, or a newer lookup began, while the reply was on its way
    };
    End end = End::Refused;
    web::FetchOutcome fetch;  // of the statistics request, when one was made
};

// The lookup behind the query button: checks the typed number, points the
// zone link and the browser box at the zone, fetches its statistics and
// writes the six values into their labels, or says what went wrong. Only a
// whole reply with a 2xx status is a statistics reply: an error page, a reply
// cut short or an empty one is answered with the message, the labels kept.
LookupReport LookUpTypedNumber();

// The handler of a click on the query button: the lookup above.
void QueryButtonClicked();

}  // namespace lookup
