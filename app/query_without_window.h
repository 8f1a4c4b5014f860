#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace app {

// Looks up each number (UTF-8, as given on the command line) one after the
// other, exactly as a click on the query button does, with no window: the
// controls are a plain store and message boxes are taken down, not shown.
// Writes one JSON object a line to out: the zone's address and the six values
// as the labels would show them, or the message the window would have shown.
// Gives 0 when every number gave its values, 1 otherwise.
int QueryWithoutWindow(const std::vector<std::string>& numbers, std::FILE* out);

// text (UTF-8 meant) as a JSON string, quotes included: characters beyond
// ASCII as they are, control characters escaped; bytes that are not
// well-formed UTF-8 become U+FFFD.
std::string JsonString(std::string_view text);

}  // namespace app
