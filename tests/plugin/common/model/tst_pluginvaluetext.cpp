// The value texts every design-product file shares: integers, booleans and colours.

#include "plugin/common/model/upluginvaluetext.h"
#include "system/uexception.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <string_view>

namespace tst_pluginvaluetext {

using namespace pelvaro;
namespace V = pelvaro::PluginValueText;

TEST(PluginValueText, BooleansReadInAnyCaseOrAsNumbers)
{
    // A number counts as true unless it is zero, so 7 and -1 read alike.
    const struct { const char *text; bool value; } cases[] = {
        {"True", true}, {"false", false}, {"TRUE", true}, {"-1", true}, {"0", false}, {"7", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(V::ReadBool(QString::fromUtf8(c.text)), c.value) << c.text;
    // Only a complete word or a whole number will do: "Tru" is not taken as a shortened "True",
    // and "1.0" is no integer.
    for (const char *bad : {"", "yes", "1.0", "Tru"})
        EXPECT_THROW(V::ReadBool(QString::fromUtf8(bad)), EConvertError) << bad;
    EXPECT_EQ(V::WriteBool(true), "True");
    EXPECT_EQ(V::WriteBool(false), "False");
    // True is written as -1, which ReadBool takes back as true, as the table above shows.
    EXPECT_EQ(V::WriteBoolNum(true), "-1");
    EXPECT_EQ(V::WriteBoolNum(false), "0");
}

TEST(PluginValueText, IntegersAre32BitWithoutWrapping)
{
    // The smallest int is spelled as a subtraction because 2147483648 does not fit an int literal,
    // so a minus sign in front of it would give a wider type.
    EXPECT_EQ(V::ReadInt("-2147483648"), -2147483647 - 1);
    EXPECT_EQ(V::ReadInt(" 42 "), 42);
    // 2147483648 is one more than the largest int, and 4294967296 is 2 to the power of 32, which
    // would wrap round to 0. "$10" is refused here although ReadColor accepts the "$" form.
    for (const char *bad : {"", "2147483648", "4294967296", "12px", "1,5", "$10"})
        EXPECT_THROW(V::ReadInt(QString::fromUtf8(bad)), EConvertError) << bad;
    EXPECT_EQ(V::WriteInt(-7), "-7");
}

TEST(PluginValueText, ColoursReadAsNamesDecimalsOrHex)
{
    // One colour may have several spellings. clBtnFace, 4278190095 and -16777201 all give
    // 0xFF00000F: the last is the same 32 bits read as a signed number, 4278190095 - 4294967296.
    const struct { const char *text; std::uint32_t value; } cases[] = {
        {"clWhite", 0xFFFFFF},  {"CLRED", 0x0000FF},       {"clNone", 0x1FFFFFFF}, {"clDefault", 0x20000000},
        {"clBtnFace", 0xFF00000F}, {"clMenuBar", 0xFF00001E}, {"$00123456", 0x123456}, {"$ff", 0xFF},
        {"255", 0xFF},          {"-16777201", 0xFF00000F}, {"4278190095", 0xFF00000F},
    };
    // The cast to unsigned lets colours with the top bit set compare equal to the table's values.
    for (const auto &c : cases)
        EXPECT_EQ(static_cast<std::uint32_t>(V::ReadColor(QString::fromUtf8(c.text))), c.value) << c.text;
    // Hex needs the "$" sign and one to eight digits, so "$" alone and the nine digits of
    // "$123456789" both fail. Decimals stop at 32 bits, and a name must be a known one with its
    // "cl" prefix.
    for (const char *bad : {"", "red", "$", "$123456789", "#FFFFFF", "4294967296", "0x10", "clLtGreen"})
        EXPECT_THROW(V::ReadColor(QString::fromUtf8(bad)), EConvertError) << bad;
}

TEST(PluginValueText, ColoursWrittenByNameElseAsEightHexDigits)
{
    // A name is used when there is one: 0xFF000018 is clInfoBk, while its neighbour 0xFF000019 has
    // none and is written in hex. Small values are padded, so 0x0A becomes "$0000000A".
    const struct { std::uint32_t value; const char *text; } cases[] = {
        {0xFFFFFF, "clWhite"}, {0x000000, "clBlack"}, {0xC0C0C0, "clSilver"}, {0x808080, "clGray"},
        {0x1FFFFFFF, "clNone"}, {0x20000000, "clDefault"}, {0xFF000018, "clInfoBk"},
        {0x00ABCDEF, "$00ABCDEF"}, {0xFF000019, "$FF000019"}, {0x0000000A, "$0000000A"},
    };
    for (const auto &c : cases) {
        const QString text = V::WriteColor(static_cast<TColor>(c.value));
        EXPECT_EQ(text, QString::fromUtf8(c.text));
        // Reading the written text must give the same 32 bits back, whichever of the two forms was
        // chosen.
        EXPECT_EQ(static_cast<std::uint32_t>(V::ReadColor(text)), c.value) << c.text;
    }
}

// The readers of raw file text must answer exactly as the text readers do, the
// shortcuts for plain digits, "True"/"False", hex colours and known names included.
TEST(PluginValueText, RawTextReadsLikeText)
{
    // The texts lie around the edges of the shortcuts: nine and ten digits, one past the largest
    // int, a lone sign, a bad hex digit, words cut short or too long. "Gl" and "ck" are separate
    // literals because the "c" would otherwise be read as part of the hex escape before it.
    const char *const texts[] = {"0", "7", "-1", "-", "", " 42", "123456789", "1234567890", "-999999999",
                                 "2147483648", "007", "+5", "True", "FALSE", "tRuE", "yes", "1.5", "$00FFFFFF",
                                 "$ff", "$", "$123456789", "$0g", "clWhite", "CLWHITE", "clwhite", "clNone",
                                 "clBtnFace", "clNix", "clWhite", "4278190095", "-16777201", "Gl\xc3\xbc" "ck",
                                 "t", "F", "truex", "False ", "\xc3\xbc" "true"};
    for (const char *text : texts) {
        const QString q = QString::fromUtf8(text);
        // Runs both readers and demands the same outcome: both fail, or both succeed with equal
        // values. The type comes from the raw reader, so one lambda serves integers, booleans and
        // colours. Only EConvertError counts as a refusal; another exception is not caught here.
        const auto same = [&](auto raw, auto viaText, const char *what) {
            bool rawFailed = false, textFailed = false;
            // Both start with an empty value, so they are initialised even when a reader throws;
            // they are compared only if neither did.
            decltype(raw()) a{}, b{};
            try { a = raw(); } catch (const EConvertError &) { rawFailed = true; }
            try { b = viaText(); } catch (const EConvertError &) { textFailed = true; }
            EXPECT_EQ(rawFailed, textFailed) << what << " '" << text << "'";
            if (!rawFailed && !textFailed) {
                EXPECT_EQ(a, b) << what << " '" << text << "'";
            }
        };
        // The argument type picks the overload: the char pointer goes to the raw reader, the
        // QString to the text reader that serves as the reference.
        same([&] { return V::ReadInt(text); }, [&] { return V::ReadInt(q); }, "int");
        same([&] { return V::Inline::ReadInt(text); }, [&] { return V::ReadInt(q); }, "inlined int");
        same([&] { return V::ReadBool(text); }, [&] { return V::ReadBool(q); }, "bool");
        same([&] { return V::ReadColor(text); }, [&] { return V::ReadColor(q); }, "colour");
    }
    // The whole word must match, not just its beginning. Case folding goes beyond ASCII: the bytes
    // after "K" are the Kelvin sign, whose lower case is a plain "k", so the text equals "kk". An
    // umlaut is still not its base letter.
    const struct { const char *text, *word; bool same; } words[] = {
        {"First", "first", true}, {"LAST", "last", true}, {"firs", "first", false}, {"", "any", false},
        {"backgroundx", "background", false}, {"Gr\xc3\xbc" "n", "grun", false}, {"K\xe2\x84\xaa", "kk", true},
    };
    for (const auto &w : words) {
        EXPECT_EQ(V::SameWord(w.text, w.word), w.same) << w.text;
        EXPECT_EQ(V::Inline::SameWord(w.text, w.word), w.same) << w.text;
    }
    // Letters and the signs one case bit apart ("@" and "`", "[" and "{").
    for (const char *text : {"@", "`", "[", "{", "a", "A", " ", ""})
        for (const char *word : {"@", "`", "[", "{", "a", "A"})
            EXPECT_EQ(V::Inline::SameWord(text, word), V::SameWord(text, word)) << text << " " << word;
}

TEST(PluginValueText, SharedTextsReadAsTheirOwnText)
{
    // Many different texts (some landing in the same slot of the table), each
    // read twice: every one comes back as itself.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 1000; ++i) {
            // The factor gives a thousand distinct numbers up to 999 * 7919 = 7911081, so the
            // texts differ in length as well as in content.
            const QByteArray text = "bg-" + QByteArray::number(i * 7919) + ".jpg";
            ASSERT_EQ(V::SharedText(text.constData()), QString::fromUtf8(text)) << text.constData();
        }
    // Lengths 64 and 65 are neighbours and 200 is far beyond them, so a limit on what gets shared
    // must not show in the text returned.
    const QByteArray longText(200, 'x');
    const QByteArray longest(64, 'y');
    const QByteArray tooLong(65, 'y');
    const struct { const char *text; } cases[] = {
        {""}, {"papier-weiss"}, {"Gr\xc3\xbc" "n.jpg"}, {"K\xe2\x84\xaa"}, {longText.constData()}, {"a"}, {"A"},
        {longest.constData()}, {tooLong.constData()},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(V::SharedText(c.text), QString::fromUtf8(c.text)) << c.text;
        EXPECT_EQ(V::SharedText(c.text), QString::fromUtf8(c.text)) << c.text;
    }
    // Texts of one length with the same first and last eight bytes, read in
    // turn: each comes back as itself, never as another of them.
    for (int round = 0; round < 3; ++round)
        for (const char *text : {"papier-weiss-1-papier-weiss", "papier-weiss-2-papier-weiss", "papier-weiss-3-papier-weiss",
                                 "papier-weiss-4-papier-weiss"})
            ASSERT_EQ(V::SharedText(text), QString::fromUtf8(text)) << text;
    // An equal text read again shares the first one's characters.
    const QString first = V::SharedText("schatten");
    // Comparing the pointers, not the texts, proves the sharing. The variable keeps the first text
    // alive meanwhile, so its address cannot be reused for another string.
    EXPECT_EQ(V::SharedText("schatten").constData(), first.constData());
}

// The readers walk pugixml's nodes in place; what they find must be what the
// library's own calls find: the first child or attribute of each name, an
// element's text, on parsed documents of every option set and on nodes made
// in memory (no name, no value).
TEST(PluginValueText, NodesReadInPlaceAnswerAsTheLibrary)
{
    // Everything below walks the nodes directly, so the test stops here if their records cannot be
    // read.
    ASSERT_TRUE(V::RecordsReadable());
    // "filename" is the beginning of "filenamePreview", so a search that compares only part of a
    // name would mix them up. The documents add "fil", "filenameX" and "filenamePreviewX" as near
    // misses.
    static constexpr std::string_view names[] = {"left", "top", "filename", "filenamePreview", "a", "id", "x"};
    // Repeated children and attributes check that the first one wins, as with the two "left"
    // elements. Comments, CDATA and child elements split or surround the text, and the last
    // document has nothing to find.
    const char *const documents[] = {
        "<r id=\"7\" a=\"\" filenamePreview=\"p\" filename=\"f\"><left>1</left><top/><x>t<!--c-->u</x>"
        "<filename><![CDATA[c]]></filename><left>2</left><filenameX/><fil/><filenamePreviewX>q</filenamePreviewX></r>",
        "<r><!--only a comment--><a>lead<b/>tail</a><id>  </id></r>",
        "<r top=\"1\" top=\"2\" x=\"3\"><top>a</top><top>b</top></r>",
        "<r/>",
    };
    // With parse_embed_pcdata pugixml keeps an element's first text in the element itself and not
    // in a child node, so the readers have to look in both places. The other two option sets below
    // cover the separate text nodes.
    const unsigned embedded = (pugi::parse_default & ~pugi::parse_eol) | pugi::parse_comments | pugi::parse_pi
        | pugi::parse_embed_pcdata;
    // Checks the given node and the siblings after it, so passing a document element's first child
    // covers all its children.
    auto compare = [&](const pugi::xml_node &root, const char *what) {
        for (pugi::xml_node node = root; node; node = node.next_sibling()) {
            // Slot i of each result array belongs to names[i]; a name that is not found leaves an
            // empty node or a null pointer there.
            pugi::xml_node children[std::size(names)];
            const char *attributes[std::size(names)];
            V::FindChildren(node, names, std::size(names), children);
            V::FindAttributes(node, names, std::size(names), attributes);
            for (std::size_t i = 0; i < std::size(names); ++i) {
                // The library wants a terminated string, which a string_view does not promise,
                // hence the copy.
                const pugi::xml_node child = node.child(std::string(names[i]).c_str());
                EXPECT_EQ(children[i], child) << what << " child " << names[i];
                const pugi::xml_attribute attribute = node.attribute(std::string(names[i]).c_str());
                // An absent attribute gives null, one with an empty value gives an empty string.
                // The assertion leaves the lambda on a mismatch, before the values are compared.
                ASSERT_EQ(attributes[i] != nullptr, static_cast<bool>(attribute)) << what << " attribute " << names[i];
                if (attribute) {
                    EXPECT_STREQ(attributes[i], attribute.value()) << what << " attribute " << names[i];
                }
            }
            EXPECT_STREQ(V::ChildValue(node), node.child_value()) << what;
            // For an existing node without text the answer is an empty string, not null.
            EXPECT_STREQ(V::OptionalRaw(node), node.child_value()) << what;
            for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
                EXPECT_STREQ(V::ChildValue(child), child.child_value()) << what;
        }
    };
    for (const char *text : documents)
        for (unsigned options : {embedded, unsigned(pugi::parse_default), unsigned(pugi::parse_minimal)}) {
            pugi::xml_document doc;
            ASSERT_TRUE(doc.load_string(text, options)) << text;
            compare(doc.document_element(), text);
            compare(doc.document_element().first_child(), text);
        }
    pugi::xml_document built;
    pugi::xml_node root = built.append_child("r");
    root.append_attribute("id").set_value("v");
    // This attribute never gets a value, yet it must be found and read as empty.
    root.append_attribute("a");
    // An element without a name: the name search has to step over it to reach "top".
    root.append_child(pugi::node_element);
    root.append_child("top").append_child(pugi::node_pcdata).set_value("t");
    root.append_child(pugi::node_pcdata).set_value("text");
    compare(root, "built");
    compare(pugi::xml_node(), "none");
    // Null is the answer for a node that does not exist, which lets callers tell it from an empty
    // one.
    EXPECT_EQ(V::OptionalRaw(pugi::xml_node()), nullptr);
}

}  // namespace tst_pluginvaluetext
