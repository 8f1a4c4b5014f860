#pragma once
// For callers that run many requests at once on a TransferEngine: the
// transfer a request of the internet functions makes, and how one ended.

#include <string>
#include <string_view>

#include "platform/internet/internet.h"
#include "platform/internet/transfer.h"

namespace platform {

// What HttpSendRequest sends for a request opened with these parts (server and
// port as InternetConnect takes them, verb and object as HttpOpenRequest does,
// the header block as HttpSendRequest does): the same address, header lines,
// user agent and bounds, the time-outs in force now included.
Transfer::Setup HttpRequestSetup(const std::string& agent, const std::string& server, int port, const std::string& verb,
                                 const std::string& object, std::string_view headerBlock);

// How a transfer ended, as HttpRequestOutcome tells it for a request.
RequestOutcome OutcomeOf(const Transfer& transfer);

}  // namespace platform
