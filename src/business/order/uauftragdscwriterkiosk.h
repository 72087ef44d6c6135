#pragma once

// The station's order description writer: the base writer with the station's
// six header lines (order line with number, e-mail, edition mark, version and
// surface code; branch; customer's name, street, postcode and town).

#include "uauftragdscwriter.h"

namespace pelvaro {

class TAuftragDscWriterKiosk : public TAuftragDscWriter
{
public:
    using TAuftragDscWriter::TAuftragDscWriter;
    QString ClassName() const override { return QStringLiteral("TAuftragDscWriterKiosk"); }

    // The lab's surface code of the order's first picture line: "0" gloss,
    // "1" matt, "?" for none or an order without picture lines.
    static QString GetOberflaecheCode(const TAuftrag &auftrag);

protected:
    void WriteHeader() override;
};

} // namespace pelvaro
