#include "platform/internet/transfer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "platform/ascii/ascii.h"
#include "platform/internet/cookie_store.h"
#include "platform/internet/internet.h"
#include "platform/internet/user_proxy.h"

namespace platform {
namespace {

constexpr std::size_t kCurlBuffer = 64 * 1024;
constexpr long kMaxRedirects = 20;
// What one response's header lines may take together; a server that sends
// more is not one the program can use.
constexpr std::size_t kMostHeaderBytes = 256 * 1024;

std::vector<std::string> g_connectTo;

// Every transfer alive now, for CancelAllTransfers; one thread touches it.
std::vector<Transfer*>& Live() {
    static std::vector<Transfer*> live;
    return live;
}

// A failure in words of its own, for when curl's particular words are lost
// (OnConnected): curl's own for its code, the redirects as curl says them.
std::string GeneralWords(CURLcode code) {
    if (code == CURLE_TOO_MANY_REDIRECTS) return "Maximum (" + std::to_string(kMaxRedirects) + ") redirects followed";
    return curl_easy_strerror(code);
}

bool Append(CurlList& list, const std::string& line) {
    curl_slist* head = curl_slist_append(list.get(), line.c_str());
    if (!head) return false;  // the old list stays ours
    list.release();
    list.reset(head);
    return true;
}

}  // namespace

// Declared with the internet functions, whose tests use it; it acts here.
// Each transfer makes its own list from these, so a change never pulls a
// list from under a transfer in flight.
void SetConnectTo(const std::vector<std::string>& mappings) { g_connectTo = mappings; }

void CancelAllTransfers() {
    for (Transfer* transfer : Live()) transfer->m_cancelled = true;
}

Transfer::Transfer(Setup setup) : m_setup(std::move(setup)) {
    if (SharedCookieStore()) m_multi.reset(curl_multi_init());
    Start(m_multi.get());
}

Transfer::Transfer(Setup setup, TransferEngine& engine)
    : m_setup(std::move(setup)), m_engineMulti(engine.m_multi.get()), m_engine(&engine) {
    engine.m_transfers.push_back(this);
    Start(m_engineMulti);
}

void Transfer::Start(CURLM* multi) {
    Live().push_back(this);
    m_started = m_lastByte = Clock::now();
    if (SharedCookieStore()) m_easy.reset(curl_easy_init());
    if (!multi || !m_easy) {
        Finish(CURLE_FAILED_INIT);
    } else if (Configure()) {
        m_added = curl_multi_add_handle(multi, m_easy.get()) == CURLM_OK;
        if (!m_added) Finish(CURLE_FAILED_INIT);
    }
}

Transfer::~Transfer() {
    std::vector<Transfer*>& live = Live();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    if (m_engine) {
        std::vector<Transfer*>& mine = m_engine->m_transfers;
        mine.erase(std::remove(mine.begin(), mine.end(), this), mine.end());
    }
    if (m_added) curl_multi_remove_handle(Multi(), m_easy.get());
}

bool Transfer::Configure() {
    for (const std::string& line : m_setup.headers)
        if (!Append(m_headers, line)) return false;
    for (const std::string& mapping : g_connectTo)
        if (!Append(m_connectTo, mapping)) return false;
    // Decided here, once, for every road a request takes: curl is told the
    // proxy or "" (direct), and no_proxy is not read again behind our back,
    // so that the outcome can say whether a proxy was in the way.
    const std::string proxy = m_setup.proxy.empty() ? UserProxyFor(m_setup.url) : m_setup.proxy;
    m_outcome.proxy = WithoutCredentials(proxy);
    CURL* e = m_easy.get();
    CURLcode rc = CURLE_OK;
    const auto set = [&](CURLoption option, auto value) {
        if (rc == CURLE_OK) rc = curl_easy_setopt(e, option, value);
    };
    set(CURLOPT_URL, m_setup.url.c_str());
    set(CURLOPT_USERAGENT, m_setup.agent.c_str());
    set(CURLOPT_PROXY, proxy.c_str());  // curl keeps its own copy
    set(CURLOPT_NOPROXY, "");
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");  // a redirect elsewhere ends the transfer
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, kMaxRedirects);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_HTTP09_ALLOWED, 1L);
    set(CURLOPT_BUFFERSIZE, static_cast<long>(kCurlBuffer));
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_setup.bounds.connect.count()));
    set(CURLOPT_SHARE, SharedCookieStore());
    set(CURLOPT_COOKIEFILE, "");  // the cookie engine, in memory only
    set(CURLOPT_CONNECT_TO, m_connectTo.get());
    set(CURLOPT_HTTPHEADER, m_headers.get());
    set(CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    set(CURLOPT_HEADERDATA, static_cast<void*>(this));
    set(CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    set(CURLOPT_WRITEDATA, static_cast<void*>(this));
    set(CURLOPT_PREREQFUNCTION, &Transfer::OnConnected);
    set(CURLOPT_PREREQDATA, static_cast<void*>(this));
    set(CURLOPT_ERRORBUFFER, m_errorText);
    set(CURLOPT_PRIVATE, static_cast<void*>(this));
    if (m_setup.verb == "POST") {
        set(CURLOPT_POST, 1L);
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_setup.postData.size()));
        set(CURLOPT_POSTFIELDS, m_setup.postData.c_str());
    } else if (m_setup.verb == "HEAD") {
        set(CURLOPT_NOBODY, 1L);
    } else if (m_setup.verb != "GET") {
        set(CURLOPT_CUSTOMREQUEST, m_setup.verb.c_str());
    }
    if (rc != CURLE_OK) Finish(rc);
    return rc == CURLE_OK;
}

// curl calls these from inside curl_multi_perform: nothing may leave them by
// an exception, so a failure (memory, above all) becomes curl's write error.
size_t Transfer::OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const std::size_t n = size * count;
    try {
        t->m_delivered += n;
        t->m_outcome.replyBegan = true;
        t->m_lastByte = Clock::now();
        if (t->m_rawHeaders.size() + n > kMostHeaderBytes) return 0;
        t->HeaderLine(std::string_view(data, n));
        return n;
    } catch (...) {
        return 0;
    }
}

size_t Transfer::OnBody(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const std::size_t n = size * count;
    try {
        bool hold = false;
        t->BodyBytes(data, n, &hold);
        if (hold) return CURL_WRITEFUNC_PAUSE;
        return t->m_outcome.cut ? 0 : n;
    } catch (...) {
        return 0;
    }
}

int Transfer::OnConnected(void* self, char*, char*, int, int) {
    auto* t = static_cast<Transfer*>(self);
    t->m_connected = true;
    t->m_lastByte = Clock::now();
    // Called before each request is sent, a redirect's next one included:
    // what came back before belongs to an earlier reply.
    t->m_outcome.replyBegan = false;
    // Words already there are a failure curl recovered from (a kept-alive
    // connection the server had closed, tried again on a new one). curl
    // writes only a transfer's first failure into the buffer, so the words
    // of how this request ends are lost: Finish says it in general words.
    t->m_errorText[0] = '\0';
    return CURL_PREREQFUNC_OK;
}

void Transfer::HeaderLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.substr(0, 5) == "HTTP/") {  // a new response begins: a redirect's, or after a 1xx
        m_rawHeaders.clear();
        m_sawLocation = false;
    }
    if (line.empty()) return ResponseHeadersEnded();
    if (StartsWithNoCase(line, "location:")) m_sawLocation = true;
    m_rawHeaders.append(line).append("\r\n");
}

void Transfer::ResponseHeadersEnded() {
    const long status = Status();
    const bool interim = status >= 100 && status < 200;
    const bool followed =
        m_sawLocation && (status == 301 || status == 302 || status == 303 || status == 307 || status == 308);
    if (interim || followed) return;
    m_headersIn = true;
    m_finalHeaders = m_rawHeaders;
}

void Transfer::BodyBytes(const char* data, std::size_t n, bool* hold) {
    m_delivered += n;
    m_outcome.replyBegan = true;
    m_lastByte = Clock::now();
    if (!m_headersIn) ResponseHeadersEnded();  // a reply without headers (HTTP/0.9)
    if (!m_headersIn) return;  // a followed redirect's or a 1xx reply's body: not ours
    if (m_setup.keepAtMost > 0) {
        const std::size_t room = m_setup.keepAtMost - std::min(m_setup.keepAtMost, m_body.size());
        m_body.append(data, std::min(n, room));
        if (n > room) m_outcome.cut = true;
        return;
    }
    // Hold at most about one curl buffer: the transfer waits until the owner
    // has taken what is here. Holding back at every chunk is much slower.
    if (Buffered() > 0 && Buffered() + n > kCurlBuffer) {
        m_paused = true;
        *hold = true;
        return;
    }
    if (m_taken > 0 && m_taken >= m_body.size() / 2) {
        m_body.erase(0, m_taken);
        m_taken = 0;
    }
    m_body.append(data, n);
}

void Transfer::Turn(std::chrono::milliseconds wait) {
    if (m_done || m_engine) return;
    if (m_cancelled) return Finish(CURLE_ABORTED_BY_CALLBACK);
    if (m_paused && Buffered() == 0) Resume();
    const std::size_t deliveredBefore = m_delivered;
    int running = 0;
    if (curl_multi_perform(m_multi.get(), &running) != CURLM_OK) return Finish(CURLE_FAILED_INIT);
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(m_multi.get(), &queued)) {
        if (msg->msg == CURLMSG_DONE) return Finish(msg->data.result);
    }
    const std::chrono::milliseconds left = CheckBounds();
    if (m_done || m_delivered != deliveredBefore || m_paused || wait.count() <= 0) return;
    // Never past the next bound, so that a bound ends the transfer on time.
    const auto slice = std::clamp(left, std::chrono::milliseconds(1), wait);
    if (curl_multi_poll(m_multi.get(), nullptr, 0, static_cast<int>(slice.count()), nullptr) != CURLM_OK)
        Finish(CURLE_FAILED_INIT);
}

std::chrono::milliseconds Transfer::CheckBounds() {
    if (m_done) return std::chrono::milliseconds::max();
    if (m_cancelled) {
        Finish(CURLE_ABORTED_BY_CALLBACK);
        return std::chrono::milliseconds::max();
    }
    const Clock::time_point now = Clock::now();
    if (now - m_started > m_setup.bounds.overall) {
        Finish(CURLE_OPERATION_TIMEDOUT, TimedOut::Overall);
        return std::chrono::milliseconds::max();
    }
    if (m_connected && !m_paused && now - m_lastByte > m_setup.bounds.idle) {
        Finish(CURLE_OPERATION_TIMEDOUT, TimedOut::Idle);
        return std::chrono::milliseconds::max();
    }
    auto left = m_setup.bounds.overall - (now - m_started);
    if (m_connected) left = std::min(left, m_setup.bounds.idle - (now - m_lastByte));
    return std::chrono::duration_cast<std::chrono::milliseconds>(left);
}

TransferEngine::TransferEngine() {
    if (SharedCookieStore()) m_multi.reset(curl_multi_init());
}

TransferEngine::~TransferEngine() {
    // Transfers still on the engine leave it first: their handles are in it.
    for (Transfer* t : std::vector<Transfer*>(m_transfers)) {
        if (t->m_added) curl_multi_remove_handle(m_multi.get(), t->m_easy.get());
        t->m_added = false;
        t->m_engine = nullptr;
        t->m_engineMulti = nullptr;
    }
}

std::size_t TransferEngine::Running() const {
    return static_cast<std::size_t>(
        std::count_if(m_transfers.begin(), m_transfers.end(), [](const Transfer* t) { return !t->Done(); }));
}

void TransferEngine::WakeUp() {
    if (m_multi) curl_multi_wakeup(m_multi.get());
}

void TransferEngine::Turn(std::chrono::milliseconds wait) {
    if (!m_multi) {
        for (Transfer* t : std::vector<Transfer*>(m_transfers)) t->Finish(CURLE_FAILED_INIT);
        return;
    }
    std::size_t deliveredBefore = 0;
    for (Transfer* t : m_transfers) {
        if (t->m_paused && t->Buffered() == 0) t->Resume();
        deliveredBefore += t->m_delivered;
    }
    int running = 0;
    if (curl_multi_perform(m_multi.get(), &running) != CURLM_OK) {
        for (Transfer* t : std::vector<Transfer*>(m_transfers)) t->Finish(CURLE_FAILED_INIT);
        return;
    }
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(m_multi.get(), &queued)) {
        if (msg->msg != CURLMSG_DONE) continue;
        void* owner = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &owner);
        if (owner) static_cast<Transfer*>(owner)->Finish(msg->data.result);
    }
    auto left = std::chrono::milliseconds::max();
    std::size_t deliveredAfter = 0;
    bool anyDone = false;
    for (Transfer* t : std::vector<Transfer*>(m_transfers)) {
        left = std::min(left, t->CheckBounds());
        deliveredAfter += t->m_delivered;
        anyDone = anyDone || t->Done();
    }
    // Something for the owner: it looks before anything waits.
    if (deliveredAfter != deliveredBefore || anyDone || wait.count() <= 0) return;
    // With no transfer in flight too: curl_multi_poll then sleeps for the
    // whole time-out (unlike curl_multi_wait), and WakeUp ends the sleep; an
    // owner waiting for its next start, a retry or its input uses no CPU.
    const auto slice = std::clamp(left, std::chrono::milliseconds(1), wait);
    curl_multi_poll(m_multi.get(), nullptr, 0, static_cast<int>(slice.count()), nullptr);
}

void Transfer::Resume() {
    if (!m_paused) return;
    m_paused = false;
    m_lastByte = Clock::now();
    // May hand over the held chunk at once, and may hold back again.
    if (curl_easy_pause(m_easy.get(), CURLPAUSE_CONT) != CURLE_OK) Finish(CURLE_FAILED_INIT);
}

void Transfer::Finish(CURLcode code, TimedOut timedOut) {
    if (m_done) return;
    m_done = true;
    if (code == CURLE_WRITE_ERROR && m_outcome.cut) code = CURLE_OK;  // we ended it, at the cap
    // curl's own time-out is its connect bound: the others are ours.
    if (code == CURLE_OPERATION_TIMEDOUT && timedOut == TimedOut::No) timedOut = TimedOut::Connecting;
    m_outcome.code = code;
    m_outcome.status = Status();
    m_outcome.timedOut = timedOut;
    switch (timedOut) {
        case TimedOut::No: break;
        case TimedOut::Connecting: m_outcome.bound = m_setup.bounds.connect; break;
        case TimedOut::Idle: m_outcome.bound = m_setup.bounds.idle; break;
        case TimedOut::Overall: m_outcome.bound = m_setup.bounds.overall; break;
    }
    curl_off_t retryAfter = 0;
    if (m_easy && curl_easy_getinfo(m_easy.get(), CURLINFO_RETRY_AFTER, &retryAfter) == CURLE_OK && retryAfter != 0)
        m_outcome.retryAfter = std::chrono::seconds(retryAfter);
    if (code != CURLE_OK) {
        m_outcome.error = m_errorText[0] ? std::string(m_errorText) : GeneralWords(code);
        if (m_easy) curl_easy_getinfo(m_easy.get(), CURLINFO_OS_ERRNO, &m_outcome.osErrno);
    }
    if (m_added) {
        curl_multi_remove_handle(Multi(), m_easy.get());
        m_added = false;
    }
    if (code == CURLE_OK && !m_headersIn) {
        m_headersIn = true;
        m_finalHeaders = m_rawHeaders;
    }
}

std::size_t Transfer::Take(char* out, std::size_t n) {
    n = std::min(n, Buffered());
    if (n == 0) return 0;
    std::memcpy(out, m_body.data() + m_taken, n);
    m_taken += n;
    if (Buffered() == 0) {
        m_body.clear();
        m_taken = 0;
    }
    return n;
}

std::string Transfer::TakeAll() {
    std::string all = std::move(m_body);
    if (m_taken > 0) all.erase(0, m_taken);
    m_body.clear();
    m_taken = 0;
    return all;
}

std::string Transfer::EffectiveUrl() const {
    char* url = nullptr;
    if (m_easy && curl_easy_getinfo(m_easy.get(), CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) return url;
    return m_setup.url;
}

std::string Transfer::ContentType() const {
    char* type = nullptr;
    if (m_easy && curl_easy_getinfo(m_easy.get(), CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) return type;
    return {};
}

long Transfer::Status() const {
    long status = 0;
    if (m_easy) curl_easy_getinfo(m_easy.get(), CURLINFO_RESPONSE_CODE, &status);
    return status;
}

long long Transfer::ContentLength() const {
    curl_off_t size = -1;
    if (!m_easy || curl_easy_getinfo(m_easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size) != CURLE_OK) return -1;
    return size;
}

}  // namespace platform
