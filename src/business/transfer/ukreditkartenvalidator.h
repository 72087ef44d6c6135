#pragma once

// The card payment check: the lab confirms that an order paid by card is paid,
// with a reply key that proves the answer was made for exactly this order and
// amount; the lab's payment reference goes into the order's card payment.

#include <QString>
#include <functional>

namespace pelvaro {

class TAuftrag;
class THttpClient;

class TKreditKartenValidator
{
public:
    // Returns when the payment is confirmed; raises otherwise. client, when given,
    // sends the request (the sender's, which its cancel reaches); else a client
    // set up by the settings root.
    static void CheckCreditCard(TAuftrag &auftrag, const QString &auftragNr, THttpClient *client = nullptr);
    static QString BuildUrl(const TAuftrag &auftrag, const QString &auftragNr);
    // The amount as it is sent and hashed: shortest decimal text, decimal comma.
    static QString ValueText(const TAuftrag &auftrag);
};

} // namespace pelvaro
