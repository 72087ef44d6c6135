/*
 * Loads and saves settings kept as one XML entry of an encrypted zip archive. On loading, bytes go
 * from OpenZipStream through ParseDocument into a pugixml tree, then to the virtual Upgrade and
 * LoadFromXml; saving parses the stored entry again, lets SaveToXml change the tree and sends it
 * through SerializeDocument back into the archive. The tree is local to each Load or Save, so an
 * override must copy out what it needs and keep no node handles. Between calls the base object
 * holds just the path override and the load-on-construction flag. The static helpers convert
 * between node text and typed values for the derived classes.
 */
#include "usettings.h"

#include "system/text/uansitext.h"
#include "system/uexception.h"
#include "system/ukeys.h"
#include "system/ulogfile.h"
#include "system/text/unumbers.h"
#include "system/uplatform.h"
#include "system/files/uziparchive.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <pugixml.hpp>
#include <cstdint>
#include <limits>
#include <sstream>

namespace pelvaro {

namespace {

// ---------------------------------------------------------------------------
// 8-bit encodings. The document is handled in UTF-8; files that declare
// ISO-8859-1 or windows-1252 are converted on reading and converted back on
// writing. Characters the 8-bit set lacks are written as character references.

enum class EightBit { None, Latin1, Windows1252 };

// windows-1252's characters of the bytes 0x80..0x9F (the code page module's table).
const QString &cp1252High()
{
    // Built once, on first use. Both directions rely on position i standing for byte 0x80 + i, so
    // the table must keep exactly one UTF-16 unit per byte.
    static const QString high = [] {
        QByteArray bytes;
        for (int b = 0x80; b <= 0x9F; ++b)
            bytes.append(static_cast<char>(b));
        return AnsiText::ToUnicode(bytes);
    }();
    return high;
}

// None covers UTF-8 and any name not listed here; such documents are left to pugixml on reading
// and written as UTF-8.
EightBit encodingByName(const QString &name)
{
    const QString n = name.trimmed().toLower();
    if (n == u"iso-8859-1" || n == u"iso8859-1" || n == u"iso_8859-1" || n == u"latin1" || n == u"latin-1"
        || n == u"l1" || n == u"iso-ir-100" || n == u"cp819" || n == u"ibm819")
        return EightBit::Latin1;
    if (n == u"windows-1252" || n == u"cp1252" || n == u"x-cp1252" || n == u"win-1252")
        return EightBit::Windows1252;
    return EightBit::None;
}

EightBit declaredEncoding(const QByteArray &bytes)
{
    // A byte order mark outranks the declaration: the text is then UTF-8 or UTF-16 whatever name
    // the prolog gives.
    if (bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return EightBit::None;
    static const QRegularExpression decl(
        QStringLiteral("^\\s*<\\?xml[^>]*?encoding\\s*=\\s*[\"']([^\"']+)[\"']"));
    // Latin-1 maps each byte to one character, so the pattern can run before the real encoding is
    // known. A declaration has to close its encoding value within the first 256 bytes to be seen.
    const auto m = decl.match(QString::fromLatin1(bytes.left(256)));
    return m.hasMatch() ? encodingByName(m.captured(1)) : EightBit::None;
}

QString decode8Bit(const QByteArray &bytes, EightBit enc)
{
    QString out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Just these 32 bytes differ between the two sets: 0x80 becomes U+20AC under windows-1252
        // but U+0080 under Latin-1. Elsewhere the byte value is the code point.
        if (enc == EightBit::Windows1252 && b >= 0x80 && b <= 0x9F)
            out.append(cp1252High().at(b - 0x80));
        else
            out.append(QChar(b));
    }
    return out;
}

// Returns the byte for a code point, or -1 when the set has none, which makes encode8Bit write a
// reference.
int encode8BitChar(char32_t cp, EightBit enc)
{
    if (cp < 0x80)
        return static_cast<int>(cp);
    if (enc == EightBit::Windows1252) {
        // The range test has to precede the cast: U+120AC cut to 16 bits would be 0x20AC and pass
        // for the euro sign. The euro itself is found at index 0 and gives 0x80.
        const qsizetype i = cp <= 0xFFFF ? cp1252High().indexOf(QChar(static_cast<char16_t>(cp))) : -1;
        if (i >= 0)
            return 0x80 + static_cast<int>(i);
        if (cp >= 0xA0 && cp <= 0xFF)
            return static_cast<int>(cp);
        return -1;
    }
    return cp <= 0xFF ? static_cast<int>(cp) : -1;
}

QByteArray encode8Bit(const QString &text, EightBit enc)
{
    QByteArray out;
    out.reserve(text.size());
    // UCS-4 joins surrogate pairs, so a character above U+FFFF yields one reference instead of two
    // invalid halves. In Latin-1 the euro sign comes out as "&#x20AC;".
    const auto codePoints = text.toUcs4();
    for (const char32_t cp : codePoints) {
        const int b = encode8BitChar(cp, enc);
        if (b >= 0)
            out.append(static_cast<char>(b));
        else
            out.append("&#x" + QByteArray::number(static_cast<uint>(cp), 16).toUpper() + ';');
    }
    return out;
}

// pugixml hands over the output in chunks, so write must append and never replace.
struct ByteWriter : pugi::xml_writer
{
    QByteArray bytes;
    void write(const void *data, size_t size) override
    {
        bytes.append(static_cast<const char *>(data), static_cast<qsizetype>(size));
    }
};

// The pointer from constData() lives only as long as the returned array. Use it within the same
// expression, or keep the array in a variable as SetAttribute does.
QByteArray utf8(const QString &s)
{
    return s.toUtf8();
}

} // namespace

// ---------------------------------------------------------------------------

TSettings::TSettings() = default;
TSettings::~TSettings() = default;

QString TSettings::FileName() const
{
    throw Exception(QStringLiteral("TSettings.FileName: Unsupported Method"));
}

QString TSettings::DirectoryFor(bool storedInHomeDir)
{
    if (storedInHomeDir && !Platform::NoHomeDirMode())
        return Platform::HomeDir() + u'/';
    return QString();
}

QString TSettings::GetDirectory() const
{
    return DirectoryFor(StoredInHomeDir());
}

// The override replaces folder and file name together, while EntryName still follows FileName().
// An archive read from elsewhere must therefore hold the entry under its usual name.
QString TSettings::ArchivePath() const
{
    return m_pathOverride.isEmpty() ? GetDirectory() + FileName() : m_pathOverride;
}

QString TSettings::EntryNameFor(const QString &fileName)
{
    QString name = fileName;
    // The folder is cut off before the dot is searched, so a dot in a folder name does no harm:
    // "v1.2/user" gives "user.xml". Only the last extension goes: "a.b.zip" gives "a.b.xml".
    const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    if (slash >= 0)
        name = name.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    return name + QStringLiteral(".xml");
}

QString TSettings::EntryName() const
{
    return EntryNameFor(FileName());
}

QString TSettings::GetZipPassword()
{
    return Keys::SettingsPassword();
}

TZipLimits TSettings::ZipLimits()
{
    TZipLimits limits;
    limits.MaxReadBytes = 64LL * 1024 * 1024;
    limits.MaxEntryBytes = limits.MaxReadBytes;
    limits.MaxEntries = 1000;
    return limits;
}

void TSettings::LoadFromXml(pugi::xml_document &) {}
void TSettings::SaveToXml(pugi::xml_document &) {}

// An override that alters the document must set changed to true; otherwise Load uses the altered
// tree but does not write it back.
void TSettings::Upgrade(pugi::xml_document &, bool &changed)
{
    changed = false;
}

QByteArray TSettings::OpenZipStream() const
{
    const QString archive = ArchivePath();
    if (!QFileInfo(archive).isFile())
        throw Exception(Format("Zipfile %s not found", archive));
    const QString entry = EntryName();
    TZipArchive zip(archive, GetZipPassword(), ZipLimits());
    if (!zip.Contains(entry))
        throw Exception(Format("%s not found in zipfile %s", entry, archive));
    return zip.Read(entry);
}

void TSettings::WriteZipStream(const pugi::xml_document &doc) const
{
    const QString archive = ArchivePath();
    try {
        WriteZipEntry(archive, EntryName(), SerializeDocument(doc), GetZipPassword(), true);
    } catch (const EZipError &e) {
        throw Exception(Format("Error zipping stream to %s: %s, Code (%d)", archive, e.Message(), e.Code()));
    }
}

// Takes the same steps as WriteZipStream and differs from it only in the error text.
void TSettings::ZipXmlFile(const pugi::xml_document &doc) const
{
    const QString archive = ArchivePath();
    try {
        WriteZipEntry(archive, EntryName(), SerializeDocument(doc), GetZipPassword(), true);
    } catch (const EZipError &e) {
        throw Exception(Format("Error zipping %s: %s, Code (%d)", archive, e.Message(), e.Code()));
    }
}

void TSettings::ParseDocument(pugi::xml_document &doc, const QByteArray &bytes)
{
    // pugixml's defaults drop comments, the declaration, the doctype and processing instructions.
    // Save writes this tree back, so they must be kept, and SerializeDocument needs the
    // declaration to choose the output encoding.
    const unsigned options = pugi::parse_default | pugi::parse_comments | pugi::parse_declaration
        | pugi::parse_doctype | pugi::parse_pi;
    const EightBit enc = declaredEncoding(bytes);
    pugi::xml_parse_result result;
    if (enc != EightBit::None) {
        const QByteArray text = decode8Bit(bytes, enc).toUtf8();
        // UTF-8 is forced because the converted text still declares its old 8-bit name, which
        // automatic detection could follow. load_buffer copies its input, so text may go out of
        // scope. An error offset counts bytes of the converted text, not of the stored file.
        result = doc.load_buffer(text.constData(), static_cast<size_t>(text.size()), options, pugi::encoding_utf8);
    } else {
        result = doc.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()), options, pugi::encoding_auto);
    }
    if (!result)
        throw Exception(Format("XML parse error: %s at offset %d", QString::fromUtf8(result.description()),
                               static_cast<long long>(result.offset)));
    if (!doc.document_element())
        throw Exception(QStringLiteral("XML parse error: no document element"));
    // Deep nesting makes every later walk and the indented save grow without
    // bound; no settings file comes near the limit.
    int depth = 0;
    // Walks the tree in document order without recursion. The root counts as 0 and each step to a
    // first child adds one, text included: <a><b>x</b></a> reaches 2. So 64 nested elements with
    // text in the innermost just pass.
    for (pugi::xml_node n = doc.document_element(); n;) {
        if (n.type() == pugi::node_element && n.first_child()) {
            n = n.first_child();
            if (++depth > MaxDepth)
                throw Exception(Format("XML parse error: elements nested deeper than %d", MaxDepth));
            continue;
        }
        // Climbs until a node has a next sibling, undoing one level per step. Back at the root the
        // walk is over; comments after the root element are not visited.
        while (n && !n.next_sibling() && n != doc.document_element()) {
            n = n.parent();
            --depth;
        }
        if (!n || n == doc.document_element())
            break;
        n = n.next_sibling();
    }
}

QByteArray TSettings::SerializeDocument(const pugi::xml_document &doc)
{
    ByteWriter writer;
    doc.save(writer, "  ", pugi::format_default, pugi::encoding_utf8);
    const pugi::xml_node decl = doc.first_child().type() == pugi::node_declaration ? doc.first_child() : pugi::xml_node();
    const EightBit enc = decl ? encodingByName(QString::fromUtf8(decl.attribute("encoding").value())) : EightBit::None;
    if (enc == EightBit::None)
        return writer.bytes;
    // The declaration keeps its 8-bit name, so the bytes must be converted to match it, or the
    // next ParseDocument would decode UTF-8 as 8-bit text.
    return encode8Bit(QString::fromUtf8(writer.bytes), enc);
}

void TSettings::Load()
{
    // Goes into the error message to show the phase that failed: 0 reading the archive, 1 parsing,
    // 2 upgrading including the write-back, 3 LoadFromXml.
    int step = 0;
    try {
        const QByteArray bytes = OpenZipStream();
        step = 1;
        pugi::xml_document doc;
        ParseDocument(doc, bytes);
        step = 2;
        bool changed = false;
        Upgrade(doc, changed);
        // The upgraded document is stored before LoadFromXml runs, so it stays on disk even if
        // that call then fails.
        if (changed)
            WriteZipStream(doc);
        step = 3;
        LoadFromXml(doc);
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &e) {
        throw CreateFmt("error in %s.Load@%d", e, ClassName(), step);
    }
}

void TSettings::Save()
{
    try {
        pugi::xml_document doc;
        // The archive must already exist with its entry, since OpenZipStream raises otherwise;
        // Save cannot create the first file. If SaveToXml throws, nothing has been written yet.
        ParseDocument(doc, OpenZipStream());
        SaveToXml(doc);
        WriteZipStream(doc);
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &e) {
        throw CreateFmt("error in %s.Save", e, ClassName());
    }
}

// Kept out of the constructor because virtual calls made there would not reach the derived class's
// FileName and LoadFromXml.
void TSettings::AfterConstruction()
{
    if (!m_loadOnConstruction)
        return;
    try {
        Load();
    } catch (const std::exception &e) {
        try {
            LogError(QStringLiteral("Error loading settings ") + ClassName() + u':' + ExceptionMessage(e));
        } catch (...) {
        }
        throw CreateFmt("%s.AfterConstruction", e, ClassName());
    }
}

// ---------------------------------------------------------------------------
// XML helpers

QString TSettings::NodeName(const pugi::xml_node &node)
{
    return QString::fromUtf8(node.name());
}

QString TSettings::NodeText(const pugi::xml_node &node)
{
    // pugixml returns the first text or CDATA child only, or an empty text if there is none. As
    // comments are kept, <a>1<!--c-->2</a> reads as "1".
    return QString::fromUtf8(node.text().get());
}

void TSettings::SetNodeText(const pugi::xml_node &node, const QString &value)
{
    pugi::xml_node n = node;
    // Replace every text child so the element holds exactly the new text.
    for (pugi::xml_node child = n.first_child(); child;) {
        // The next sibling is fetched first because remove_child destroys the node it would be
        // read from.
        pugi::xml_node next = child.next_sibling();
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            n.remove_child(child);
        child = next;
    }
    if (!value.isEmpty())
        n.prepend_child(pugi::node_pcdata).set_value(utf8(value).constData());
}

QString TSettings::Attribute(const pugi::xml_node &node, const QString &name)
{
    return QString::fromUtf8(node.attribute(utf8(name).constData()).value());
}

void TSettings::SetAttribute(const pugi::xml_node &node, const QString &name, const QString &value)
{
    pugi::xml_node n = node;
    const QByteArray key = utf8(name);
    pugi::xml_attribute a = n.attribute(key.constData());
    if (!a)
        a = n.append_attribute(key.constData());
    a.set_value(utf8(value).constData());
}

QString TSettings::ReadChildText(const pugi::xml_node &parent, const QString &name, const QString &defaultValue,
                                 bool mustExist)
{
    // A child that is present but empty counts as found and gives the empty text, not the default.
    const pugi::xml_node child = parent.child(utf8(name).constData());
    if (child)
        return NodeText(child);
    LogWarning(QStringLiteral("ChildNode ") + name + QStringLiteral(" not found, using default value '")
               + defaultValue + u'\'');
    if (mustExist)
        throw Exception(QStringLiteral("Child ") + name + QStringLiteral(" not found"));
    return defaultValue;
}

pugi::xml_node TSettings::RequireChild(const pugi::xml_node &parent, const QString &name)
{
    const pugi::xml_node child = parent.child(utf8(name).constData());
    if (!child)
        throw Exception(Format("Element %s not found in %s", name, NodeName(parent)));
    return child;
}

QString TSettings::RequireChildText(const pugi::xml_node &parent, const QString &name)
{
    return NodeText(RequireChild(parent, name));
}

bool TSettings::OptionalChildText(const pugi::xml_node &parent, const QString &name, QString &value)
{
    const pugi::xml_node child = parent.child(utf8(name).constData());
    if (!child)
        return false;
    value = NodeText(child);
    return true;
}

void TSettings::SetChildText(const pugi::xml_node &parent, const QString &name, const QString &value)
{
    SetNodeText(RequireChild(parent, name), value);
}

bool TSettings::SetChildTextIfPresent(const pugi::xml_node &parent, const QString &name, const QString &value)
{
    const pugi::xml_node child = parent.child(utf8(name).constData());
    if (!child)
        return false;
    SetNodeText(child, value);
    return true;
}

// Does not look for an existing child: a second call with the same name adds a sibling, while the
// lookups here return the first one.
pugi::xml_node TSettings::AppendChildText(const pugi::xml_node &parent, const QString &name, const QString &value)
{
    pugi::xml_node p = parent;
    pugi::xml_node child = p.append_child(utf8(name).constData());
    if (!value.isEmpty())
        child.append_child(pugi::node_pcdata).set_value(utf8(value).constData());
    return child;
}

bool TSettings::StrToBool(const QString &text)
{
    return Numbers::StrToBool(text);
}

QString TSettings::BoolToStr(bool value)
{
    return Numbers::BoolToStr(value);
}

QString TSettings::BoolToNumStr(bool value)
{
    return value ? QStringLiteral("-1") : QStringLiteral("0");
}

QString TSettings::DateTimeToStr(const QDateTime &value)
{
    // StrToDateTime turns this date back into the null time, so a real 30.12.1899 at midnight
    // cannot be told apart from "no date".
    if (!value.isValid())
        return QStringLiteral("30.12.1899");
    if (value.time() == QTime(0, 0))
        return Numbers::FormatDate(value.date());
    return Numbers::FormatDateTime(value);
}

QDateTime TSettings::StrToDateTime(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QDateTime();
    // Day, month and four-digit year, optionally a blank and hours:minutes[:seconds];
    // single digits are fine, anything else in the text is not.
    static const QRegularExpression form(QStringLiteral(
        "^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})(?:\\s+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?$"));
    const QRegularExpressionMatch m = form.match(t);
    QDateTime value;
    if (m.hasMatch()) {
        // The groups are day, month, year, and QDate wants them reversed: "5.3.2024 7:05" becomes
        // QDate(2024, 3, 5) and QTime(7, 5, 0). The pattern checks only the shape; "31.2.2024"
        // matches but fails isValid and raises below.
        const QDate date(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
        const QTime time = m.captured(4).isEmpty()
            ? QTime(0, 0)
            : QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
        if (date.isValid() && time.isValid())
            value = QDateTime(date, time);
    }
    if (!value.isValid())
        throw EConvertError(Format("'%s' is not a valid date and time", text));
    if (value.date() == QDate(1899, 12, 30) && value.time() == QTime(0, 0))
        return QDateTime();
    return value;
}

qint64 TSettings::StrToInt(const QString &text)
{
    return Numbers::StrToInt(text);
}

int TSettings::StrToInt32(const QString &text)
{
    const qint64 value = Numbers::StrToInt(text);
    // Checked in 64 bits before narrowing: 2147483648 would otherwise turn into -2147483648.
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        throw EConvertError(Format("'%s' is not a valid integer value", text));
    return static_cast<int>(value);
}

} // namespace pelvaro
