#pragma once
// Owners for libcurl's handles: letting one go releases it.

#include <curl/curl.h>

#include <memory>

namespace platform {

template <auto Fn>
struct CFree {
    template <class T>
    void operator()(T* p) const { Fn(p); }
};
using CurlEasy = std::unique_ptr<CURL, CFree<curl_easy_cleanup>>;
using CurlMulti = std::unique_ptr<CURLM, CFree<curl_multi_cleanup>>;
using CurlList = std::unique_ptr<curl_slist, CFree<curl_slist_free_all>>;

}  // namespace platform
