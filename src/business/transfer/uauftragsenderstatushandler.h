#pragma once

// Turns a sender's status code and text into the German line the screens show.

#include <QString>
#include <cstdint>

namespace pelvaro {

class TAuftragSender;

class TAuftragSenderStatusHandler
{
public:
    enum TKind { skInformation, skError };

    QString Text;
    TKind Kind = skInformation;

    // From the sender's StatusCode and StatusText.
    void Fill(const TAuftragSender &sender);
    void Fill(std::uint8_t code, const QString &statusText);
};

} // namespace pelvaro
