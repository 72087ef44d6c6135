#pragma once

// What the HTTP and FTP clients share of libcurl: the library's global set-up,
// run once per process before the first handle, and owners that free each kind
// of handle. Included by the clients' sources only.

#include <QByteArray>

#include <memory>
#include <mutex>

#include <curl/curl.h>

namespace pelvaro::curlhandles {

inline void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter
{
    void operator()(CURL *h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter
{
    void operator()(CURLM *h) const { curl_multi_cleanup(h); }
};
struct SlistDeleter
{
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};
struct MimeDeleter
{
    void operator()(curl_mime *m) const { curl_mime_free(m); }
};

using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Multi = std::unique_ptr<CURLM, MultiDeleter>;
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;
using Mime = std::unique_ptr<curl_mime, MimeDeleter>;

// Appends a line (a header, an FTP command); the list keeps its head. A line
// that cannot be allocated is left out.
inline void Append(Slist &list, const QByteArray &line)
{
    curl_slist *l = curl_slist_append(list.get(), line.constData());
    if (l) {
        (void)list.release();
        list.reset(l);
    }
}

} // namespace pelvaro::curlhandles
