#pragma once

// The order description file ("auftrag.dsc") that travels with every order to
// the lab's order intake: a header that identifies order, customer and dealer
// (written by the edition's subclass), one line per picture line, and closing
// lines for a voucher and a free-text amount. 8-bit text (code page 1252),
// every line ended by CR LF, amounts with two decimals and a decimal point.
//
// The file is written through a temporary name and renamed into place, so a
// failure never leaves half a description file. The zipped form is packed and
// checked next to the old archive and only then replaces it; the plain file is
// removed once the archive holds it.

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace pelvaro {

class TAuftrag;
class TAuftragPosition;
class TAuftragPositionBild;
class TAuftragUploadPosition;

class TAuftragDscWriter
{
public:
    explicit TAuftragDscWriter(TAuftrag &auftrag);
    virtual ~TAuftragDscWriter();
    TAuftragDscWriter(const TAuftragDscWriter &) = delete;
    TAuftragDscWriter &operator=(const TAuftragDscWriter &) = delete;

    virtual QString ClassName() const { return QStringLiteral("TAuftragDscWriter"); }

    // The dealer number for the header; unset: the user settings' dealer.
    std::optional<int> HaendlerId;

    // Writes the whole file: header, the given picture lines (each with the first
    // upload file that contains it), the voucher line, the free-text line; then,
    // with zip, packs it. An empty order number becomes "999999".
    void Write(const QString &auftragNr, const std::vector<TAuftragPositionBild *> &bildPositionen,
               const std::vector<TAuftragUploadPosition *> &uploadPositionen, const QString &fileName, bool zip);
    void Write(const QString &auftragNr, const std::vector<TAuftragPositionBild *> &bildPositionen,
               const std::vector<std::unique_ptr<TAuftragUploadPosition>> &uploadPositionen, const QString &fileName,
               bool zip);

    // The line text of a picture line: its dsc text (its name when that is
    // empty), with the correction text of its option codes; at most 30 characters.
    static QString GetBildText(const TAuftragPositionBild &line);
    // The option codes with the first "KM" and then the first "KO" spelled out.
    static QString GetKorrekturText(const TAuftragPositionBild &line);
    // The password of the zipped form (the settings archives' password).
    static QString GetZipPassword();
    // Packs the description file into "<name>.zip" (see the class comment).
    static void ZipFile(const QString &fileName);

    // The text of one picture line and of one closing line, without CR LF.
    static QString FormatBildPosition(const TAuftragPositionBild &line, const QString &targetName);
    static QString FormatLine(std::int32_t anzahl, const QString &artikelNr, const QString &name, double preis);

protected:
    // The edition's header lines; called once before the order lines.
    virtual void WriteHeader() = 0;

    // Appends one line (control characters become blanks; converted to code
    // page 1252, ended by CR LF).
    void WriteTextLine(const QString &line);
    TAuftrag &Auftrag() const { return m_auftrag; }
    const QString &AuftragNr() const { return m_auftragNr; }

    void WriteBildPosition(TAuftragPositionBild &line, const std::vector<TAuftragUploadPosition *> &uploadPositionen);
    void WriteLine(const TAuftragPosition &line);
    void WriteFreitextPosition(const TAuftragPosition &line, const std::optional<QString> &artikelNr = std::nullopt);

private:
    TAuftrag &m_auftrag;
    QString m_auftragNr;
    QByteArray m_text;
};

// Writes an order's description file with the writer the settings root names.
void WriteAuftragDsc(TAuftrag &auftrag, const QString &auftragNr, const std::vector<TAuftragPositionBild *> &bildPositionen,
                     const std::vector<TAuftragUploadPosition *> &uploadPositionen, const QString &fileName, bool zip);
void WriteAuftragDsc(TAuftrag &auftrag, const QString &auftragNr, const std::vector<TAuftragPositionBild *> &bildPositionen,
                     const std::vector<std::unique_ptr<TAuftragUploadPosition>> &uploadPositionen,
                     const QString &fileName, bool zip);

} // namespace pelvaro
