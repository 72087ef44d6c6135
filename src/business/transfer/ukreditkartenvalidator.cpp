/*
 * CheckCreditCard sends the request built by BuildUrl, takes the "id" attribute and the "key"
 * element from the XML reply, and compares the key with a hash it computes itself. Only after a
 * match does it write the id into the order's card payment, so a failure before that leaves the
 * order as it was. ValueText gives the amount for the address and for both hashes, which therefore
 * agree on its spelling.
 */
#include "ukreditkartenvalidator.h"

#include "uauftragsender.h"
#include "business/settings/ulabserverurl.h"
#include "business/settings/uhaendler.h"
#include "business/order/uauftrag.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/usystemsettings.h"
#include "business/settings/uurlbuilder.h"
#include "business/settings/uusersettings.h"
#include "business/settings/uversionsettings.h"
#include "system/net/uhttpclient.h"
#include "system/text/unumbers.h"
#include "system/ukeys.h"
#include "system/ulogfile.h"

#include <pugixml.hpp>

namespace pelvaro {

namespace {
QString Znr()
{
    return QString::number(TApplicationSettings::Instance().VersionSettings().Zentrale().Id);
}
} // namespace

QString TKreditKartenValidator::ValueText(const TAuftrag &auftrag)
{
    return Numbers::FormatDecimalComma(auftrag.GetGesamtbetrag());
}

QString TKreditKartenValidator::BuildUrl(const TAuftrag &auftrag, const QString &auftragNr)
{
    const TApplicationSettings &settings = TApplicationSettings::Instance();
    const QString mail = settings.UserSettings().GetUserMail();
    const QString value = ValueText(auftrag);
    // For order 4711, amount 12,5, mail M and Znr Z the hashed text is "4711:12,5: M:Z". The blank
    // after the second colon is part of it; dropping it would change the key.
    const QString key = TAuftragSender::Md5Hex(auftragNr + QStringLiteral(":") + value + QStringLiteral(": ") + mail
                                               + QStringLiteral(":") + Znr());
    const TSystemSettings &system = settings.SystemSettings();
    // Without servers the host is passed as empty text, so GetFirstServer is not asked on an empty
    // list.
    const QString card = LabServiceUrl(system.Servers.empty() ? QString() : system.GetFirstServer().Host,
                                       system.Urls().Card);
    return card + QStringLiteral("?mail=") + mail + QStringLiteral("&version=")
        + TApplicationSettings::GetFileVersion() + QStringLiteral("&dist=") + settings.VersionSettings().Distribution
        + QStringLiteral("&znr=") + Znr() + QStringLiteral("&id=") + auftragNr + QStringLiteral("&value=") + value
        + QStringLiteral("&mode=check&key=") + TApplicationUrlBuilder::Encode(key);
}

void TKreditKartenValidator::CheckCreditCard(TAuftrag &auftrag, const QString &auftragNr, THttpClient *client)
{
    // The cast gives null for any other kind of payment, so such an order is refused before a
    // request goes out. The check stands outside the try block, and its message reaches the caller
    // unchanged.
    auto *payment = dynamic_cast<const TZahlungsArtKreditKarte *>(&auftrag.ZahlungsArt());
    if (!payment)
        throw Exception(QStringLiteral("TAuftragSender.CheckCreditCard: Invalid payment type"));
    QString reference;
    QString replyKey;
    // BuildUrl works out the same text again from the order, so the order's total must not change
    // before the reply is compared.
    const QString value = ValueText(auftrag);
    try {
        const QString url = BuildUrl(auftrag, auftragNr);
        // Owns the client made here until the reply has been read. The parameter then points into
        // it, so it must not be used after this block.
        std::unique_ptr<THttpClient> own;
        if (!client) {
            own = TApplicationSettings::Instance().ConfigureHttp();
            client = own.get();
        }
        const QByteArray reply = client->Get(url);
        pugi::xml_document doc;
        const pugi::xml_parse_result parsed = doc.load_buffer(reply.constData(), std::size_t(reply.size()));
        if (!parsed)
            throw Exception(Format("Invalid card reply: %s", QString::fromUtf8(parsed.description())));
        const pugi::xml_node root = doc.document_element();
        const pugi::xml_attribute id = root.attribute("id");
        const pugi::xml_node key = root.child("key");
        if (!id || !key)
            throw Exception(QStringLiteral("Invalid card reply: \"id\" or \"key\" is missing"));
        reference = QString::fromUtf8(id.value());
        replyKey = QString::fromUtf8(key.child_value());
    } catch (const EAbort &) {
        // Handlers are tried in order: an abort has to be caught ahead of the general handler to
        // leave here as an abort and not as a card error.
        throw;
    } catch (const EHttpError &e) {
        // A cancelled request keeps its own exception too; the other HTTP errors are logged in
        // detail and reached by the caller as one general message.
        if (e.ErrorKind() == EHttpError::Cancelled)
            throw;
        LogError(e.Message());
        throw Exception(QStringLiteral("Beim Überprüfen der Kreditkartendaten ist ein Fehler aufgetreten."));
    } catch (const std::exception &e) {
        LogError(ExceptionMessage(e));
        throw Exception(QStringLiteral("Beim Überprüfen der Kreditkartendaten ist ein Fehler aufgetreten."));
    }
    // The reply is hashed over less than the request: order number and amount, as in "4711:12,5",
    // followed by the suffix, without mail or Znr. The comparison ignores case because hex digits
    // may come in either.
    const QString expected = TAuftragSender::Md5Hex(auftragNr + QStringLiteral(":") + value + Keys::CardReplySuffix());
    if (replyKey.compare(expected, Qt::CaseInsensitive) != 0)
        throw Exception(QStringLiteral("Die Kreditkarteninformationen sind ungültig."));
    // The payment is changed on a copy that then replaces the order's own. The static_cast relies
    // on the type check at the top and on Clone keeping the type.
    auto payments = auftrag.ZahlungsArt().Clone();
    static_cast<TZahlungsArtKreditKarte *>(payments.get())->Id = reference;
    auftrag.SetZahlungsArt(std::move(payments));
}

} // namespace pelvaro
