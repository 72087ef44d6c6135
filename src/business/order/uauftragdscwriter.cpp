/*
 * Writes an order as a text file with one line per item and, if asked, packs it into a zip archive
 * with a password. Write collects the whole text in m_text (header, picture lines, voucher, free
 * text line) and touches the disk only when that is complete. The file is then saved in one step,
 * and ZipFile puts an archive in its place after reading it back. The free functions
 * WriteAuftragDsc are the way in for callers: they have the settings' factory make a writer for
 * each call.
 */
#include "uauftragdscwriter.h"

#include "system/files/ufiletools.h"
#include "business/settings/uapplicationsettings.h"
#include "uauftrag.h"
#include "uauftragposition.h"
#include "uauftragpositionbild.h"
#include "uauftraguploadposition.h"
#include "ugutschein.h"
#include "system/text/uansitext.h"
#include "system/uexception.h"
#include "system/ukeys.h"
#include "system/ulogfile.h"
#include "system/text/unumbers.h"
#include "system/files/uziparchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <filesystem>
#include <system_error>

namespace pelvaro {

namespace {

const QString kEmptyAuftragNr = QStringLiteral("999999");
const QString kFreitextArtikelNr = QStringLiteral("999");
// Item texts are both cut and padded to this width; changing it moves the price column of all item
// lines.
constexpr int kTextWidth = 30;

// The fields of a line are cut and padded by characters, and each character
// becomes one byte of the file. A character beyond the 16-bit range (two UTF-16
// units, one "?" in the file) is therefore made one "?" first, so that widths in
// the text and in the file agree and the columns the lab reads stay in place.
QString OneUnitPerCharacter(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Only a complete pair is merged, so four units containing one pair come out as three.
        // Half a pair standing alone is copied as it is.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += u'?';
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

QString PadArtikelNr(const QString &nr)
{
    // Number "7" becomes "007".
    return OneUnitPerCharacter(nr).rightJustified(3, u'0');  // a longer number stays whole
}

QString FormatPrice(double value)
{
    // A price of 12.50 gets two spaces in front. One longer than seven characters is not cut and
    // pushes the rest of the line to the right.
    return Numbers::FormatPoint(value, 2).rightJustified(7, u' ');
}

QString ZipFileName(const QString &fileName)
{
    const QFileInfo info(fileName);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // Only the last extension is replaced: "a.b.dsc" gives "a.b.zip". A dot at the very start does
    // not count as an extension, so ".dsc" gives ".dsc.zip".
    const QString base = dot > 0 ? name.left(dot) : name;
    return QDir(info.path()).filePath(base + QStringLiteral(".zip"));
}

} // namespace

// The writer refers to the order, which cannot be copied, so the order must outlive it.
TAuftragDscWriter::TAuftragDscWriter(TAuftrag &auftrag)
    : m_auftrag(auftrag)
{
}

TAuftragDscWriter::~TAuftragDscWriter() = default;

void TAuftragDscWriter::Write(const QString &auftragNr, const std::vector<TAuftragPositionBild *> &bildPositionen,
                              const std::vector<std::unique_ptr<TAuftragUploadPosition>> &uploadPositionen,
                              const QString &fileName, bool zip)
{
    // The plain pointers are only lent for the call; the caller's vector goes on owning the upload
    // positions.
    std::vector<TAuftragUploadPosition *> plain;
    plain.reserve(uploadPositionen.size());
    for (const auto &u : uploadPositionen)
        plain.push_back(u.get());
    Write(auftragNr, bildPositionen, plain, fileName, zip);
}

void TAuftragDscWriter::Write(const QString &auftragNr, const std::vector<TAuftragPositionBild *> &bildPositionen,
                              const std::vector<TAuftragUploadPosition *> &uploadPositionen, const QString &fileName,
                              bool zip)
{
    m_auftragNr = auftragNr.isEmpty() ? kEmptyAuftragNr : auftragNr;
    // Lets one writer be used again, also after a call that ended in an exception halfway through
    // the text.
    m_text.clear();

    WriteHeader();
    // A picture line without an upload position throws here, before the file is opened, so an
    // existing file stays as it was.
    for (TAuftragPositionBild *line : bildPositionen)
        WriteBildPosition(*line, uploadPositionen);

    if (m_auftrag.HasGutschein()) {
        // This position exists only for the output and never joins the order, so the search for
        // the free text article below cannot find it, although both carry the same number.
        TAuftragPosition voucher;
        voucher.Anzahl = 1;
        voucher.ArtikelNr = kFreitextArtikelNr;
        voucher.Bezeichnung = QStringLiteral("abz.Wertbon");
        voucher.Preis = m_auftrag.Gutschein().Betrag;
        WriteLine(voucher);
    }
    // At most one free text line is written, the first in the order.
    if (const TAuftragPosition *freitext = m_auftrag.FindPositionByArtikelNr(kFreitextArtikelNr))
        WriteFreitextPosition(*freitext);

    // QSaveFile writes to a temporary file and replaces the target in commit(). If an exception
    // leaves this method earlier, the temporary file is dropped and the former file remains.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw EInOutError(Format("Cannot create %s: %s", fileName, file.errorString()));
    const QString error = TFileTools::WriteAll(file, m_text);
    if (!error.isEmpty())
        throw EInOutError(Format("Cannot write %s: %s", fileName, error));
    if (!file.commit())
        throw EInOutError(Format("Cannot write %s: %s", fileName, file.errorString()));

    if (zip)
        ZipFile(fileName);
}

void TAuftragDscWriter::WriteTextLine(const QString &line)
{
    // Texts come from the customer and the catalogue; a line break or other
    // control character inside one must not start a line of its own.
    QString clean = line;
    // Each control character becomes exactly one space, which keeps the columns in place. The line
    // end is appended afterwards, as it would be blanked too.
    for (QChar &c : clean) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u' ';
    }
    m_text.append(AnsiText::FromUnicode(clean));
    m_text.append("\r\n");
}

QString TAuftragDscWriter::GetKorrekturText(const TAuftragPositionBild &line)
{
    QString text = line.AuspraegungCodes;
    qsizetype at = text.indexOf(QStringLiteral("KM"));
    if (at >= 0)
        text.replace(at, 2, QStringLiteral("MIT autom. Korr."));
    // The search respects case, so the "Ko" in the text just put in for KM is not taken for a
    // code. For each code only the first occurrence is replaced.
    at = text.indexOf(QStringLiteral("KO"));
    if (at >= 0)
        text.replace(at, 2, QStringLiteral("OHNE autom. Korr."));
    return text;
}

QString TAuftragDscWriter::GetBildText(const TAuftragPositionBild &line)
{
    QString text = line.Dsc.isEmpty() ? line.Bezeichnung : line.Dsc;
    if (!line.AuspraegungCodes.isEmpty())
        text += u' ' + GetKorrekturText(line);
    // Cutting comes last and can shorten the correction text: a name of 20 characters, a space and
    // "MIT autom. Korr." make 37, of which 30 stay, ending in "MIT autom". Merging pairs
    // beforehand keeps the cut from splitting one.
    return OneUnitPerCharacter(text).left(kTextWidth);
}

QString TAuftragDscWriter::FormatBildPosition(const TAuftragPositionBild &line, const QString &targetName)
{
    // Two prints of article 7 at 1.50 start with "2, 007 ", followed by the 30 characters of text,
    // " EUR", the price in seven places and the target name. GetBildText has already cut the text,
    // so it only needs padding here.
    return QString::number(line.Anzahl) + QStringLiteral(", ") + PadArtikelNr(line.ArtikelNr) + u' '
           + GetBildText(line).leftJustified(kTextWidth, u' ') + QStringLiteral(" EUR") + FormatPrice(line.Preis)
           + QStringLiteral(", ") + targetName;
}

QString TAuftragDscWriter::FormatLine(std::int32_t anzahl, const QString &artikelNr, const QString &name, double preis)
{
    // Unlike a picture line there is no space before EUR, so the price stands one column further
    // left. The closing comma stays although no target name follows.
    return QString::number(anzahl) + QStringLiteral(", ") + PadArtikelNr(artikelNr) + u' '
           + OneUnitPerCharacter(name).left(kTextWidth).leftJustified(kTextWidth, u' ') + QStringLiteral("EUR")
           + FormatPrice(preis)
           + QStringLiteral(", ");
}

void TAuftragDscWriter::WriteBildPosition(TAuftragPositionBild &line,
                                          const std::vector<TAuftragUploadPosition *> &uploadPositionen)
{
    PELVARO_TRY
    {
        const TAuftragUploadPosition *upload = nullptr;
        for (const TAuftragUploadPosition *u : uploadPositionen) {
            // The first upload position containing the line decides the target name; null entries
            // in the list are skipped.
            if (u && u->ContainsPosition(&line)) {
                upload = u;
                break;
            }
        }
        if (!upload)
            throw Exception(QStringLiteral("AuftragPosition was not assigned to UploadPosition"));
        WriteTextLine(FormatBildPosition(line, upload->TargetName));
    }
    // Number and name of the line go into the rethrow because the exception thrown above does not
    // say which line it was.
    PELVARO_RETHROW("%s.WriteBildPosition: Auftragposition class %s, ArtikelNr %s, Bezeichnung %s", ClassName(),
                    QStringLiteral("TAuftragPositionBild"), line.ArtikelNr, line.Bezeichnung)
}

void TAuftragDscWriter::WriteLine(const TAuftragPosition &line)
{
    WriteTextLine(FormatLine(line.Anzahl, line.ArtikelNr, line.Bezeichnung, line.Preis));
}

void TAuftragDscWriter::WriteFreitextPosition(const TAuftragPosition &line, const std::optional<QString> &artikelNr)
{
    // The changes are made to a copy that belongs to no order, so the order's own line keeps its
    // price and name.
    TAuftragPosition copy;
    copy.Assign(&line);
    if (artikelNr)
        copy.ArtikelNr = *artikelNr;
    if (copy.Preis > 0) {
        copy.Bezeichnung = QStringLiteral("zzgl.Freitext");
    } else {
        // The file shows the amount without a sign and the name tells the direction: a price of
        // -5.00 is written as 5.00 under "abz.Wertbon". A price of exactly 0 takes this branch as
        // well.
        copy.Preis = -copy.Preis;
        copy.Bezeichnung = QStringLiteral("abz.Wertbon");
    }
    WriteLine(copy);
}

QString TAuftragDscWriter::GetZipPassword()
{
    return Keys::SettingsPassword();
}

// The plain file is deleted only after the finished archive has its final name. Whatever fails
// before that, the description is still there unpacked.
void TAuftragDscWriter::ZipFile(const QString &fileName)
{
    const QString archive = ZipFileName(fileName);
    // For "order.dsc" this is "order.zip.part", next to the final "order.zip". Being in the same
    // folder, it can take over the final name by a mere rename.
    const QString pending = archive + QStringLiteral(".part");
    // The entry carries the file name alone, without its folder.
    const QString entry = QFileInfo(fileName).fileName();
    PELVARO_TRY
    {
        QFile plain(fileName);
        if (!plain.open(QIODevice::ReadOnly))
            throw EInOutError(Format("Cannot read %s: %s", fileName, plain.errorString()));
        const QByteArray content = plain.readAll();
        plain.close();

        const QString password = GetZipPassword();
        QFile::remove(pending);
        try {
            {
                // The inner block ends the writer's life before the archive is read back and
                // renamed, so it no longer has the file in use.
                TZipWriter writer(pending, password, false);
                // The entry takes over the modification time of the plain file, not the time of
                // packing.
                writer.AddBytes(entry, content, QFileInfo(fileName).lastModified());
                writer.Commit();
            }
            // The new archive must give back exactly what it was given before it
            // replaces the old one.
            if (TZipArchive(pending, password).Read(entry) != content)
                throw EZipError(Format("The archive %s does not give back %s unchanged", pending, entry));
            // With an error code rename does not throw by itself, so the message can name both
            // files. On success it replaces an archive already standing under that name.
            std::error_code ec;
            std::filesystem::rename(pending.toStdString(), archive.toStdString(), ec);
            if (ec)
                throw EInOutError(Format("Cannot rename %s to %s: %s", pending, archive, QString::fromStdString(ec.message())));
        } catch (...) {
            // Also reached when the read-back differs: the partial archive goes, a former archive
            // stays, and the error travels on.
            QFile::remove(pending);
            throw;
        }
    }
    PELVARO_RETHROW("%s.ZipFile(%s)", QStringLiteral("TAuftragDscWriter"), fileName)

    if (!QFile::remove(fileName) && QFileInfo::exists(fileName))
        LogWarning(Format("TAuftragDscWriter.ZipFile: cannot delete %s after packing it", fileName));
}

namespace {

std::unique_ptr<TAuftragDscWriter> CreateWriter(TAuftrag &auftrag)
{
    const auto factory = TApplicationSettings::Instance().GetAuftragDscWriterClass();
    // Without a factory there is nothing to call, so this stops with a clear message before any
    // file is touched.
    if (!factory)
        throw Exception(QStringLiteral("WriteAuftragDsc: the settings name no order description writer"));
    return factory(auftrag);
}

} // namespace

void WriteAuftragDsc(TAuftrag &auftrag, const QString &auftragNr, const std::vector<TAuftragPositionBild *> &bildPositionen,
                     const std::vector<TAuftragUploadPosition *> &uploadPositionen, const QString &fileName, bool zip)
{
    // The writer is a temporary that lives until Write has returned, so nothing carries over from
    // one order to the next.
    CreateWriter(auftrag)->Write(auftragNr, bildPositionen, uploadPositionen, fileName, zip);
}

void WriteAuftragDsc(TAuftrag &auftrag, const QString &auftragNr, const std::vector<TAuftragPositionBild *> &bildPositionen,
                     const std::vector<std::unique_ptr<TAuftragUploadPosition>> &uploadPositionen,
                     const QString &fileName, bool zip)
{
    CreateWriter(auftrag)->Write(auftragNr, bildPositionen, uploadPositionen, fileName, zip);
}

} // namespace pelvaro
