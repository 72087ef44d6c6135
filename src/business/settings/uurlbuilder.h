#pragma once

// Builds the addresses of the lab's web services: a service URL from the system
// settings, optionally put behind an order server's host, the identifying
// parameters chosen by bits, then the request's own parameters.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace pelvaro {

// The identifying values; by default they come from the settings root.
struct TUrlIdentity
{
    QString Version;      // the program file's version
    QString Distribution; // the version settings' distribution
    int Zentrale = 0;     // the head office's id
    int Haendler = 0;     // the station's dealer number
};

class TApplicationUrlBuilder
{
public:
    enum : std::uint8_t { pbVersion = 1, pbDist = 2, pbZnr = 4, pbHnr = 8 };

    TApplicationUrlBuilder() = default;
    explicit TApplicationUrlBuilder(TUrlIdentity identity) : m_identity(std::move(identity)) {}

    // URL := url; unless it already holds "http://" or "https://", a non-empty host
    // is put in front as "http://" + host; then the identifying parameters whose
    // bits are set (version, dist, znr, hnr) and the extra "name=value" texts.
    void Build(const QString &host, const QString &url, std::uint8_t bits, const QStringList &extra = {});
    const QString &Url() const { return m_url; }

    // url + ("?" or "&") + name + "=" + the encoded value.
    static QString AddParam(const QString &url, const QString &name, const QString &value);
    // AddParam for each text, split at its first "=" (no "=": empty name, whole text as value).
    static QString AddParams(const QString &url, const QStringList &params);
    // Form encoding: A-Z a-z 0-9 * @ . _ - $ ! ' ( ) stay, blank -> "+", every other
    // byte of the text in code page 1252 -> "%XX" (characters it lacks become "?").
    static QString Encode(const QString &value);
    // At least four digits with leading zeros: 7 -> "0007", 12345 -> "12345".
    static QString FormatNumber(int value);

private:
    TUrlIdentity identity() const;

    std::optional<TUrlIdentity> m_identity;
    QString m_url;
};

} // namespace pelvaro
