/*
 * Assembles a request address in a fixed order: host, identifying parameters, then the caller's
 * own. Build keeps the growing text in m_url and sends each parameter through AddParam, which
 * picks the separator and encodes the value. The identity is either the one given to the
 * constructor or is read from the application settings when needed.
 */
#include "uurlbuilder.h"

#include "uapplicationsettings.h"
#include "uhaendler.h"
#include "uusersettings.h"
#include "uversionsettings.h"
#include "system/text/uansitext.h"

namespace pelvaro {

TUrlIdentity TApplicationUrlBuilder::identity() const
{
    // A given identity replaces the settings completely. Without one, the values are read anew and
    // not stored, so a changed dealer number shows in the next Build.
    if (m_identity)
        return *m_identity;
    const TApplicationSettings &root = TApplicationSettings::Instance();
    TUrlIdentity id;
    id.Version = TApplicationSettings::GetFileVersion();
    id.Distribution = root.VersionSettings().Distribution;
    id.Zentrale = root.VersionSettings().Zentrale().Id;
    id.Haendler = root.UserSettings().Haendler().Id;
    return id;
}

QString TApplicationUrlBuilder::FormatNumber(int value)
{
    // Widened to 64 bits first because the smallest int has no positive counterpart. The sign is
    // not counted in the width: -7 gives "-0007".
    const QString digits = QString::number(qAbs(static_cast<qint64>(value))).rightJustified(4, u'0');
    return value < 0 ? u'-' + digits : digits;
}

QString TApplicationUrlBuilder::Encode(const QString &value)
{
    static const QByteArray kept = "*@._-$!'()";
    const QByteArray bytes = AnsiText::FromUnicode(value);
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        // Unsigned, so that bytes above 127 do not turn negative: "ä" is E4 in code page 1252 and
        // becomes "%E4".
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || kept.contains(c))
            out += QChar(b);
        else if (b == ' ')
            out += u'+';
        else
            out += u'%' + QString::number(b, 16).toUpper().rightJustified(2, u'0');
    }
    return out;
}

QString TApplicationUrlBuilder::AddParam(const QString &url, const QString &name, const QString &value)
{
    // Only the value is encoded; the name goes in as it is and must already be fit for a URL.
    return url + (url.contains(u'?') ? u'&' : u'?') + name + u'=' + Encode(value);
}

QString TApplicationUrlBuilder::AddParams(const QString &url, const QStringList &params)
{
    QString result = url;
    for (const QString &p : params) {
        const qsizetype eq = p.indexOf(u'=');
        if (eq < 0)
            result = AddParam(result, QString(), p);
        else
            result = AddParam(result, p.left(eq), p.mid(eq + 1));
    }
    return result;
}

void TApplicationUrlBuilder::Build(const QString &host, const QString &url, std::uint8_t bits,
                                   const QStringList &extra)
{
    m_url = url;
    const bool absolute = m_url.contains(QStringLiteral("http://")) || m_url.contains(QStringLiteral("https://"));
    if (!absolute && !host.isEmpty())
        m_url = QStringLiteral("http://") + host + m_url;
    // With none of these bits set, the settings are not touched at all.
    if (bits & (pbVersion | pbDist | pbZnr | pbHnr)) {
        const TUrlIdentity id = identity();
        if (bits & pbVersion)
            m_url = AddParam(m_url, QStringLiteral("version"), id.Version);
        if (bits & pbDist)
            m_url = AddParam(m_url, QStringLiteral("dist"), id.Distribution);
        if (bits & pbZnr)
            m_url = AddParam(m_url, QStringLiteral("znr"), FormatNumber(id.Zentrale));
        if (bits & pbHnr)
            m_url = AddParam(m_url, QStringLiteral("hnr"), FormatNumber(id.Haendler));
    }
    m_url = AddParams(m_url, extra);
}

} // namespace pelvaro
