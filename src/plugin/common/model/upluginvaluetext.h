#pragma once

// The value texts of the design products' XML files (template definitions, page
// layouts, areas, user templates): one reader and one writer for every file.
//
//   integers  signed 32-bit, decimal
//   booleans  written "True"/"False" (a few attributes "-1"/"0"); read as
//             true/false in any case or as a number (0 false, others true)
//   colours   0x00BBGGRR, clNone, clDefault or 0xFF0000nn (system colour nn);
//             written as the colour's name when it has one, else "$" and eight
//             upper-case hex digits; read as a name in any case, a decimal
//             number or "$" with hex digits
//
// Readers raise EConvertError for any other text, the empty text included.

#include "system/ucolor.h"

#include <QString>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <pugixml.hpp>
#include <string_view>
#include <type_traits>

namespace pelvaro::PluginValueText {

int ReadInt(const QString &text);
QString WriteInt(int value);
// An integer from min to max; any other raises "Value %s of %s is out of
// range (min..max)" naming the text and what it is.
int ReadIntInRange(const QString &text, const char *what, int min, int max);

bool ReadBool(const QString &text);
QString WriteBool(bool value);    // "True" / "False"
QString WriteBoolNum(bool value); // "-1" / "0"

TColor ReadColor(const QString &text);
QString WriteColor(TColor value);

// The same readers on the raw UTF-8 text of an attribute or element, without a
// QString for the common forms (plain digits, "True"/"False", "$" and hex digits,
// a colour name read before); every other text goes through the readers above.
int ReadInt(const char *text);
bool ReadBool(const char *text);
TColor ReadColor(const char *text);
// The text equals the word without regard to case (as QString::compare does);
// the char word is ASCII.
bool SameWord(const char *text, const char *word);
bool SameWord(const char *text, const QString &word);

// The common cases of the raw readers, inlined where a file's many values are read.
namespace Inline {

// Plain decimal digits with an optional "-", at most nine of them.
inline bool PlainInt(const char *text, int &value)
{
    const bool negative = *text == '-';
    const char *p = negative ? text + 1 : text;
    unsigned digit = static_cast<unsigned char>(*p) - unsigned('0');
    if (digit > 9)
        return false;
    int v = 0;
    int digits = 0;
    do {
        v = v * 10 + static_cast<int>(digit);
        ++digits;
        digit = static_cast<unsigned char>(*++p) - unsigned('0');
    } while (digit <= 9 && digits < 9);
    if (*p != 0)
        return false;
    value = negative ? -v : v;
    return true;
}

inline int ReadInt(const char *text)
{
    int value = 0;
    return PlainInt(text, value) ? value : PluginValueText::ReadInt(text);
}

// SameWord, a text whose first letter differs (ASCII, in any case) answered at once.
inline bool SameWord(const char *text, const char *word)
{
    const auto t = static_cast<unsigned char>(*text);
    if (t < 0x80 && (t | 0x20) != (static_cast<unsigned char>(*word) | 0x20))
        return false;
    return PluginValueText::SameWord(text, word);
}

} // namespace Inline

// Element helpers: the text of a direct child; Require* raise "Element %s not
// found in %s" when it is missing, Optional* leave the value and answer false.
pugi::xml_node RequireChild(const pugi::xml_node &parent, const char *name);
QString RequireText(const pugi::xml_node &parent, const char *name);
int RequireInt(const pugi::xml_node &parent, const char *name);
TColor RequireColor(const pugi::xml_node &parent, const char *name);
bool OptionalText(const pugi::xml_node &parent, const char *name, QString &value);
bool OptionalInt(const pugi::xml_node &parent, const char *name, int &value);
bool OptionalBool(const pugi::xml_node &parent, const char *name, bool &value);
bool OptionalColor(const pugi::xml_node &parent, const char *name, TColor &value);

// The raw text of a direct child; RequireRaw raises like RequireChild.
const char *RequireRaw(const pugi::xml_node &parent, const char *name);

// Whether a handle names a node: read from the handle's one pointer, which
// saves pugixml's out-of-line conversion a call per test.
inline bool Exists(const pugi::xml_node &node)
{
    static_assert(std::is_trivially_copyable_v<pugi::xml_node> && std::is_standard_layout_v<pugi::xml_node>
                  && sizeof(pugi::xml_node) == sizeof(void *));
    const void *root = nullptr;
    std::memcpy(&root, &node, sizeof root);
    return root != nullptr;
}

// pugixml's node and attribute records as the installed library lays them out
// (its 64-bit, non-compact build), read in place where the readers walk many
// nodes: a call into the library per step costs more than the step. The
// layout is checked once against the library's own calls (RecordsReadable);
// when it differs, the walks go through the calls.
struct TXmlAttributeRecord
{
    std::uintptr_t Header;
    char *Name;
    char *Value;
    TXmlAttributeRecord *PrevAttributeCyclic;
    TXmlAttributeRecord *NextAttribute;
};

struct TXmlNodeRecord
{
    std::uintptr_t Header; // the low four bits: the node type
    char *Name;
    char *Value;
    TXmlNodeRecord *Parent;
    TXmlNodeRecord *FirstChild;
    TXmlNodeRecord *PrevSiblingCyclic;
    TXmlNodeRecord *NextSibling;
    TXmlAttributeRecord *FirstAttribute;
};

// Compares the records with the library's calls on a small document.
bool CheckRecords();
// Whether the records above match the library (checked on first use).
inline bool RecordsReadable()
{
    static const bool readable = CheckRecords();
    return readable;
}

inline TXmlNodeRecord *RecordOf(const pugi::xml_node &node)
{
    TXmlNodeRecord *record = nullptr;
    std::memcpy(&record, &node, sizeof record);
    return record;
}

inline pugi::xml_node NodeOf(TXmlNodeRecord *record)
{
    return std::bit_cast<pugi::xml_node>(record);
}

inline pugi::xml_node_type RecordType(const TXmlNodeRecord *record)
{
    return static_cast<pugi::xml_node_type>(record->Header & 15);
}

// What child_value() gives: an element's own value (a leading text kept so),
// else the first text or CDATA child's, else "".
inline const char *RecordChildValue(const TXmlNodeRecord *record)
{
    if (!record)
        return "";
    if (RecordType(record) == pugi::node_element && record->Value)
        return record->Value;
    for (const TXmlNodeRecord *child = record->FirstChild; child; child = child->NextSibling) {
        const pugi::xml_node_type type = RecordType(child);
        if ((type == pugi::node_pcdata || type == pugi::node_cdata) && child->Value)
            return child->Value;
    }
    return "";
}

// child_value() of a node, read in place when the records can be.
inline const char *ChildValue(const pugi::xml_node &node)
{
    return RecordsReadable() ? RecordChildValue(RecordOf(node)) : node.child_value();
}

// A document parsed in place in a buffer followed by kReadSlack readable bytes:
// while such a range is marked on this thread, names inside it are compared a
// word at a time (a read may pass a name's end, never the slack's).
constexpr std::size_t kReadSlack = 64;
class TReadableRange
{
public:
    TReadableRange(const char *begin, std::size_t size);
    ~TReadableRange();
    TReadableRange(const TReadableRange &) = delete;
    TReadableRange &operator=(const TReadableRange &) = delete;

private:
    const char *m_previousBegin;
    std::size_t m_previousSize;
};

// One walk over the children of a node: found[i] becomes the first child named
// names[i] exactly, as pugi's child() would find it; a later one of the same
// name is not looked at. Entries left empty were not there. The names must
// differ from each other and be string literals (a NUL after each).
void FindChildren(const pugi::xml_node &parent, const std::string_view *names, std::size_t count,
                  pugi::xml_node *found);
// The same over the attributes: values[i] becomes the value of the first
// attribute named names[i], as pugi's attribute() would find it, or nullptr
// when there is none.
void FindAttributes(const pugi::xml_node &node, const std::string_view *names, std::size_t count,
                    const char **values);
// QString::fromUtf8 of the text, shared with an equal text read before on this
// thread when there is one: layouts repeat their ids, file names and fonts.
QString SharedText(const char *text);
// The raw text of a child found so; a missing one raises like RequireChild.
inline const char *RequireRaw(const pugi::xml_node &parent, const pugi::xml_node &found, const char *name)
{
    return Exists(found) ? ChildValue(found) : RequireRaw(parent, name);
}
// The raw text of a child found so, or nullptr when it was not there.
inline const char *OptionalRaw(const pugi::xml_node &found)
{
    return Exists(found) ? ChildValue(found) : nullptr;
}

// Calls f for each entry among the children of node (every element, or
// everything but comments); more than maxEntries raise "Too many entries in %s
// (more than %d)" before f sees the one too many.
enum class TEntryKind { Elements, AllButComments };
void ForEachEntry(const pugi::xml_node &node, const char *what, int maxEntries, TEntryKind kind,
                  const std::function<void(const pugi::xml_node &)> &f);

// An absent attribute reads as the empty text.
QString Attribute(const pugi::xml_node &node, const char *name);
bool HasAttribute(const pugi::xml_node &node, const char *name);
void SetAttribute(const pugi::xml_node &node, const char *name, const QString &value);
QString Text(const pugi::xml_node &node);
// Appends a child element holding the text; returns it.
pugi::xml_node AddText(const pugi::xml_node &parent, const char *name, const QString &value);

} // namespace pelvaro::PluginValueText
