// libcurl, loaded when the first transfer needs it rather than at start: with
// its TLS, LDAP, Kerberos and SSH libraries it is some thirty libraries that a
// start would map, relocate and search through, for a window that may never
// look anything up. Each function of libcurl the program calls is defined here
// and goes to the library's own, found once.

#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <mutex>

namespace {

struct Curl {
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_easy_init) easyInit = nullptr;
    CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&curl_easy_pause) easyPause = nullptr;
    decltype(&curl_easy_strerror) easyStrerror = nullptr;
    decltype(&curl_multi_init) multiInit = nullptr;
    decltype(&curl_multi_add_handle) multiAddHandle = nullptr;
    decltype(&curl_multi_remove_handle) multiRemoveHandle = nullptr;
    decltype(&curl_multi_perform) multiPerform = nullptr;
    decltype(&curl_multi_poll) multiPoll = nullptr;
    decltype(&curl_multi_wakeup) multiWakeup = nullptr;
    decltype(&curl_multi_info_read) multiInfoRead = nullptr;
    decltype(&curl_multi_cleanup) multiCleanup = nullptr;
    decltype(&curl_share_init) shareInit = nullptr;
    CURLSHcode (*shareSetopt)(CURLSH*, CURLSHoption, ...) = nullptr;
    decltype(&curl_slist_append) slistAppend = nullptr;
    decltype(&curl_slist_free_all) slistFreeAll = nullptr;
    decltype(&curl_getdate) getdate = nullptr;
    bool complete = false;
};

template <class F>
void Find(void* library, const char* name, F& f, bool& complete) {
    f = reinterpret_cast<F>(dlsym(library, name));
    complete = complete && f != nullptr;
}

// The library's functions; `complete` is false when it or one of them is missing.
const Curl& Library() {
    static Curl curl;
    static std::once_flag once;
    std::call_once(once, [] {
        void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!library) return;
        bool complete = true;
        Find(library, "curl_global_init", curl.globalInit, complete);
        Find(library, "curl_easy_init", curl.easyInit, complete);
        Find(library, "curl_easy_setopt", curl.easySetopt, complete);
        Find(library, "curl_easy_getinfo", curl.easyGetinfo, complete);
        Find(library, "curl_easy_cleanup", curl.easyCleanup, complete);
        Find(library, "curl_easy_pause", curl.easyPause, complete);
        Find(library, "curl_easy_strerror", curl.easyStrerror, complete);
        Find(library, "curl_multi_init", curl.multiInit, complete);
        Find(library, "curl_multi_add_handle", curl.multiAddHandle, complete);
        Find(library, "curl_multi_remove_handle", curl.multiRemoveHandle, complete);
        Find(library, "curl_multi_perform", curl.multiPerform, complete);
        Find(library, "curl_multi_poll", curl.multiPoll, complete);
        Find(library, "curl_multi_wakeup", curl.multiWakeup, complete);
        Find(library, "curl_multi_info_read", curl.multiInfoRead, complete);
        Find(library, "curl_multi_cleanup", curl.multiCleanup, complete);
        Find(library, "curl_share_init", curl.shareInit, complete);
        Find(library, "curl_share_setopt", curl.shareSetopt, complete);
        Find(library, "curl_slist_append", curl.slistAppend, complete);
        Find(library, "curl_slist_free_all", curl.slistFreeAll, complete);
        Find(library, "curl_getdate", curl.getdate, complete);
        curl.complete = complete;  // the library stays loaded for the rest of the run
    });
    return curl;
}

}  // namespace

// Without the library every call fails as libcurl's own calls fail: no handle,
// an error code, nothing done.
//
// libcurl declares these with an enum before the "...": Clang warns that
// va_start after a parameter that may be promoted is undefined. Its enums'
// values all fit an int, which is what the enum is and what is passed, so
// nothing is promoted; the declarations are libcurl's and cannot change.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wvarargs"
#endif
extern "C" {

CURLcode curl_global_init(long flags) {
    return Library().complete ? Library().globalInit(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init() { return Library().complete ? Library().easyInit() : nullptr; }

// The one argument after the option is a long, a pointer or a curl_off_t, as
// the option's number says (libcurl numbers its options by the argument's type).
CURLcode(curl_easy_setopt)(CURL* easy, CURLoption option, ...) {
    if (!Library().complete) return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        result = Library().easySetopt(easy, option, va_arg(arguments, long));
    } else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) {
        result = Library().easySetopt(easy, option, va_arg(arguments, curl_off_t));
    } else {
        result = Library().easySetopt(easy, option, va_arg(arguments, void*));
    }
    va_end(arguments);
    return result;
}

// Every piece of information is given through a pointer.
CURLcode(curl_easy_getinfo)(CURL* easy, CURLINFO info, ...) {
    if (!Library().complete) return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, info);
    const CURLcode result = Library().easyGetinfo(easy, info, va_arg(arguments, void*));
    va_end(arguments);
    return result;
}

void curl_easy_cleanup(CURL* easy) {
    if (Library().complete) Library().easyCleanup(easy);
}

CURLcode curl_easy_pause(CURL* easy, int bitmask) {
    return Library().complete ? Library().easyPause(easy, bitmask) : CURLE_FAILED_INIT;
}

const char* curl_easy_strerror(CURLcode code) {
    return Library().complete ? Library().easyStrerror(code) : "libcurl could not be loaded";
}

CURLM* curl_multi_init() { return Library().complete ? Library().multiInit() : nullptr; }

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy) {
    return Library().complete ? Library().multiAddHandle(multi, easy) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy) {
    return Library().complete ? Library().multiRemoveHandle(multi, easy) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
    return Library().complete ? Library().multiPerform(multi, running) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extra[], unsigned count, int timeoutMs, int* ready) {
    return Library().complete ? Library().multiPoll(multi, extra, count, timeoutMs, ready) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_wakeup(CURLM* multi) {
    return Library().complete ? Library().multiWakeup(multi) : CURLM_INTERNAL_ERROR;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
    return Library().complete ? Library().multiInfoRead(multi, left) : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
    return Library().complete ? Library().multiCleanup(multi) : CURLM_INTERNAL_ERROR;
}

CURLSH* curl_share_init() { return Library().complete ? Library().shareInit() : nullptr; }

// The data to share is an int; lock functions and their data are pointers.
CURLSHcode(curl_share_setopt)(CURLSH* share, CURLSHoption option, ...) {
    if (!Library().complete) return CURLSHE_NOT_BUILT_IN;
    va_list arguments;
    va_start(arguments, option);
    CURLSHcode result;
    if (option == CURLSHOPT_SHARE || option == CURLSHOPT_UNSHARE)
        result = Library().shareSetopt(share, option, va_arg(arguments, int));
    else
        result = Library().shareSetopt(share, option, va_arg(arguments, void*));
    va_end(arguments);
    return result;
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    return Library().complete ? Library().slistAppend(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
    if (Library().complete) Library().slistFreeAll(list);
}

time_t curl_getdate(const char* text, const time_t* unused) {
    return Library().complete ? Library().getdate(text, unused) : -1;
}

}  // extern "C"
