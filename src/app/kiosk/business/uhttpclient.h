#pragma once

// A small blocking HTTP(S) client over libcurl for the station's requests to the
// lab: GET into memory or into a file, with time-outs and an optional proxy.
// Certificates are checked for https. Failures raise: EConnectionError when the
// server cannot be reached (refused, time-out, name not found, connection cut),
// EHttpError for an answer with status 400 or above.

#include "system/uexception.h"

#include <QByteArray>
#include <QString>

namespace pelvaro {

struct THttpConfig
{
    int connectTimeoutMs = 15000;
    int readTimeoutMs = 60000;   // longest pause without data
    QString proxyHost;           // empty: no proxy
    int proxyPort = 0;
    QString proxyUser;
    QString proxyPassword;       // never logged
};

class EConnectionError : public Exception
{
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EConnectionError"); }
};

class EHttpError : public Exception
{
public:
    EHttpError(QString message, int status) : Exception(std::move(message)), m_status(status) {}
    QString ClassName() const override { return QStringLiteral("EHttpError"); }
    int Status() const { return m_status; }

private:
    int m_status;
};

class THttpClient
{
public:
    explicit THttpClient(THttpConfig config = {});

    QByteArray Get(const QString &url);
    // Writes the body into the file (created or replaced).
    void GetToFile(const QString &url, const QString &fileName);

    static bool IsAllowedUrl(const QString &url); // http or https only

private:
    void Perform(const QString &url, void *sink, bool toFile);
    THttpConfig m_config;
};

} // namespace pelvaro
