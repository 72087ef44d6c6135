/*
 * Turns the lab server's XML reply to a voucher request into the fields of the voucher. Check and
 * Redeem share one path: SendRequest fetches a reply, ParseReply makes it a document, and the
 * status word decides what happens. The request carries Code and Gesamtbetrag, so both must be set
 * before either call. Check fills in amounts and restrictions or empties the voucher; Redeem
 * changes nothing but the used flag. Failures leave both as exceptions, which GetFehlerMeldung can
 * turn into text for the customer.
 */
#include "ugutschein.h"

#include "business/settings/uapplicationsettings.h"
#include "business/settings/usystemsettings.h"
#include "business/settings/uurlbuilder.h"
#include "business/settings/uusersettings.h"
#include "business/settings/ulabserverurl.h"
#include "system/net/uhttpclient.h"
#include "system/ulogfile.h"
#include "system/text/unumbers.h"
#include "system/urandomservice.h"

#include <pugixml.hpp>

#include <cmath>
#include <vector>

namespace pelvaro {

namespace {

// The reply document; raises EGutscheinParseError (logged) when it is not well-formed.
pugi::xml_node ParseReply(pugi::xml_document &doc, const QByteArray &text)
{
    const pugi::xml_parse_result parsed = doc.load_buffer(text.constData(), std::size_t(text.size()));
    if (!parsed) {
        const QString reason = Format("Invalid voucher reply: %s at offset %d", QString::fromUtf8(parsed.description()),
                                      static_cast<long long>(parsed.offset));
        LogError(reason);
        throw EGutscheinParseError(reason);
    }
    const pugi::xml_node root = doc.document_element();
    if (!root)
        throw EGutscheinParseError(QStringLiteral("Invalid voucher reply: no document element"));
    // The node points into doc, so the caller must keep doc alive as long as it reads from it.
    return root;
}

pugi::xml_node Required(const pugi::xml_node &root, const char *name)
{
    const pugi::xml_node node = root.child(name);
    // A missing element raises a plain Exception, so GetFehlerMeldung shows its reason instead of
    // the invalid-reply text. An element that is present but empty passes and reads as an empty
    // string.
    if (!node)
        throw Exception(Format("Invalid voucher reply: element \"%s\" is missing", QString::fromLatin1(name)));
    return node;
}

QString Text(const pugi::xml_node &node)
{
    return QString::fromUtf8(node.child_value());
}

// An amount of the reply. "inf" and "nan" do not convert: an endless voucher
// would credit any order in full.
double Amount(const QString &text)
{
    return Numbers::StrToFloat(text);
}


} // namespace

void TGutschein::Clear()
{
    Code.clear();
    Article.clear();
    ArticleGroup.clear();
    Value = 0;
    Betrag = 0;
    Result = grAbgelehnt;
    System = false;
    Percent = false;
}

void TGutschein::SetGesamtbetrag(double total)
{
    Gesamtbetrag = total;
    UpdateBetrag();
}

void TGutschein::UpdateBetrag()
{
    // Caps the credit at the order total: with Value 20 and MinValue 10, a total of 15 credits 15
    // and a total of 50 credits 20.
    if (Gesamtbetrag >= MinValue && Gesamtbetrag < Value)
        Betrag = Gesamtbetrag;
    else
        Betrag = Value;
}

QString TGutschein::ModeText(TGutscheinMode mode)
{
    return mode == TGutscheinMode::Use ? QStringLiteral("use") : QStringLiteral("check");
}

std::uint8_t TGutschein::StatusToResult(const QString &status)
{
    if (status == QLatin1String("ok"))
        return grOk;
    if (status == QLatin1String("user not found"))
        return grUserNotFound;
    if (status == QLatin1String("bon not found"))
        return grBonNotFound;
    if (status == QLatin1String("bon out of time"))
        return grBonOutOfTime;
    if (status == QLatin1String("bon used"))
        return grBonUsed;
    // An unknown or differently spelled status, such as "OK", counts as a refusal.
    return grAbgelehnt;
}

TGutschein::TAntwort TGutschein::SendRequest(const QString &mail, TGutscheinMode mode) const
{
    TApplicationSettings &settings = TApplicationSettings::Instance();
    THttpClient client;
    settings.ConfigureHttp(client);

    TApplicationUrlBuilder builder;
    builder.Build(QString(), settings.SystemSettings().Urls().Bon,
                  TApplicationUrlBuilder::pbDist | TApplicationUrlBuilder::pbZnr | TApplicationUrlBuilder::pbHnr,
                  {QStringLiteral("mail=") + mail, QStringLiteral("code=") + Code,
                   QStringLiteral("mode=") + ModeText(mode),
                   QStringLiteral("gesamtbetrag=") + Numbers::FormatDecimalComma(Gesamtbetrag)});
    const QString path = builder.Url();

    std::vector<QString> hosts;
    for (const auto &server : settings.SystemSettings().Servers)
        hosts.push_back(server.Host);
    // Kept from before the first removal: hosts.size() equals it on the first pass only, which is
    // how the loop knows to take index 0.
    const std::size_t total = hosts.size();

    while (!hosts.empty()) {
        // The first server first; after a failure a random one of the others,
        // the last one left only when it is the only one.
        const std::size_t index =
            hosts.size() == total ? 0 : std::size_t(Services::RandomIndex(int(hosts.size()) - 1));
        const QString host = hosts[index];
        try {
            // A reply ends the search even when it refuses the voucher; the status is judged by
            // the caller.
            return TAntwort{host, client.Get(LabServiceUrl(host, path))};
        } catch (const EAbort &) {
            // An abort ends the whole search instead of counting as a failed server.
            throw;
        } catch (const std::exception &e) {
            LogError(QStringLiteral("Gutschein Validierung failed - ") + host + QStringLiteral(": ") + ExceptionMessage(e));
        }
        // Removing the failed entry makes the loop end, with each entry tried at most once.
        hosts.erase(hosts.begin() + std::ptrdiff_t(index));
    }
    // Also reached when no server is configured.
    throw Exception(QStringLiteral("Es konnte kein Server zur Überprüfung des Gutscheins erreicht werden."));
}

std::uint8_t TGutschein::Check()
{
    try {
        // Old amounts go before the request, while Code and Gesamtbetrag stay because the request
        // sends them.
        Value = 0;
        Betrag = 0;
        MinValue = 0;
        TApplicationSettings &settings = TApplicationSettings::Instance();
        const TAntwort antwort = SendRequest(settings.UserSettings().GetUserMail(), TGutscheinMode::Check);

        pugi::xml_document doc;
        const pugi::xml_node root = ParseReply(doc, antwort.Text);
        std::uint8_t result = StatusToResult(Text(Required(root, "status")));
        if (result == grOk) {
            // The elements are read and checked in locals first, so a bad reply raises before a
            // field is set. That matters for MinValue, which Clear does not reset: it stays at the
            // 0 set above.
            const double value = Amount(Text(Required(root, "value")));
            const double minValue = Amount(Text(Required(root, "minvalue")));
            // A negative voucher would raise the total instead of lowering it.
            if (value < 0 || minValue < 0)
                throw EGutscheinParseError(
                    Format("Invalid voucher reply: negative amount (value %s, minvalue %s)",
                           Text(root.child("value")), Text(root.child("minvalue"))));
            const bool system = Numbers::StrToBool(Text(Required(root, "system")));
            const bool percent = Text(Required(root, "type")).compare(QLatin1String("percent"), Qt::CaseInsensitive) == 0;
            const QString article = Text(Required(root, "article"));
            const QString articleGroup = Text(Required(root, "articlegroup"));
            Value = value;
            // The full value for now; capping is the work of UpdateBetrag, which is not called
            // here.
            Betrag = value;
            MinValue = minValue;
            System = system;
            Percent = percent;
            if (article != QLatin1String("0"))
                Article = article;
            if (!articleGroup.isEmpty())
                ArticleGroup = articleGroup;
            // An "ok" from a server other than the first is lowered from 1 to 2; both codes keep
            // the voucher.
            if (antwort.Host != settings.SystemSettings().GetFirstServer().Host)
                result = grOkOhneGewaehr;
        }
        Result = result;
        // Clear also sets the stored Result back to 0 and empties Code, so the reason for a
        // refusal, such as 5 for an expired voucher, reaches the caller through the return value.
        if (result != grOk && result != grOkOhneGewaehr)
            Clear();
        return result;
    } catch (...) {
        // A failed check leaves no code behind that could pass for an accepted one.
        Clear();
        throw;
    }
}

void TGutschein::Redeem(bool underWay)
{
    const TAntwort antwort =
        SendRequest(TApplicationSettings::Instance().UserSettings().GetUserMail(), TGutscheinMode::Use);
    pugi::xml_document doc;
    const pugi::xml_node root = ParseReply(doc, antwort.Text);
    const QString status = Text(Required(root, "status"));
    // Without underWay the same status falls through to the exception below.
    if (underWay && StatusToResult(status) == grBonUsed) {
        Used = true;
        return;
    }
    // Raising leaves Used as it was and, unlike in Check, keeps Code, so Redeem can be called
    // again.
    if (status != QLatin1String("ok"))
        throw Exception(Format("Voucher %s was not redeemed: server %s answered status \"%s\"", Code, antwort.Host, status));
    Used = true;
}

TGutscheinMeldung TGutschein::GetMeldung(std::uint8_t result)
{
    switch (result) {
    case grOkOhneGewaehr:
        return {TGutscheinMeldung::Information,
                QStringLiteral("Die Gültigkeit des Gutscheins konnte nur begrenzt überprüft werden, da der "
                               "Hauptserver momentan nicht verfügbar ist.")};
    case grUserNotFound:
        return {TGutscheinMeldung::Fehler, QStringLiteral("Benutzer nicht gefunden.")};
    case grBonNotFound:
        return {TGutscheinMeldung::Warnung, QStringLiteral("Der Gutschein konnte nicht gefunden werden")};
    case grBonOutOfTime:
        return {TGutscheinMeldung::Warnung, QStringLiteral("Der Gutschein ist abgelaufen.")};
    case grBonUsed:
        return {TGutscheinMeldung::Warnung, QStringLiteral("Der Gutschein wurde bereits verwendet.")};
    // Codes 0 and 1 end here too: the text is empty and art stays Keine.
    default:
        return {};
    }
}

QString TGutschein::GetFehlerMeldung(const std::exception &e)
{
    // Covers malformed replies and negative amounts; other failures show their own reason after
    // the general text.
    if (dynamic_cast<const EGutscheinParseError *>(&e))
        return QStringLiteral("Ungültige Antwort des Servers. Bitte versuchen Sie es nochmals.");
    return QStringLiteral("Beim überprüfen des Gutscheins ist ein Fehler aufgetreten:\n\n") + ExceptionMessage(e);
}

} // namespace pelvaro
