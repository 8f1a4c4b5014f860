#pragma once
// The six values a lookup gives of a zone, a row each, in the order the window
// writes its labels: the order of a lookup's values, of a batch's line and
// columns, of the history's columns and of a day's row. Every layer reads its
// part of a row here, so that a value is named in one place.

#include <array>
#include <cstddef>
#include <iterator>

#include "core/control_names.h"
#include "core/translation.h"

namespace core {

// How a change of a value is told: a count that only grows by how much it
// moved; one that starts again each day (today's visits), or a grade, by what
// it is now.
enum class ChangeTold { ByHowMuch, AsItIsNow };

struct ZoneValue {
    const char* key;    // the reply's key, the history's column and a line's key
    const char* label;  // the main window's label that shows it (GBK control name)
    const char* name;   // what people call it in a sentence (English, translated where read)
    const char* title;  // what people call it as a heading or a choice (likewise)
    ChangeTold told;
    // It starts again from 0 each service day: a day's row shows its highest, not its last.
    bool startsEachDay;
};

inline constexpr ZoneValue kZoneValues[] = {
    {"visitcount", kVisitCountValueLabel, N_("all-time views"), N_("Views of all time"), ChangeTold::ByHowMuch, false},
    {"dayvisit", kDayVisitValueLabel, N_("today's visits"), N_("Today's visits"), ChangeTold::AsItIsNow, true},
    {"sun", kSunValueLabel, N_("sunlight"), N_("Sunlight"), ChangeTold::ByHowMuch, false},
    {"love", kLoveValueLabel, N_("love"), N_("Love"), ChangeTold::ByHowMuch, false},
    {"rain", kRainValueLabel, N_("rain-dew"), N_("Rain-dew"), ChangeTold::ByHowMuch, false},
    {"level", kLevelValueLabel, N_("level"), N_("Level"), ChangeTold::AsItIsNow, false},
};
inline constexpr std::size_t kZoneValueCount = std::size(kZoneValues);

// The keys with others before and after them: the columns of a line or a table.
template <std::size_t Before, std::size_t After>
constexpr std::array<const char*, Before + kZoneValueCount + After> KeysBetween(
    const std::array<const char*, Before>& before, const std::array<const char*, After>& after) {
    std::array<const char*, Before + kZoneValueCount + After> keys{};
    for (std::size_t i = 0; i < Before; ++i) keys[i] = before[i];
    for (std::size_t i = 0; i < kZoneValueCount; ++i) keys[Before + i] = kZoneValues[i].key;
    for (std::size_t i = 0; i < After; ++i) keys[Before + kZoneValueCount + i] = after[i];
    return keys;
}

}  // namespace core
