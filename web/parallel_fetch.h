#pragma once
// Many fetches at once on one transfer engine (one set of connections, kept
// alive and used again per host), each sent exactly as FetchPageText sends
// it, each ending with its own outcome. Everything stays on the caller's thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/text.h"
#include "platform/internet/transfer.h"
#include "web/fetch_page.h"

namespace web {

class ParallelFetch {
public:
    // keepAtMost: the most of a body kept; a longer reply ends there, failed.
    explicit ParallelFetch(std::size_t keepAtMost = 64u << 20);
    ~ParallelFetch();
    ParallelFetch(const ParallelFetch&) = delete;
    ParallelFetch& operator=(const ParallelFetch&) = delete;

    // Starts a GET of address, as FetchPageText sends it; ticket names it in Turn's answer.
    void Start(std::uint64_t ticket, const core::Text& address);

    struct Done {
        std::uint64_t ticket;
        FetchedText fetched;  // the text up to the body's first zero byte, as FetchPageText gives it
    };
    // Lets every fetch go on, waiting for the network up to `wait` when nothing
    // came; gives the fetches that ended, in the order they ended.
    std::vector<Done> Turn(std::chrono::milliseconds wait);
    std::size_t Running() const { return m_fetches.size(); }
    // Ends every fetch in flight; each comes back from the next Turn, cancelled.
    void CancelAll();
    // Makes a Turn that waits return at once; safe from a signal handler's thread.
    void WakeUp() { m_engine.WakeUp(); }

private:
    struct Fetch;
    std::size_t m_keepAtMost;
    platform::TransferEngine m_engine;
    std::vector<std::unique_ptr<Fetch>> m_fetches;
};

}  // namespace web
