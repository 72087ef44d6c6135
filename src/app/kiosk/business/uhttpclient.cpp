/*
 * Runs one blocking GET per call through libcurl's easy interface and turns failures into
 * exceptions. Get and GetToFile each pick a sink, a byte array or an open file, and pass it to
 * Perform, which sets up a new handle, transfers the body into the sink and then judges the
 * status. Only the configuration is kept between calls, so each request starts without earlier
 * cookies or connections.
 */
#include "uhttpclient.h"

#include <QFile>
#include <QUrl>

#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace pelvaro {

namespace {

void globalInit()
{
    // The first call from any thread runs the initialisation; threads arriving meanwhile wait
    // until it is done.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t toBytes(char *data, size_t size, size_t n, void *user)
{
    static_cast<QByteArray *>(user)->append(data, qsizetype(size * n));
    // libcurl takes any count other than the one it passed in as a failed write and aborts the
    // transfer.
    return size * n;
}

size_t toFile(char *data, size_t size, size_t n, void *user)
{
    auto *file = static_cast<QFile *>(user);
    // A short write, or -1 on an error, differs from the count passed in, so a full disk ends the
    // transfer with a write error.
    return size_t(file->write(data, qint64(size * n)));
}

struct CurlFree { void operator()(CURL *c) const { curl_easy_cleanup(c); } };

} // namespace

THttpClient::THttpClient(THttpConfig config) : m_config(std::move(config)) {}

bool THttpClient::IsAllowedUrl(const QString &url)
{
    const QUrl u(url);
    const QString scheme = u.scheme().toLower();
    return (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) && !u.host().isEmpty();
}

void THttpClient::Perform(const QString &url, void *sink, bool file)
{
    if (!IsAllowedUrl(url))
        throw EConnectionError(Format("Unsupported URL %s", url));
    globalInit();
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl)
        throw EConnectionError(QStringLiteral("HTTP client could not be created"));
    const QByteArray u = url.toUtf8();
    // Starts empty so that the error path can tell whether libcurl wrote a detailed message or
    // only the code's general text is left.
    char error[CURL_ERROR_SIZE] = {0};
    CURL *c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, u.constData());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    // Keeps libcurl from using signals for its time-outs, which would not suit a program with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // IsAllowedUrl sees only the first address; this holds redirects to the same two schemes.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(m_config.connectTimeoutMs));
    // No data for the read time-out: give up.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // libcurl counts whole seconds and 0 switches the check off: 60000 ms gives 60, while 500 ms
    // gives 0 and is raised to 1.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(qMax(1, m_config.readTimeoutMs / 1000)));
    const QByteArray proxy = m_config.proxyHost.toUtf8();
    const QByteArray proxyUser = m_config.proxyUser.toUtf8();
    const QByteArray proxyPassword = m_config.proxyPassword.toUtf8();
    if (!m_config.proxyHost.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_PROXY, proxy.constData());
        if (m_config.proxyPort > 0)
            curl_easy_setopt(c, CURLOPT_PROXYPORT, long(m_config.proxyPort));
        if (!m_config.proxyUser.isEmpty()) {
            curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, proxyUser.constData());
            curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, proxyPassword.constData());
        }
    } else {
        curl_easy_setopt(c, CURLOPT_PROXY, "");
    }
    // The sink travels as void*, so the flag must match its real type: QFile for toFile,
    // QByteArray for toBytes.
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, file ? toFile : toBytes);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, sink);
    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) {
        const QString why = error[0] ? QString::fromUtf8(error) : QString::fromUtf8(curl_easy_strerror(rc));
        throw EConnectionError(Format("HTTP GET %s failed: %s", QUrl(url).adjusted(QUrl::RemoveQuery).toString(), why));
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // Checked after the transfer, so the body of a 404 answer is already in the sink when this
    // raises.
    if (status >= 400)
        throw EHttpError(Format("HTTP/1.1 %d", int(status)), int(status));
}

QByteArray THttpClient::Get(const QString &url)
{
    QByteArray body;
    Perform(url, &body, false);
    return body;
}

void THttpClient::GetToFile(const QString &url, const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EInOutError(Format("%s: %s", fileName, file.errorString()));
    Perform(url, &file, true);
    // QFile buffers its writes; flushing here brings out a disk error that the last write calls
    // did not show.
    if (!file.flush())
        throw EInOutError(Format("%s: %s", fileName, file.errorString()));
}

} // namespace pelvaro
