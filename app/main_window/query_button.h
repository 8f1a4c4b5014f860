#pragma once
// The query button's handler: the window's lookup, kept in the history, and
// what changed since the previous lookup of the same number.

#include <functional>
#include <string>

#include "notify/zone_change.h"

namespace app {

// The lookup (lookup::LookUpTypedNumber), then, when it reached a reply and
// lookups are remembered (the settings' switch, read at each lookup), its
// record, filed under the number without the spaces and tabs typed around
// it. After a lookup of a number seen before, each value label gets a hint:
// the time and value of the previous lookup that gave values, and the change
// ("上次 12-11 20:15：1230，+4"); when the lookup before this one failed,
// when it did ("（12-12 10:00 查询失败）"). A watched number's change goes to
// the change sink. The history file is opened at the
// first lookup; when it is not available the window says so once.
void LookUpKeepAndHint();

// Where the hints go, value label by value label: its GBK control name and
// the hint (UTF-8; empty: none). The window shows them as tooltips.
using HintSink = std::function<void(const char* label, const std::string& hint)>;
void SetHintSink(HintSink sink);

// Where what a watched number's lookup tells goes, when its switch is on,
// once the lookup is kept (notify/zone_change.h): the window tells it on the
// desktop.
using ChangeSink = std::function<void(const std::vector<notify::ZoneChange>& changes)>;
void SetChangeSink(ChangeSink sink);

// The history file the window's lookups go to (for tests; by default the
// XDG state folder's). Takes effect before the first lookup.
void KeepLookupsAt(const std::string& path);
// Where the window's lookups go.
std::string KeptLookupsPath();

}  // namespace app
