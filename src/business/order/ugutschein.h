#pragma once

// The voucher of an order: the code the customer entered, what the lab's server
// said about it and the amount it takes off the order. Check asks the lab's
// servers whether the code is good (the first server, then the others in random
// order when one fails); Redeem uses it up when the order is finished and fails
// unless the server confirms the use.

#include "system/uexception.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace pelvaro {

// The server's reply is not a well-formed document.
class EGutscheinParseError : public Exception
{
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EGutscheinParseError"); }
};

enum class TGutscheinMode { Check, Use };

// What the overview tells the customer about a check result.
struct TGutscheinMeldung
{
    enum Art { Keine, Information, Warnung, Fehler };
    Art art = Keine;
    QString text;
};

class TGutschein
{
public:
    // Result codes of Check.
    enum : std::uint8_t {
        grAbgelehnt = 0,        // any other status
        grOk = 1,               // valid, confirmed by the first server
        grOkOhneGewaehr = 2,    // valid, confirmed by another server
        grUserNotFound = 3,     // "user not found"
        grBonNotFound = 4,      // "bon not found"
        grBonOutOfTime = 5,     // "bon out of time"
        grBonUsed = 6,          // "bon used"
    };

    double Value = 0;         // the voucher's value from the server
    double Betrag = 0;        // credited amount: what the voucher takes off the order
    QString Code;             // empty = no voucher
    std::uint8_t Result = 0;  // result of the last check
    double MinValue = 0;      // smallest order total for which the voucher applies
    bool Used = false;        // redeemed
    bool System = false;
    double Gesamtbetrag = 0;  // the order amount the voucher is judged against
    QString ArticleGroup;     // group the voucher is limited to; empty = none
    QString Article;          // article the voucher is limited to; empty = none
    bool Percent = false;

    virtual ~TGutschein() = default;

    void Assign(const TGutschein *source)
    {
        if (source && source != this)
            *this = *source;
    }
    // Empties code, article and article group and resets value, credited
    // amount, result and the system and percent flags; minimum, used flag and
    // order total stay.
    void Clear();
    bool HasCode() const { return !Code.isEmpty(); }

    // Stores the order total and recomputes the credited amount.
    void SetGesamtbetrag(double total);
    // The order total when it is at least the minimum and below the value, else the value.
    void UpdateBetrag();

    // Asks the lab's servers in mode "check" and takes over what the reply says;
    // returns and stores the result code. Every result but 1 and 2 clears the
    // voucher, and so does every failure, which is raised again.
    std::uint8_t Check();
    // Uses the voucher up at the lab (mode "use"). Sets the used flag only when
    // the server confirms with "ok"; any other reply raises. underWay: a request
    // of an earlier run may have used it up unheard, so "bon used" counts as done.
    void Redeem(bool underWay = false);

    struct TAntwort
    {
        QString Host;    // the server that answered
        QByteArray Text; // the reply body
    };
    // Sends the request of the mode to the lab's servers (see the class comment).
    // Raises "Es konnte kein Server zur Überprüfung des Gutscheins erreicht werden."
    // when none answers.
    TAntwort SendRequest(const QString &mail, TGutscheinMode mode) const;

    // The message of the overview for a check result.
    static TGutscheinMeldung GetMeldung(std::uint8_t result);
    // The message of the overview for a failed check.
    static QString GetFehlerMeldung(const std::exception &e);
    // The result code of a reply's status text (exact comparison).
    static std::uint8_t StatusToResult(const QString &status);
    static QString ModeText(TGutscheinMode mode);
};

} // namespace pelvaro
