#pragma once
// Why a lookup of the batch gave no values, in English: the "reason" scripts
// read and the history keeps. Each is a shape whose blanks (%s) a number, a
// byte count or another reason fills; a person reads it in their language by
// its shape (batch::ShownReason).

#include <span>

#include "core/translation.h"

namespace batch {

inline constexpr const char* kNoValues = N_("no values in the reply");
// A reason after more than one try: "HTTP 503, 3 tries".
inline constexpr const char* kAfterTries = N_("%s, %s tries");
inline constexpr const char* kNotQqNumber = N_("not a QQ number (%s)");
// Why a given number is not one (the blank of kNotQqNumber).
inline constexpr const char* kLineTooLong = N_("the line is longer than %s bytes");
inline constexpr const char* kHoldsNul = N_("it holds a NUL byte");
inline constexpr const char* kHoldsControl = N_("it holds a control character");
inline constexpr const char* kNotUtf8 = N_("it is not UTF-8");
inline constexpr const char* kNotGbk = N_("it holds a character GBK has no code for");
inline constexpr const char* kTooSmall = N_("the smallest is 10000");
inline constexpr const char* kNoNumber = N_("it is no number");
inline constexpr const char* kEmpty = N_("it is empty");

inline constexpr const char* kBatchReasonShapes[] = {kNoValues, kAfterTries, kNotQqNumber, kLineTooLong,
                                                     kHoldsNul, kHoldsControl, kNotUtf8, kNotGbk,
                                                     kTooSmall, kNoNumber,     kEmpty};

}  // namespace batch
