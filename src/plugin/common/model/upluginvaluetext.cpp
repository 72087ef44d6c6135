#include "upluginvaluetext.h"

#include "business/settings/usettings.h"
#include "system/text/unumbers.h"
#include "system/uexception.h"

#include <cstring>
#include <iterator>
#include <cstdint>
#include <utility>
#include <limits>
#include <pugixml.hpp>

namespace pelvaro::PluginValueText {

namespace {

QString Name(const char *name)
{
    return QString::fromUtf8(name);
}

} // namespace

int ReadInt(const QString &text)
{
    // Plain decimal digits (the files' own form) are read here; every other text
    // (blanks, signs, too many digits) goes the general way.
    const qsizetype n = text.size();
    if (n > 0 && n <= 9) {
        int value = 0;
        qsizetype i = text.at(0) == u'-' ? 1 : 0;
        bool digits = i < n;
        for (; i < n && digits; ++i) {
            const char16_t c = text.at(i).unicode();
            digits = c >= u'0' && c <= u'9';
            value = value * 10 + (c - u'0');
        }
        if (digits)
            return text.at(0) == u'-' ? -value : value;
    }
    const std::int64_t v = Numbers::StrToInt(text);
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw EConvertError(Format("'%s' is not a valid integer value", text));
    return static_cast<int>(v);
}

int ReadInt(const char *text)
{
    int value = 0;
    return Inline::PlainInt(text, value) ? value : ReadInt(QString::fromUtf8(text));
}

bool ReadBool(const char *text)
{
    // A text starting with an ASCII letter other than t or f is neither word.
    const auto first = static_cast<unsigned char>(*text);
    const bool ascii = first < 0x80;
    if ((!ascii || (first | 0x20) == 't') && SameWord(text, "true"))
        return true;
    if ((!ascii || (first | 0x20) == 'f') && SameWord(text, "false"))
        return false;
    int value = 0;
    return Inline::PlainInt(text, value) ? value != 0 : ReadBool(QString::fromUtf8(text));
}

TColor ReadColor(const char *text)
{
    if (*text == '$') {
        std::uint32_t v = 0;
        int digits = 0;
        for (const char *p = text + 1; *p; ++p, ++digits) {
            const char c = *p;
            const int d = c >= '0' && c <= '9' ? c - '0'
                : c >= 'a' && c <= 'f'         ? c - 'a' + 10
                : c >= 'A' && c <= 'F'         ? c - 'A' + 10
                                               : -1;
            if (d < 0 || digits == 8)
                return ReadColor(QString::fromUtf8(text));
            v = v * 16 + static_cast<std::uint32_t>(d);
        }
        if (digits > 0)
            return static_cast<TColor>(v);
    }
    int value = 0;
    if (Inline::PlainInt(text, value))
        return static_cast<TColor>(value);
    // Names: the few a file uses are looked up once per thread.
    struct TNamedColor
    {
        char Name[32];
        TColor Color;
    };
    thread_local TNamedColor names[64];
    thread_local std::size_t known = 0;
    // The names share their first letters ("cl"): the third one sorts most out.
    for (std::size_t i = 0; i < known; ++i) {
        const char *name = names[i].Name;
        if (name[0] == text[0] && name[1] == text[1] && (name[1] == 0 || name[2] == text[2])
            && std::strcmp(name, text) == 0)
            return names[i].Color;
    }
    const TColor color = ReadColor(QString::fromUtf8(text));
    if (known < std::size(names) && std::strlen(text) < sizeof names[0].Name) {
        std::strcpy(names[known].Name, text);
        names[known++].Color = color;
    }
    return color;
}

bool SameWord(const char *text, const char *word)
{
    // The words are ASCII: up to the first byte beyond ASCII in the text, a
    // letter that differs in more than its case settles it.
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    for (std::size_t i = 0;; ++i) {
        const auto t = static_cast<unsigned char>(text[i]);
        if (t == static_cast<unsigned char>(word[i])) {
            if (t == 0)
                return true;
            continue;
        }
        if (t >= 0x80)
            return QString::fromUtf8(text).compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
        if (lower(t) != lower(static_cast<unsigned char>(word[i])))
            return false;
        if (t == 0)
            return true;
    }
}

bool SameWord(const char *text, const QString &word)
{
    // ASCII on both sides (element names are) is compared here.
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c; };
    const qsizetype n = word.size();
    const char16_t *chars = reinterpret_cast<const char16_t *>(word.constData());
    for (qsizetype i = 0;; ++i) {
        const auto t = static_cast<unsigned char>(text[i]);
        const char16_t w = i < n ? chars[i] : u'\0';
        if (t == w && t != 0 && t < 0x80)
            continue;
        if (t >= 0x80 || w >= 0x80 || (w == 0 && i < n))
            return QString::fromUtf8(text).compare(word, Qt::CaseInsensitive) == 0;
        if (lower(t) != lower(w))
            return false;
        if (t == 0)
            return true;
    }
}

QString WriteInt(int value)
{
    return QString::number(value);
}

bool ReadBool(const QString &text)
{
    return Numbers::StrToBool(text);
}

QString WriteBool(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

QString WriteBoolNum(bool value)
{
    return value ? QStringLiteral("-1") : QStringLiteral("0");
}

TColor ReadColor(const QString &text)
{
    const QString t = text.trimmed();
    // A colour is named only by the name it is written with: of two names for one
    // value, the second is no colour here.
    TColor named = 0;
    if (!t.isEmpty() && t.at(0).isLetter() && Colors::TryColorFromName(t, named)
        && Colors::ColorToName(named).compare(t, Qt::CaseInsensitive) == 0)
        return named;
    bool ok = false;
    std::int64_t v = 0;
    if (t.startsWith(u'$')) {
        const QString digits = t.mid(1);
        // At most eight digits: a longer text would not fit a colour value.
        if (!digits.isEmpty() && digits.size() <= 8)
            v = static_cast<std::int64_t>(digits.toULongLong(&ok, 16));
    } else {
        v = t.toLongLong(&ok, 10);
        ok = ok && v >= std::numeric_limits<int>::min() && v <= 0xFFFFFFFFLL;
    }
    if (!ok)
        throw EConvertError(Format("'%s' is not a valid colour value", text));
    return static_cast<TColor>(static_cast<std::uint32_t>(v));
}

QString WriteColor(TColor value)
{
    const QString name = Colors::ColorToName(value);
    if (!name.isEmpty())
        return name;
    const auto v = static_cast<std::uint32_t>(value);
    return QStringLiteral("$") + QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')).toUpper();
}

int ReadIntInRange(const QString &text, const char *what, int min, int max)
{
    const int v = ReadInt(text);
    if (v < min || v > max)
        throw Exception(Format("Value %s of %s is out of range (%d..%d)", text, QString::fromUtf8(what), min, max));
    return v;
}

void ForEachEntry(const pugi::xml_node &node, const char *what, int maxEntries, TEntryKind kind,
                  const std::function<void(const pugi::xml_node &)> &f)
{
    int count = 0;
    for (pugi::xml_node child : node.children()) {
        if (kind == TEntryKind::Elements ? child.type() != pugi::node_element : child.type() == pugi::node_comment)
            continue;
        if (++count > maxEntries)
            throw Exception(Format("Too many entries in %s (more than %d)", QString::fromUtf8(what), maxEntries));
        f(child);
    }
}

pugi::xml_node RequireChild(const pugi::xml_node &parent, const char *name)
{
    if (const pugi::xml_node child = parent.child(name))
        return child;
    return TSettings::RequireChild(parent, Name(name));
}

const char *RequireRaw(const pugi::xml_node &parent, const char *name)
{
    return RequireChild(parent, name).child_value();
}

namespace {

// The name look-ups run for every attribute and child read: inlined into the walks.
#define PELVARO_INLINE_NAME_LOOKUP __attribute__((always_inline))

// The marked range of this thread (TReadableRange).
struct TMarkedRange
{
    const char *Begin = nullptr;
    std::size_t Size = 0;
};
thread_local TMarkedRange t_readableRange;

// The name (NUL-terminated) equals the table's name (a literal: NUL-free, not
// empty, a NUL after it). Short names byte by byte, the first difference (the
// name's end included) stopping it; long ones in one library call, which
// compares many bytes at once.
PELVARO_INLINE_NAME_LOOKUP inline bool SameName(const char *name, std::string_view n)
{
    if (n.size() > 8)
        return std::strcmp(name, n.data()) == 0;
    for (std::size_t c = 0; c < n.size(); ++c)
        if (name[c] != n[c])
            return false;
    return name[n.size()] == 0;
}

template <class T>
inline T LoadWord(const char *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The same for a name with at least kReadSlack readable bytes from its start:
// the table's name and its NUL (count bytes) against as many of the name's,
// in words; overlapping words cover the ends.
PELVARO_INLINE_NAME_LOOKUP inline bool SameNameWide(const char *name, std::string_view n)
{
    const std::size_t count = n.size() + 1;
    const char *t = n.data();
    if (count > kReadSlack)
        return std::strcmp(name, t) == 0;
    if (count >= 8) {
        for (std::size_t i = 0; i + 8 < count; i += 8)
            if (LoadWord<std::uint64_t>(name + i) != LoadWord<std::uint64_t>(t + i))
                return false;
        return LoadWord<std::uint64_t>(name + count - 8) == LoadWord<std::uint64_t>(t + count - 8);
    }
    if (count >= 4)
        return LoadWord<std::uint32_t>(name) == LoadWord<std::uint32_t>(t)
            && LoadWord<std::uint32_t>(name + count - 4) == LoadWord<std::uint32_t>(t + count - 4);
    return name[0] == t[0] && name[1] == t[1] && name[count - 1] == t[count - 1];
}

// The index of the name among the names, or count; a name whose first letter
// differs is passed over at once. The names of a table are literals, NUL-free
// and not empty. wide: the name may be read a word at a time.
template <bool wide>
std::size_t IndexOfName(const char *name, const std::string_view *names, std::size_t count, std::size_t start)
{
    // From start on (an optional name left out), then the ones before it.
    const char first = *name;
    for (std::size_t i = start; i < count; ++i)
        if (names[i][0] == first && (wide ? SameNameWide(name, names[i]) : SameName(name, names[i])))
            return i;
    for (std::size_t i = 0; i < start && i < count; ++i)
        if (names[i][0] == first && (wide ? SameNameWide(name, names[i]) : SameName(name, names[i])))
            return i;
    return count;
}

// Finds each name of a walk among the table. Files list their elements mostly
// in the table's order, so the name after the last one found is tried first,
// then the ones after it, then those before.
class TNameLookup
{
public:
    TNameLookup(const std::string_view *names, std::size_t count)
        : m_names(names), m_count(count), m_begin(reinterpret_cast<std::uintptr_t>(t_readableRange.Begin)),
          m_size(t_readableRange.Size)
    {
    }

    PELVARO_INLINE_NAME_LOOKUP std::size_t Find(const char *name)
    {
        const bool wide = reinterpret_cast<std::uintptr_t>(name) - m_begin < m_size;
        if (m_next < m_count) {
            const std::string_view expected = m_names[m_next];
            if (expected[0] == *name && (wide ? SameNameWide(name, expected) : SameName(name, expected)))
                return m_next;
        }
        if (*name == 0)
            return m_count;
        return wide ? IndexOfName<true>(name, m_names, m_count, m_next + 1)
                    : IndexOfName<false>(name, m_names, m_count, m_next + 1);
    }

    // The name at i was taken: the next one is expected after it.
    void Took(std::size_t i) { m_next = i + 1; }

private:
    const std::string_view *m_names;
    std::size_t m_count;
    std::uintptr_t m_begin;
    std::size_t m_size;
    std::size_t m_next = 0;
};

inline TXmlAttributeRecord *AttributeRecordOf(const pugi::xml_attribute &attribute)
{
    static_assert(std::is_trivially_copyable_v<pugi::xml_attribute> && std::is_standard_layout_v<pugi::xml_attribute>
                  && sizeof(pugi::xml_attribute) == sizeof(void *));
    TXmlAttributeRecord *record = nullptr;
    std::memcpy(&record, &attribute, sizeof record);
    return record;
}

// The library's text for a record's name or value: "" for none.
inline bool SameText(const char *record, const char *library)
{
    return record ? record == library : *library == 0;
}

bool SameNodeAsRecord(const pugi::xml_node &node)
{
    const TXmlNodeRecord *r = RecordOf(node);
    if (!r || RecordType(r) != node.type() || !SameText(r->Name, node.name()) || !SameText(r->Value, node.value())
        || r->Parent != RecordOf(node.parent()) || r->FirstChild != RecordOf(node.first_child())
        || r->NextSibling != RecordOf(node.next_sibling())
        || std::strcmp(RecordChildValue(r), node.child_value()) != 0)
        return false;
    const TXmlAttributeRecord *a = r->FirstAttribute;
    for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute()) {
        if (a != AttributeRecordOf(attribute) || !SameText(a->Name, attribute.name())
            || !SameText(a->Value, attribute.value()))
            return false;
        a = a->NextAttribute;
    }
    if (a)
        return false;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (!SameNodeAsRecord(child))
            return false;
    return true;
}

} // namespace

TReadableRange::TReadableRange(const char *begin, std::size_t size)
    : m_previousBegin(t_readableRange.Begin), m_previousSize(t_readableRange.Size)
{
    t_readableRange = {begin, size};
}

TReadableRange::~TReadableRange()
{
    t_readableRange = {m_previousBegin, m_previousSize};
}

bool CheckRecords()
{
    if (sizeof(void *) != 8 || RecordOf(pugi::xml_node()) != nullptr)
        return false;
    static const char sample[] = "<?xml version=\"1.0\"?><!DOCTYPE r><r a=\"1\" b=\"\" c='x'>"
                                 "<x>t<!--c--><![CDATA[d]]></x><y/>tail<?p q?><z><!--k-->v<w n=\"2\">u</w></z></r>";
    const unsigned embedded = (pugi::parse_default & ~pugi::parse_eol) | pugi::parse_comments | pugi::parse_declaration
        | pugi::parse_doctype | pugi::parse_pi | pugi::parse_embed_pcdata;
    for (unsigned options : {embedded, unsigned(pugi::parse_default), unsigned(pugi::parse_full)}) {
        pugi::xml_document doc;
        if (!doc.load_string(sample, options) || !SameNodeAsRecord(doc))
            return false;
    }
    // Nodes made in memory: one without a name, texts set later.
    pugi::xml_document built;
    pugi::xml_node root = built.append_child("root");
    root.append_attribute("k").set_value("v");
    root.append_attribute("e");
    root.append_child(pugi::node_element);
    root.append_child(pugi::node_pcdata).set_value("text");
    root.append_child("child").append_child(pugi::node_cdata).set_value("data");
    return SameNodeAsRecord(built);
}

void FindChildren(const pugi::xml_node &parent, const std::string_view *names, std::size_t count,
                  pugi::xml_node *found)
{
    Q_ASSERT(count <= 64);
    std::uint64_t seen = 0;
    std::size_t missing = count;
    TNameLookup lookup(names, count);
    if (RecordsReadable()) {
        const TXmlNodeRecord *p = RecordOf(parent);
        for (TXmlNodeRecord *child = p ? p->FirstChild : nullptr; missing > 0 && child; child = child->NextSibling) {
            if (!child->Name)
                continue;
            const std::size_t i = lookup.Find(child->Name);
            if (i < count && !(seen & (std::uint64_t(1) << i))) {
                seen |= std::uint64_t(1) << i;
                found[i] = NodeOf(child);
                --missing;
                lookup.Took(i);
            }
        }
        return;
    }
    for (pugi::xml_node child = parent.first_child(); missing > 0 && Exists(child); child = child.next_sibling()) {
        const std::size_t i = lookup.Find(child.name());
        if (i < count && !(seen & (std::uint64_t(1) << i))) {
            seen |= std::uint64_t(1) << i;
            found[i] = child;
            --missing;
            lookup.Took(i);
        }
    }
}

void FindAttributes(const pugi::xml_node &node, const std::string_view *names, std::size_t count,
                    const char **values)
{
    for (std::size_t i = 0; i < count; ++i)
        values[i] = nullptr;
    std::size_t missing = count;
    TNameLookup lookup(names, count);
    // values[i] is never nullptr once found: "" when the attribute has no value.
    if (RecordsReadable()) {
        const TXmlNodeRecord *r = RecordOf(node);
        for (const TXmlAttributeRecord *a = r ? r->FirstAttribute : nullptr; missing > 0 && a; a = a->NextAttribute) {
            if (!a->Name)
                continue;
            const std::size_t i = lookup.Find(a->Name);
            if (i < count && !values[i]) {
                values[i] = a->Value ? a->Value : "";
                --missing;
                lookup.Took(i);
            }
        }
        return;
    }
    for (pugi::xml_attribute a = node.first_attribute(); missing > 0 && AttributeRecordOf(a); a = a.next_attribute()) {
        const std::size_t i = lookup.Find(a.name());
        if (i < count && !values[i]) {
            values[i] = a.value();
            --missing;
            lookup.Took(i);
        }
    }
}

#undef PELVARO_INLINE_NAME_LOOKUP

namespace {

// n bytes (1 and more) of a and b alike, both readable for n bytes: in words,
// overlapping ones covering the ends.
inline bool SameBytes(const char *a, const char *b, std::size_t n)
{
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 < n; i += 8)
            if (LoadWord<std::uint64_t>(a + i) != LoadWord<std::uint64_t>(b + i))
                return false;
        return LoadWord<std::uint64_t>(a + n - 8) == LoadWord<std::uint64_t>(b + n - 8);
    }
    if (n >= 4)
        return LoadWord<std::uint32_t>(a) == LoadWord<std::uint32_t>(b)
            && LoadWord<std::uint32_t>(a + n - 4) == LoadWord<std::uint32_t>(b + n - 4);
    return a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1];
}

} // namespace

QString SharedText(const char *text)
{
    // A small table per thread: per hash of the text (its length and its
    // first and last bytes) two slots, a new text taking the one used longer
    // ago; short ASCII texts only, their bytes kept to compare with.
    constexpr std::size_t kBuckets = 128;
    constexpr std::size_t kLongest = 64;
    if (*text == 0) {
        // What QString::fromUtf8 gives for "": empty, not null, nothing allocated.
        static const QString empty = QString::fromUtf8("");
        return empty;
    }
    const std::size_t length = std::strlen(text);
    if (length > kLongest)
        return QString::fromUtf8(text, static_cast<qsizetype>(length));
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    if (length >= 8) {
        std::memcpy(&head, text, 8);
        std::memcpy(&tail, text + length - 8, 8);
    } else {
        for (std::size_t i = 0; i < length; ++i)
            head |= std::uint64_t(static_cast<unsigned char>(text[i])) << (8 * i);
        tail = head;
    }
    std::uint64_t hash = head * 0x9E3779B97F4A7C15ull;
    hash ^= (tail + length) * 0xC2B2AE3D27D4EB4Full;
    hash ^= hash >> 29;
    hash *= 0xBF58476D1CE4E5B9ull;
    static_assert(kBuckets == 128); // the hash's top seven bits
    struct TSlot
    {
        QString Text;
        std::size_t Length = 0;
        char Bytes[kLongest];
    };
    struct TBucket
    {
        TSlot Slots[2];
        unsigned Older = 0; // the slot a new text takes
    };
    thread_local TBucket table[kBuckets];
    TBucket &bucket = table[hash >> 57];
    for (unsigned i = 0; i < 2; ++i) {
        const TSlot &slot = bucket.Slots[i];
        if (slot.Length == length && SameBytes(slot.Bytes, text, length)) {
            bucket.Older = i ^ 1;
            return slot.Text;
        }
    }
    for (std::size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return QString::fromUtf8(text, static_cast<qsizetype>(length));
    TSlot &slot = bucket.Slots[bucket.Older];
    bucket.Older ^= 1;
    slot.Text = QString::fromLatin1(text, static_cast<qsizetype>(length));
    slot.Length = length;
    std::memcpy(slot.Bytes, text, length);
    return slot.Text;
}


QString RequireText(const pugi::xml_node &parent, const char *name)
{
    return Text(RequireChild(parent, name));
}

int RequireInt(const pugi::xml_node &parent, const char *name)
{
    return ReadInt(RequireRaw(parent, name));
}

TColor RequireColor(const pugi::xml_node &parent, const char *name)
{
    return ReadColor(RequireRaw(parent, name));
}

bool OptionalText(const pugi::xml_node &parent, const char *name, QString &value)
{
    const pugi::xml_node child = parent.child(name);
    if (!child)
        return false;
    value = Text(child);
    return true;
}

bool OptionalInt(const pugi::xml_node &parent, const char *name, int &value)
{
    const pugi::xml_node child = parent.child(name);
    if (!child)
        return false;
    value = ReadInt(child.child_value());
    return true;
}

bool OptionalBool(const pugi::xml_node &parent, const char *name, bool &value)
{
    const pugi::xml_node child = parent.child(name);
    if (!child)
        return false;
    value = ReadBool(child.child_value());
    return true;
}

bool OptionalColor(const pugi::xml_node &parent, const char *name, TColor &value)
{
    const pugi::xml_node child = parent.child(name);
    if (!child)
        return false;
    value = ReadColor(child.child_value());
    return true;
}

QString Attribute(const pugi::xml_node &node, const char *name)
{
    return QString::fromUtf8(node.attribute(name).value());
}

bool HasAttribute(const pugi::xml_node &node, const char *name)
{
    return static_cast<bool>(node.attribute(name));
}

void SetAttribute(const pugi::xml_node &node, const char *name, const QString &value)
{
    pugi::xml_node n = node;
    pugi::xml_attribute a = n.attribute(name);
    if (!a)
        a = n.append_attribute(name);
    a.set_value(value.toUtf8().constData());
}

QString Text(const pugi::xml_node &node)
{
    return QString::fromUtf8(node.child_value());
}

pugi::xml_node AddText(const pugi::xml_node &parent, const char *name, const QString &value)
{
    pugi::xml_node p = parent;
    pugi::xml_node child = p.append_child(name);
    if (!value.isEmpty())
        child.append_child(pugi::node_pcdata).set_value(value.toUtf8().constData());
    return child;
}

} // namespace pelvaro::PluginValueText
