#pragma once
// Why the history could not do what was asked, where the reason has a blank
// (%s) that a number or the system's words fill: a person reads it in their
// language by its shape (batch::ShownReason). The reasons without a blank
// are marked where they are said.

#include "core/translation.h"

namespace history {

inline constexpr const char* kNewerReadOnly = N_("a newer Ziventa wrote it (version %s): it is read, not written");
inline constexpr const char* kNewerUnread = N_("a newer Ziventa wrote it (version %s): this version cannot read it");
inline constexpr const char* kCopyNotMade = N_("the copy cannot be made: %s");
inline constexpr const char* kCopyNotWritten = N_("the copy cannot be written: %s");
inline constexpr const char* kCopyNotPut = N_("the copy cannot be put in its place: %s");

inline constexpr const char* kReasonShapes[] = {kNewerReadOnly, kNewerUnread, kCopyNotMade, kCopyNotWritten, kCopyNotPut};

}  // namespace history
