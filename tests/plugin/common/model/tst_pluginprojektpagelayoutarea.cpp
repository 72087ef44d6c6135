// Layout areas: their elements, what is left out when it says nothing, content
// rules and geometry.

#include "plugin/common/plugincommonsupport.h"

#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "system/uexception.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <typeinfo>

namespace tst_pluginprojektpagelayoutarea {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

// Parses the text and loads its root element into a fresh T, so fields without an element keep
// their defaults. T is picked by the caller, not from the element name. Nothing is caught here: a
// refusal in LoadFromXml reaches the test, which AnglesStayInTheirRange relies on.
template <class T>
T ReadArea(const QByteArray &xml)
{
    pugi::xml_document doc;
    ParseXml(doc, xml);
    T area;
    area.LoadFromXml(doc.document_element());
    return area;
}

// The root element's name comes from the caller, because SaveToXml only fills the node it is
// handed. The area is taken by base reference, so one helper writes image and text areas alike,
// each with its own elements.
QByteArray WriteArea(const TPluginProjektPageLayoutArea &area, const char *name)
{
    pugi::xml_document doc;
    area.SaveToXml(doc.append_child(name));
    return XmlText(doc);
}

// The four elements an area cannot load without. Their values all differ, so a mix-up of two
// fields shows. As edges they give 10, 20, 10+30=40 and 20+40=60.
const QByteArray kGeometry = "<left>10</left><top>20</top><width>30</width><height>40</height>";

} // namespace

TEST(PluginPageLayoutArea, ImageAreaReadsAndWritesItsElements)
{
    // Attribute values and enum words are given in mixed case on purpose: reading ignores case,
    // while the check on the saved text below expects lower case.
    const auto area = ReadArea<TPluginProjektPageLayoutImageArea>(
        "<imagearea pageOfInterest=\"FIRST\" rotation=\"90\" ownerside=\"Right\" type=\"Background\">" + kGeometry
        + "<color>clRed</color><backgroundSideMode>DOUBLE</backgroundSideMode>"
          "<border><id>gold</id><color>$00010203</color><parameter>2</parameter></border>"
          "<image><filename>a/b.jpg</filename><filenameOriginal>D:\\b.jpg</filenameOriginal><location>USERTEMPLATE</location>"
          "<correction>0</correction><rotation>180</rotation><left>-5</left><top>6</top><width>700</width><height>800</height></image>"
          "</imagearea>");
    EXPECT_EQ(area.PageOfInterest, TPageOfInterest::poiFirst);
    EXPECT_EQ(area.Rotation, 90);
    EXPECT_EQ(area.OwnerSide, TPluginProjektPageLayoutSideType::stRight);
    // The rectangle holds edges, not sizes: right is 10+30=40 and bottom is 20+40=60.
    EXPECT_EQ(area.GetRect(false, 0), (TAreaRect{10, 20, 40, 60}));
    // Red sits in the lowest byte of a colour value, so clRed is 0x0000FF and not 0xFF0000.
    EXPECT_EQ(area.Color, 0x0000FF);
    EXPECT_TRUE(area.IsBackground());
    EXPECT_EQ(area.BackgroundSideMode, TPluginProjektPageLayoutSideMode::smDouble);
    EXPECT_EQ(area.Border.Parameter, "2");
    EXPECT_EQ(area.Location, TImageLocation::ilUserTemplate);
    EXPECT_FALSE(area.Correction);
    // A picture may start left of or above its area, so negative offsets have to be accepted.
    EXPECT_EQ(area.ImageLeft, -5);
    EXPECT_EQ(area.ImageSize.Height(), 800);
    // The preview name keeps the folder and puts ".preview" before the extension: a/b.jpg becomes
    // a/b.preview.jpg.
    EXPECT_EQ(area.GetPreviewFilename(), "a/b.preview.jpg");

    const QByteArray saved = WriteArea(area, "imagearea");
    EXPECT_TRUE(saved.contains(R"(<imagearea pageOfInterest="first" rotation="90" ownerside="right" type="background">)"))
        << saved.constData();
    // Reading the saved text and writing it again must give the same bytes. This holds the written
    // form stable even though it differs from the input, for instance in the case of the attribute
    // values.
    const auto back = ReadArea<TPluginProjektPageLayoutImageArea>(saved);
    EXPECT_EQ(WriteArea(back, "imagearea"), saved);
    EXPECT_TRUE(back.Border.IsEqual(area.Border));
}

// Values that carry no information are not written, so the reader's defaults decide what comes
// back. Changing a default therefore changes the meaning of files that left the element out.
TEST(PluginPageLayoutArea, WhatSaysNothingIsLeftOut)
{
    TPluginProjektPageLayoutImageArea image;
    image.AreaType = TImageAreaType::iatBackground; // without a file: a plain image area
    const QByteArray imageXml = WriteArea(image, "imagearea");
    // "rotation" is searched without brackets so that it catches both the attribute of the area
    // and the element of a picture; "type=" is the attribute alone.
    for (const char *absent : {"rotation", "<color>", "type=", "backgroundSideMode", "<image>", "<border>"})
        EXPECT_FALSE(imageXml.contains(absent)) << absent;
    // The missing color element reads as white. The background type was not written for lack of a
    // file, so the flag set above does not survive the round trip.
    const auto imageBack = ReadArea<TPluginProjektPageLayoutImageArea>(imageXml);
    EXPECT_EQ(imageBack.Color, clWhite);
    EXPECT_FALSE(imageBack.IsBackground());

    TPluginProjektPageLayoutTextArea text;
    // A size of 0 is not written and comes back as the default 18, so 0 cannot be stored as a size
    // of its own.
    text.DefaultTextSize = 0;
    // Black alone, without font, size or style, is not enough to make the textAttributes element
    // appear.
    text.TextAttributes.Color = clBlack;
    const QByteArray textXml = WriteArea(text, "textarea");
    EXPECT_FALSE(textXml.contains("defaultTextSize"));
    EXPECT_FALSE(textXml.contains("textAttributes"));
    EXPECT_EQ(ReadArea<TPluginProjektPageLayoutTextArea>(textXml).DefaultTextSize, 18);
}

TEST(PluginPageLayoutArea, TextAreaKeepsItsRichTextAndAttributes)
{
    TPluginProjektPageLayoutTextArea text;
    // The RTF contains characters with a meaning in XML: angle brackets, an ampersand, quotes and
    // the mark that ends a CDATA section. They must not disturb the elements around the text,
    // which are checked from the same output.
    text.Text = QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Gr\\'fc\\'dfe <&> ]]> \"x\"\\par\r\n}");
    text.DefaultTextAlignment = TTextAlignment::taCenter;
    text.AlignmentVertical = TVerticalAlignment::vaBottom;
    text.TextAttributes.Font = "Arial";
    text.TextAttributes.Size = 24;
    text.TextAttributes.Style = fsBold | fsStrikeOut;
    const QByteArray saved = WriteArea(text, "textarea");
    EXPECT_TRUE(saved.contains("<defaultTextAlignment>center</defaultTextAlignment>"));
    // Vertical alignment is stored with the words of the horizontal one, so bottom is written as
    // "right". Files depend on this wording.
    EXPECT_TRUE(saved.contains("<alignmentVertical>right</alignmentVertical>"));
    // The literal fixes the element order and the indentation as well as the values. The colour
    // was not set above: text attributes start out black, and once the element is written the
    // colour goes with it.
    EXPECT_TRUE(saved.contains("<textAttributes>\n    <font>Arial</font>\n    <color>clBlack</color>\n    <size>24</size>\n"
                               "    <style>bold,strikeout</style>"))
        << saved.constData();
    const auto back = ReadArea<TPluginProjektPageLayoutTextArea>(saved);
    EXPECT_EQ(back.AlignmentVertical, TVerticalAlignment::vaBottom);
    EXPECT_EQ(back.TextAttributes.Style, unsigned(fsBold | fsStrikeOut));
    // CDATA pieces count as the text too.
    EXPECT_EQ(ReadArea<TPluginProjektPageLayoutTextArea>("<textarea>" + kGeometry
                                                          + "<text>{a<![CDATA[<b>]]>c}</text></textarea>")
                  .Text,
              "{a<b>c}");
}

TEST(PluginPageLayoutArea, StyleTexts)
{
    // The text is split at commas and the pieces are not trimmed. "bold, italic" yields only bold,
    // because " italic" with its leading space matches no style. Unknown pieces are skipped
    // without an error, and case does not matter.
    const struct { const char *text; unsigned style; } cases[] = {
        {"bold,Italic", fsBold | fsItalic}, {"bold, italic", fsBold}, {"", 0},
        {"UNDERLINE,strikeout,nonsense", fsUnderline | fsStrikeOut}, {" bold", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TPluginProjektPageLayoutAreaTextAttributes::StringToStyle(QString::fromUtf8(c.text)), c.style) << c.text;
    // The names come out in a fixed order, bold before strikeout, since a set of flags keeps no
    // order of its own.
    EXPECT_EQ(TPluginProjektPageLayoutAreaTextAttributes::StyleToString(fsStrikeOut | fsBold), "bold,strikeout");
}

TEST(PluginPageLayoutArea, LocationsAndAlignments)
{
    // The same area object is loaded twice below, because the second check depends on what the
    // first load left in it.
    TPluginProjektPageLayoutImageArea area;
    pugi::xml_document doc;
    auto image = [](const char *location) {
        return "<imagearea>" + kGeometry + "<image><filename>f</filename><location>" + QByteArray(location)
            + "</location><rotation>0</rotation><left>0</left><top>0</top><width>1</width><height>1</height></image></imagearea>";
    };
    ParseXml(doc, image("Save"));
    area.LoadFromXml(doc.document_element());
    EXPECT_EQ(area.Location, TImageLocation::ilSave);
    // An unknown location is not an error and does not reset the field: Location keeps ilSave from
    // the load before. With a fresh area this would show the default instead.
    ParseXml(doc, image("elsewhere"));
    area.LoadFromXml(doc.document_element());
    EXPECT_EQ(area.Location, TImageLocation::ilSave);

    EXPECT_EQ(TPluginProjektPageLayoutTextArea::StringToAlignment("RIGHT"), 1);
    // A number outside the known alignments is written as "center", whereas an unknown word is
    // refused when reading.
    EXPECT_EQ(TPluginProjektPageLayoutTextArea::AlignmentToString(7), "center");
    try {
        // The try block is used instead of EXPECT_THROW because the message is checked too;
        // reaching the next line means nothing was thrown.
        TPluginProjektPageLayoutTextArea::StringToAlignment("justify");
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "Invalid value justify for alignment");
    }
}

TEST(PluginPageLayoutArea, RefusesBrokenAreas)
{
    // Each entry breaks one rule: a required element is missing, a value cannot be read, or a
    // number that fits an int is still outside what is accepted, as 99999999 and -70000 are. The
    // textAttributes entry lacks only its style, the border entry its id.
    const QByteArray cases[] = {
        "<textarea><left>1</left><top>1</top><width>1</width></textarea>",
        "<textarea><left>1</left><top>x</top><width>1</width><height>1</height></textarea>",
        "<textarea><left>99999999</left><top>1</top><width>1</width><height>1</height></textarea>",
        "<textarea><left>1</left><top>1</top><width>1</width><height>-70000</height></textarea>",
        "<textarea>" + kGeometry + "<color>nope</color></textarea>",
        "<textarea>" + kGeometry + "<alignmentVertical>up</alignmentVertical></textarea>",
        "<textarea>" + kGeometry + "<textAttributes><font>A</font><size>1</size><color>0</color></textAttributes></textarea>",
        "<textarea rotation=\"\">" + kGeometry + "</textarea>",
        "<imagearea>" + kGeometry + "<border><color>0</color></border></imagearea>",
        "<imagearea>" + kGeometry + "<image><filename>f</filename></image></imagearea>",
    };
    for (const QByteArray &xml : cases) {
        pugi::xml_document doc;
        ParseXml(doc, xml);
        // The prefix is tested without the closing bracket, so a root element with attributes is
        // recognised too.
        const bool image = xml.startsWith("<imagearea");
        std::unique_ptr<TPluginProjektPageLayoutArea> area;
        if (image)
            area = std::make_unique<TPluginProjektPageLayoutImageArea>();
        else
            area = std::make_unique<TPluginProjektPageLayoutTextArea>();
        EXPECT_THROW(area->LoadFromXml(doc.document_element()), Exception) << xml.constData();
    }
}

// An area turns at most a whole turn either way, as the rotation dialogs give
// it; the turn of its picture adds up in the editor and is kept as its
// remainder of a whole turn.
TEST(PluginPageLayoutArea, AnglesStayInTheirRange)
{
    // Both ends of the range are allowed, so 360 and -360 load unchanged and are not reduced to 0.
    // The entries with a message are the ones to be refused; their area value is not used. The
    // largest and smallest 32-bit numbers must reach the range check intact, as the message quotes
    // them.
    const struct { const char *rotation; int area; const char *refused; } areas[] = {
        {"-360", -360, nullptr},
        {"360", 360, nullptr},
        {"-30", -30, nullptr},
        {"361", 0, "Value 361 of rotation is out of range (-360..360)"},
        {"-2147483648", 0, "Value -2147483648 of rotation is out of range (-360..360)"},
        {"2147483647", 0, "Value 2147483647 of rotation is out of range (-360..360)"},
    };
    for (const auto &c : areas) {
        const QByteArray xml = QByteArray("<textarea rotation=\"") + c.rotation + "\">" + kGeometry + "</textarea>";
        if (!c.refused) {
            EXPECT_EQ(ReadArea<TPluginProjektPageLayoutTextArea>(xml).Rotation, c.area) << c.rotation;
            continue;
        }
        try {
            ReadArea<TPluginProjektPageLayoutTextArea>(xml);
            ADD_FAILURE() << c.rotation;
        } catch (const std::exception &e) {
            // The whole chain of nested exceptions is searched, so the range message is found even
            // when an outer exception adds its own text around it.
            EXPECT_TRUE(ExceptionChainText(e).contains(QLatin1String(c.refused))) << qPrintable(ExceptionChainText(e));
        }
    }
    // Here large angles are reduced instead of refused: 450-360=90. 2147483520 is 5965232 whole
    // turns, so its negative gives 0, and 2147483610 is 90 more and gives 90. Both lie close to
    // the limits of a 32-bit int.
    const struct { const char *rotation; int image; } pictures[] = {
        {"90", 90}, {"450", 90}, {"-720", 0}, {"-2147483520", 0}, {"2147483610", 90},
    };
    for (const auto &c : pictures) {
        const QByteArray xml = "<imagearea>" + kGeometry + "<image><filename>a.jpg</filename><location>temp</location>"
            "<rotation>" + c.rotation + "</rotation><left>1</left><top>2</top><width>3</width><height>4</height>"
            "</image></imagearea>";
        EXPECT_EQ(ReadArea<TPluginProjektPageLayoutImageArea>(xml).ImageRotation, c.image) << c.rotation;
    }
}

namespace {

// The fields an area read, in one line: what the table below compares.
QString Describe(const TPluginProjektPageLayoutArea &area)
{
    // Enums are printed as their numbers, so reordering the enumerators changes the expected
    // strings in the table. A white area at the default settings reads "10,20,30,40 c16777215 p0
    // r0 o0", 16777215 being 0xFFFFFF.
    QString d = QStringLiteral("%1,%2,%3,%4 c%5 p%6 r%7 o%8")
                    .arg(area.Left).arg(area.Top).arg(area.Width).arg(area.Height)
                    .arg(static_cast<qint64>(area.Color)).arg(static_cast<int>(area.PageOfInterest))
                    .arg(area.Rotation).arg(static_cast<int>(area.OwnerSide));
    // The pointer form of dynamic_cast gives null for the other kind of area, which skips the
    // block. Chained arg calls also replace markers inside text already inserted, so file names
    // and texts in the table must not contain a percent sign followed by a digit.
    if (auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(&area))
        d += QStringLiteral(" | %1 l%2 r%3 k%4 %5,%6,%7,%8 t%9 m%10 | %11 %12 %13")
                 .arg(image->FileName).arg(static_cast<int>(image->Location)).arg(image->ImageRotation)
                 .arg(image->Correction).arg(image->ImageLeft).arg(image->ImageTop).arg(image->ImageSize.Width())
                 .arg(image->ImageSize.Height()).arg(static_cast<int>(image->AreaType))
                 .arg(static_cast<int>(image->BackgroundSideMode)).arg(image->Border.Id)
                 .arg(static_cast<qint64>(image->Border.Color)).arg(image->Border.Parameter);
    if (auto *text = dynamic_cast<const TPluginProjektPageLayoutTextArea *>(&area))
        d += QStringLiteral(" | %1 s%2 a%3 v%4 | %5 %6 %7 %8")
                 .arg(text->Text).arg(text->DefaultTextSize).arg(static_cast<int>(text->DefaultTextAlignment))
                 .arg(static_cast<int>(text->AlignmentVertical)).arg(text->TextAttributes.Font)
                 .arg(text->TextAttributes.Size).arg(static_cast<qint64>(text->TextAttributes.Color))
                 .arg(text->TextAttributes.Style);
    return d;
}

// A complete picture whose numbers differ from those of kGeometry, so a value read from the wrong
// level is noticed.
const QByteArray kImageElements =
    "<image><filename>a.jpg</filename><location>temp</location><rotation>90</rotation><left>1</left><top>2</top>"
    "<width>3</width><height>4</height></image>";

} // namespace

// A doubled element is read from its first occurrence (the second is not even
// looked at), an unknown one is passed over, element names match exactly and
// the order of the elements does not matter.
TEST(PluginPageLayoutArea, DoubledMissingAndUnknownElements)
{
    // The expected text is one of three things: the line from Describe, the exact exception
    // message, or the word "throws" where any message will do. Empty strings leave their blanks
    // behind, so an image area without a border ends in "|  0 " with the trailing space. In a
    // number only the text before an inner comment counts: 20, comment, 21 reads as 20, while
    // blanks around 30 are ignored.
    const struct { QByteArray xml; const char *expected; } cases[] = {
        // doubled
        {"<imagearea><left>1</left><left>2</left><top>3</top><width>4</width><height>5</height></imagearea>",
         "1,3,4,5 c16777215 p0 r0 o0 |  l0 r0 k1 0,0,0,0 t0 m0 |  0 "},
        {"<imagearea>" + kGeometry + "<color>clRed</color><color>nope</color></imagearea>",
         "10,20,30,40 c255 p0 r0 o0 |  l0 r0 k1 0,0,0,0 t0 m0 |  0 "},
        {"<imagearea>" + kGeometry + kImageElements + "<image><filename>b.jpg</filename></image></imagearea>",
         "10,20,30,40 c16777215 p0 r0 o0 | a.jpg l1 r90 k1 1,2,3,4 t0 m0 |  0 "},
        {"<imagearea>" + kGeometry
             + "<image><filename>a.jpg</filename><filename>b.jpg</filename><location>save</location><location>temp</location>"
               "<rotation>0</rotation><left>1</left><top>2</top><width>3</width><height>4</height>"
               "<correction>False</correction><correction>maybe</correction></image></imagearea>",
         "10,20,30,40 c16777215 p0 r0 o0 | a.jpg l2 r0 k0 1,2,3,4 t0 m0 |  0 "},
        {"<imagearea type=\"background\">" + kGeometry
             + "<border><id>gold</id><color>clRed</color><id>silber</id></border><border><id>x</id></border>"
               "<backgroundSideMode>double</backgroundSideMode><backgroundSideMode>single</backgroundSideMode></imagearea>",
         "10,20,30,40 c16777215 p0 r0 o0 |  l0 r0 k1 0,0,0,0 t1 m1 | gold 255 "},
        {"<textarea>" + kGeometry
             + "<text>{eins}</text><text>{zwei}</text><defaultTextSize>20</defaultTextSize><defaultTextSize>x</defaultTextSize>"
               "<defaultTextAlignment>right</defaultTextAlignment><defaultTextAlignment>up</defaultTextAlignment>"
               "<alignmentVertical>center</alignmentVertical><alignmentVertical>left</alignmentVertical>"
               "<textAttributes><font>A</font><font>B</font><size>9</size><color>clRed</color><style>bold</style></textAttributes>"
               "<textAttributes/></textarea>",
         "10,20,30,40 c16777215 p0 r0 o0 | {eins} s20 a1 v2 | A 9 255 1"},
        {"<textarea pageOfInterest=\"first\" pageOfInterest=\"last\" rotation=\"90\" rotation=\"x\" ownerside=\"left\" "
         "ownerside=\"right\">"
             + kGeometry + "</textarea>",
         "10,20,30,40 c16777215 p1 r90 o1 |  s18 a0 v0 |  0 0 0"},
        // unknown elements, other cases of a name, any order, comments and processing instructions
        {"<textarea><extra>1</extra><height>40</height><LEFT>9</LEFT><width>30</width><!-- x --><top>20</top>"
         "<left>10</left><Text>{nein}</Text></textarea>",
         "10,20,30,40 c16777215 p0 r0 o0 |  s18 a0 v0 |  0 0 0"},
        {"<textarea><left><!-- x -->10</left><top>20<!-- x -->21</top><width> 30 </width><height>40</height></textarea>",
         "10,20,30,40 c16777215 p0 r0 o0 |  s18 a0 v0 |  0 0 0"},
        {"<imagearea>" + kGeometry + "<image><filename/><location>media</location><rotation>0</rotation><left>0</left>"
                                     "<top>0</top><width>0</width><height>0</height></image></imagearea>",
         "10,20,30,40 c16777215 p0 r0 o0 |  l0 r0 k1 0,0,0,0 t0 m0 |  0 "},
        // missing or empty
        {"<textarea><left>1</left><top>1</top><width>1</width><Height>1</Height></textarea>",
         "Element height not found in textarea"},
        {"<imagearea>" + kGeometry + "<image><location>media</location></image></imagearea>",
         "Element filename not found in image"},
        {"<imagearea>" + kGeometry + "<border><color>0</color></border></imagearea>", "Element id not found in border"},
        {"<textarea>" + kGeometry + "<textAttributes><font>A</font><size>1</size><style/></textAttributes></textarea>",
         "Element color not found in textAttributes"},
        {"<textarea>" + kGeometry + "<color/></textarea>", "throws"},
        {"<textarea>" + kGeometry + "<defaultTextSize/></textarea>", "throws"},
        {"<textarea><left/><top>1</top><width>1</width><height>1</height></textarea>", "throws"},
    };
    for (const auto &c : cases) {
        const QByteArray &xml = c.xml;
        pugi::xml_document doc;
        ParseXml(doc, xml);
        std::unique_ptr<TPluginProjektPageLayoutArea> area;
        if (xml.startsWith("<imagearea"))
            area = std::make_unique<TPluginProjektPageLayoutImageArea>();
        else
            area = std::make_unique<TPluginProjektPageLayoutTextArea>();
        // Success and failure both end up as one string, so a single comparison covers all
        // entries. An entry that should throw but loads yields a description, which cannot match.
        QString outcome;
        try {
            area->LoadFromXml(doc.document_element());
            outcome = Describe(*area);
        } catch (const Exception &e) {
            outcome = QString::fromUtf8(c.expected) == QLatin1String("throws") ? QStringLiteral("throws") : e.Message();
        }
        EXPECT_EQ(outcome.toStdString(), std::string(c.expected)) << c.xml.constData();
    }
}

TEST(PluginPageLayoutArea, ContentRules)
{
    TPluginProjektPageLayoutImageArea image;
    // A border alone counts as content, even without a file name.
    image.Border = TPluginProjektPageLayoutAreaBorder::CreateWithId("gold", 0x0000FF);
    EXPECT_TRUE(image.HasContent());
    image.FileName = "x.jpg";
    image.ImageLeft = 5;
    image.Correction = false;
    // Clearing removes the file name and resets the picture's offset, but leaves Correction and
    // the border as they were. HasContent therefore stays true afterwards.
    image.ClearContent();
    EXPECT_TRUE(image.FileName.isEmpty());
    EXPECT_EQ(image.ImageLeft, 0);
    EXPECT_FALSE(image.Correction);
    EXPECT_TRUE(image.Border.HasBorder());
    EXPECT_TRUE(image.HasContent());

    TPluginProjektPageLayoutImageArea other;
    other.Left = 99;
    // Only the content is copied, the border included; the position of the target, here Left 99,
    // is untouched.
    other.AssignContent(image);
    EXPECT_EQ(other.Left, 99);
    EXPECT_EQ(other.Border.Id, "gold");

    TPluginProjektPageLayoutTextArea text;
    EXPECT_FALSE(text.HasContent());
    // The parameter is the base type, so a wrong kind of area is found only at run time and ends
    // in std::bad_cast.
    EXPECT_THROW(text.Assign(image), std::bad_cast);
    EXPECT_THROW(text.AssignContent(image), std::bad_cast);
    TPluginProjektPageLayoutAreaBorder border;
    border.Clear();
    // Clear sets clNone, which is not the 0 that the border of a newly loaded area shows in the
    // table above.
    EXPECT_EQ(border.Color, clNone);
}

TEST(PluginPageLayoutArea, GeometryAndNotifications)
{
    TPluginProjektPageLayoutTextArea area;
    area.Left = 10;
    area.Top = 20;
    area.Width = 7;
    area.Height = 7;
    // The edges are divided, not the sizes, and fractions are dropped: 10/3=3, 20/3=6, 17/3=5,
    // 27/3=9. Dividing the height by itself would give 6+2=8 at the bottom. A divisor of 0, as in
    // the next check, means no scaling.
    EXPECT_EQ(area.GetRect(true, 3), (TAreaRect{3, 6, 5, 9}));
    EXPECT_EQ(area.GetRect(true, 0), (TAreaRect{10, 20, 17, 27}));
    int changes = 0;
    area.OnChange = [&changes](TPluginProjektPageLayoutArea &) { ++changes; };
    area.Width = 30;
    area.Height = 40;
    // Position and size are both swapped: 10,20,30,40 becomes 20,10,40,30, which gives the edges
    // 20, 10, 60 and 40.
    area.Transpose();
    EXPECT_EQ(area.GetRect(false, 0), (TAreaRect{20, 10, 60, 40}));
    EXPECT_EQ(changes, 2);
    // The second argument multiplies the edges here, the reverse of GetRect: 1,2,4,6 times 10 is
    // 10,20,40,60. All four values change, yet only two more notifications arrive.
    area.SetRect(TAreaRect{1, 2, 4, 6}, 10);
    EXPECT_EQ(area.GetRect(false, 0), (TAreaRect{10, 20, 40, 60}));
    EXPECT_EQ(changes, 4);
    TPluginProjektPageLayoutTextArea copy;
    // Assign does not take over the handler, so changes to a copy are not reported to the listener
    // of the source.
    copy.Assign(area);
    EXPECT_FALSE(copy.OnChange);
}

}  // namespace tst_pluginprojektpagelayoutarea
