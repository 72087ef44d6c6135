// The functions of libcurl that the HTTP and FTP clients call, forwarding to
// the library opened on the first call (TLazyLibrary): the station starts
// without loading libcurl and the TLS, Kerberos, LDAP and SSH libraries behind
// it. Without the library every call fails as libcurl itself fails (no handle,
// CURLE_FAILED_INIT), and the clients report that as for any transfer error.
// The names are in parentheses so that curl's type-checking macros of the
// same names are not expanded here.
#include "system/platform/ulazylibrary.h"

#include <cstdarg>

#include <curl/curl.h>

namespace pelvaro {
namespace {

TLazyLibrary &curlLibrary()
{
    static TLazyLibrary library("libcurl.so.4");
    return library;
}

} // namespace
} // namespace pelvaro

// The library's function of that name, looked up once per call site.
#define PELVARO_CURL_FUNCTION(name) PELVARO_LAZY_FUNCTION(pelvaro::curlLibrary(), name)

extern "C" {

CURLcode(curl_global_init)(long flags)
{
    auto *f = PELVARO_CURL_FUNCTION(curl_global_init);
    return f ? f(flags) : CURLE_FAILED_INIT;
}

CURL *(curl_easy_init)(void)
{
    auto *f = PELVARO_CURL_FUNCTION(curl_easy_init);
    return f ? f() : nullptr;
}

void(curl_easy_cleanup)(CURL *handle)
{
    if (auto *f = PELVARO_CURL_FUNCTION(curl_easy_cleanup))
        f(handle);
}

void(curl_easy_reset)(CURL *handle)
{
    if (auto *f = PELVARO_CURL_FUNCTION(curl_easy_reset))
        f(handle);
}

CURLcode(curl_easy_pause)(CURL *handle, int bitmask)
{
    auto *f = PELVARO_CURL_FUNCTION(curl_easy_pause);
    return f ? f(handle, bitmask) : CURLE_FAILED_INIT;
}

// The option's number says its argument's type: a long below 10000, then
// pointers, function pointers, curl_off_t and blobs in steps of 10000.
CURLcode(curl_easy_setopt)(CURL *handle, CURLoption option, ...)
{
    auto *f = PELVARO_CURL_FUNCTION(curl_easy_setopt);
    if (!f)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, option);
    CURLcode result;
    const int kind = int(option);
    if (kind < CURLOPTTYPE_OBJECTPOINT) {
        result = f(handle, option, va_arg(args, long));
    } else if (kind < CURLOPTTYPE_FUNCTIONPOINT) {
        result = f(handle, option, va_arg(args, void *));
    } else if (kind < CURLOPTTYPE_OFF_T) {
        using Callback = void (*)();
        result = f(handle, option, va_arg(args, Callback));
    } else if (kind < CURLOPTTYPE_BLOB) {
        result = f(handle, option, va_arg(args, curl_off_t));
    } else {
        result = f(handle, option, va_arg(args, void *));
    }
    va_end(args);
    return result;
}

// Every kind of information is returned through a pointer.
CURLcode(curl_easy_getinfo)(CURL *handle, CURLINFO info, ...)
{
    auto *f = PELVARO_CURL_FUNCTION(curl_easy_getinfo);
    if (!f)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, info);
    void *target = va_arg(args, void *);
    va_end(args);
    return f(handle, info, target);
}

const char *(curl_easy_strerror)(CURLcode code)
{
    auto *f = PELVARO_CURL_FUNCTION(curl_easy_strerror);
    return f ? f(code) : "the network library libcurl.so.4 cannot be loaded";
}

curl_mime *(curl_mime_init)(CURL *easy)
{
    auto *f = PELVARO_CURL_FUNCTION(curl_mime_init);
    return f ? f(easy) : nullptr;
}

void(curl_mime_free)(curl_mime *mime)
{
    if (auto *f = PELVARO_CURL_FUNCTION(curl_mime_free))
        f(mime);
}

curl_mimepart *(curl_mime_addpart)(curl_mime *mime)
{
    auto *f = PELVARO_CURL_FUNCTION(curl_mime_addpart);
    return f ? f(mime) : nullptr;
}

CURLcode(curl_mime_name)(curl_mimepart *part, const char *name)
{
    auto *f = PELVARO_CURL_FUNCTION(curl_mime_name);
    return f ? f(part, name) : CURLE_FAILED_INIT;
}

CURLcode(curl_mime_filename)(curl_mimepart *part, const char *filename)
{
    auto *f = PELVARO_CURL_FUNCTION(curl_mime_filename);
    return f ? f(part, filename) : CURLE_FAILED_INIT;
}

CURLcode(curl_mime_type)(curl_mimepart *part, const char *mimetype)
{
    auto *f = PELVARO_CURL_FUNCTION(curl_mime_type);
    return f ? f(part, mimetype) : CURLE_FAILED_INIT;
}

CURLcode(curl_mime_data)(curl_mimepart *part, const char *data, size_t datasize)
{
    auto *f = PELVARO_CURL_FUNCTION(curl_mime_data);
    return f ? f(part, data, datasize) : CURLE_FAILED_INIT;
}

CURLcode(curl_mime_filedata)(curl_mimepart *part, const char *filename)
{
    auto *f = PELVARO_CURL_FUNCTION(curl_mime_filedata);
    return f ? f(part, filename) : CURLE_FAILED_INIT;
}

struct curl_slist *(curl_slist_append)(struct curl_slist *list, const char *text)
{
    auto *f = PELVARO_CURL_FUNCTION(curl_slist_append);
    return f ? f(list, text) : nullptr;
}

void(curl_slist_free_all)(struct curl_slist *list)
{
    if (auto *f = PELVARO_CURL_FUNCTION(curl_slist_free_all))
        f(list);
}

CURLM *(curl_multi_init)(void)
{
    auto *f = PELVARO_CURL_FUNCTION(curl_multi_init);
    return f ? f() : nullptr;
}

CURLMcode(curl_multi_cleanup)(CURLM *multi)
{
    auto *f = PELVARO_CURL_FUNCTION(curl_multi_cleanup);
    return f ? f(multi) : CURLM_INTERNAL_ERROR;
}

CURLMcode(curl_multi_add_handle)(CURLM *multi, CURL *easy)
{
    auto *f = PELVARO_CURL_FUNCTION(curl_multi_add_handle);
    return f ? f(multi, easy) : CURLM_INTERNAL_ERROR;
}

CURLMcode(curl_multi_remove_handle)(CURLM *multi, CURL *easy)
{
    auto *f = PELVARO_CURL_FUNCTION(curl_multi_remove_handle);
    return f ? f(multi, easy) : CURLM_INTERNAL_ERROR;
}

CURLMcode(curl_multi_perform)(CURLM *multi, int *running)
{
    auto *f = PELVARO_CURL_FUNCTION(curl_multi_perform);
    return f ? f(multi, running) : CURLM_INTERNAL_ERROR;
}

CURLMcode(curl_multi_poll)(CURLM *multi, struct curl_waitfd extra[], unsigned int count, int timeoutMs, int *numfds)
{
    auto *f = PELVARO_CURL_FUNCTION(curl_multi_poll);
    return f ? f(multi, extra, count, timeoutMs, numfds) : CURLM_INTERNAL_ERROR;
}

CURLMcode(curl_multi_fdset)(CURLM *multi, fd_set *readable, fd_set *writable, fd_set *failed, int *highest)
{
    auto *f = PELVARO_CURL_FUNCTION(curl_multi_fdset);
    if (!f) {
        if (highest)
            *highest = -1;
        return CURLM_INTERNAL_ERROR;
    }
    return f(multi, readable, writable, failed, highest);
}

CURLMsg *(curl_multi_info_read)(CURLM *multi, int *queued)
{
    auto *f = PELVARO_CURL_FUNCTION(curl_multi_info_read);
    if (!f) {
        if (queued)
            *queued = 0;
        return nullptr;
    }
    return f(multi, queued);
}

} // extern "C"

#undef PELVARO_CURL_FUNCTION
