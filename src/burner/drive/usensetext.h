#pragma once

// English texts of failed SCSI commands: the sense key and the additional sense
// code with its qualifier, as the drive access class reports them.

#include <QString>
#include <array>

namespace pelvaro {

class TSenseText
{
public:
    // The text of the request's outcome: status, host and target status, refined
    // by the sense data; empty for a complete or pending request.
    static QString ErrorText(quint8 aspi, quint8 host, quint8 target, const std::array<quint8, 32> &sense);
    // The sense key's text of valid sense data ("ILLEGAL REQUEST", ...).
    static QString KeyText(const std::array<quint8, 32> &sense);
    // The description of an additional sense code and qualifier in capitals, or
    // the two numbers in decimal ("153,1") when the table lacks the pair.
    static QString AdditionalText(quint8 asc, quint8 ascq);
};

} // namespace pelvaro
