// Page layouts: their files, sides, the page an area belongs to, the area list,
// backgrounds, and a template folder's layouts loaded with its definition.

#include "plugin/common/plugincommonsupport.h"

#include "business/settings/usettings.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/urtfcodec.h"
#include "system/uexception.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <sys/stat.h>

namespace tst_pluginprojektpagelayout {

using namespace pelvaro;
using namespace pelvaro::test;
using ST = TPluginProjektPageLayoutSideType;
using SM = TPluginProjektPageLayoutSideMode;

namespace {

// Four different values, so that swapped axes show: a portrait layout reads this area with Left
// 20, not 10.
const QByteArray kGeometry = "<left>10</left><top>20</top><width>30</width><height>40</height>";

// A double-page spread: a background area, two text areas, an unknown element,
// two backgrounds and both sides.
const QByteArray kSpreadXml = R"(<?xml version="1.0"?>
<pagelayout id="L1" name="Zwei Bilder" filenamePageExt="True" vieworientation="landscape" styleid="modern" autofillid="ii" autofillFilenameAsText="1" autofillImageAsBackground="false">
  <areas>
    <imagearea ownerside="left" type="background"><left>0</left><top>0</top><width>2000</width><height>1000</height>
      <image><filename>bg.jpg</filename><location>temp</location><rotation>0</rotation><left>0</left><top>0</top><width>2000</width><height>1000</height></image></imagearea>
    <!-- a month grid is a product's own area -->
    <monthgrid><left>1</left></monthgrid>
    <textarea ownerside="left"><left>100</left><top>100</top><width>300</width><height>50</height><text>{\rtf1 Hallo\par}</text></textarea>
    <textarea ownerside="right"><left>1200</left><top>100</top><width>300</width><height>50</height></textarea>
  </areas>
  <backgrounds customPreviewFilename="own.jpg">
    <background id="blau" filename="blau.jpg" textBgColor="$00FF0000"/>
    <background id="rot" filename="rot.jpg" filenamePreview="rot_p.jpg" filenameOverlay="over.png" textBgColor="clRed" textSelectionColor="clLime" textDefaultColor="255" originalSize="True" doublesided="-1"/>
  </backgrounds>
  <sideOffsets><oddX>5</oddX></sideOffsets>
  <sides>
    <side type="left" background="rot" layoutid="L1"/>
    <side type="RIGHT" enabled="0" background="gelb" userTemplateId="u7"/>
  </sides>
</pagelayout>
)";

// Reads a layout from memory, without a file and so without a folder or page number from one. The
// document is gone when this returns, so what a test checks afterwards must be held by the layout
// itself. An exception from the load passes through to the caller.
void LoadXml(TPluginProjektPageLayout &layout, const QByteArray &xml)
{
    pugi::xml_document doc;
    ParseXml(doc, xml);
    layout.LoadFromXml(doc);
}

// The root element is made here and SaveToXml fills it, so the text can be compared whole with
// another save. An area whose class is not registered with the layout makes this throw.
QByteArray SaveXml(const TPluginProjektPageLayout &layout)
{
    pugi::xml_document doc;
    layout.SaveToXml(doc.append_child("pagelayout"));
    return XmlText(doc);
}

// Gives the two elements a layout cannot be read without, areas and backgrounds. It writes no
// sides element, so the layout comes out with one single side that is disabled.
QByteArray Minimal(const QByteArray &rootAttributes, const QByteArray &inside)
{
    return "<pagelayout " + rootAttributes + "><areas>" + inside + "</areas><backgrounds/></pagelayout>";
}

// A file that cannot be opened reads as empty bytes, the same as an empty file, so a caller that
// compares two files has to know that they exist.
QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A single-sided template of no layouts saved into the folder, for layout
// files to be put beside.
void WriteSingleSidedTemplate(const QString &folder)
{
    // SaveToDirectory writes the definition itself into the folder, which a later Load of the
    // folder needs before it turns to the layout files beside it.
    TPluginProjektDefinition def;
    pugi::xml_document doc;
    ParseXml(doc, "<template><description>d</description><faktor>10</faktor><defaultlayout/><width>1000</width>"
                  "<height>700</height><sided>single</sided><styles/></template>");
    def.LoadFromXml(doc);
    def.Directory = folder;
    def.SaveToDirectory(folder, false);
}

// What a layout read, in one line: what the table below compares.
QString DescribeLayout(const TPluginProjektPageLayout &layout)
{
    // The letters mark the page extension flag (e), the orientation (o, 1 for portrait) and the
    // two autofill flags (f and b). Style and autofill id have no mark: when both are empty, three
    // spaces stand between the o and the f parts, as in "a n e1 o0   f0 b1".
    QString d = QStringLiteral("%1 %2 e%3 o%4 %5 %6 f%7 b%8 |").arg(layout.Id, layout.Name).arg(layout.FilenamePageExt)
                    .arg(static_cast<int>(layout.ViewOrientation)).arg(layout.StyleId, layout.AutofillId)
                    .arg(layout.AutofillFilenameAsText).arg(layout.AutofillImageAsBackground);
    // An area is shown as its Left and its ListIndex, so "10@1" is an area at 10 that was numbered
    // 1. This shows both which areas were read and how they were counted.
    for (const auto &area : layout.Areas)
        d += QStringLiteral(" %1@%2").arg(area->Left).arg(area->ListIndex);
    d += QStringLiteral(" | %1").arg(layout.CustomPreviewFilename);
    for (const auto &b : layout.Backgrounds)
        d += QStringLiteral(" %1:%2:%3").arg(b.Id, b.FileName).arg(static_cast<qint64>(b.TextBgColor));
    // The three values are the odd offset, the even offset and the override flag: "3,0,1" means
    // that oddX was read as 3, evenX was not read and override is set.
    d += QStringLiteral(" | %1,%2,%3 |").arg(layout.SideOffset.OddX).arg(layout.SideOffset.EvenX).arg(layout.SideOffset.Override);
    // A side is its type, its enabled flag, its background id and its layout id. "0:0:b1:" is a
    // disabled single side with background b1 and no layout id.
    for (const auto &side : layout.Sides)
        d += QStringLiteral(" %1:%2:%3:%4").arg(static_cast<int>(side->SideType)).arg(side->Enabled)
                 .arg(side->Background.Id, side->LayoutId);
    return d;
}

} // namespace

// A doubled element or attribute is read from its first occurrence, an unknown
// one is passed over, element names match exactly (area names in any case).
TEST(PluginPageLayout, DoubledMissingAndUnknownElements)
{
    // The two areas differ in Left, 10 and 2, so the result tells which of two areas elements was
    // read: the first gives "10@1", the second would give two entries at 2.
    const QByteArray area1 = "<textarea>" + kGeometry + "</textarea>";
    const QByteArray area2 = "<textarea><left>2</left><top>2</top><width>2</width><height>2</height></textarea>";
    // The second value of a doubled flag or colour is often "x", which would fail the load if it
    // were read. In the first case evenX stays 0, as its 5 stands in the second sideOffsets. An
    // empty first sides element counts as well: no side is read from it, the second is not
    // consulted and the load throws. With no sides element spelled exactly so, the layout gets a
    // disabled single side (0:0), while a side without attributes is an enabled single one (0:1).
    const struct { QByteArray xml; const char *expected; } cases[] = {
        {"<p id=\"a\" id=\"b\" name=\"n\" filenamePageExt=\"-1\" filenamePageExt=\"x\" autofillImageAsBackground=\"1\" "
         "autofillImageAsBackground=\"x\"><areas>" + area1 + "</areas><areas>" + area2 + area2 + "</areas>"
         "<backgrounds customPreviewFilename=\"p1\"><background id=\"b1\" id=\"b2\" textBgColor=\"clRed\" textBgColor=\"x\"/>"
         "</backgrounds><backgrounds customPreviewFilename=\"p2\"><background id=\"b3\"/></backgrounds>"
         "<sideOffsets override=\"1\"><oddX>3</oddX><oddX>4</oddX></sideOffsets><sideOffsets><evenX>5</evenX></sideOffsets>"
         "<sides><side type=\"single\" type=\"left\" enabled=\"0\" enabled=\"1\" background=\"b1\"/></sides>"
         "<sides><side type=\"left\"/></sides></p>",
         "a n e1 o0   f0 b1 | 10@1 | p1 b1::255 | 3,0,1 | 0:0:b1:"},
        {"<p><extra/><Areas/><areas><TEXTAREA><left>7</left><top>2</top><width>2</width><height>2</height></TEXTAREA>"
         "<!-- x -->text<grid><left>1</left></grid></areas><backgrounds><!-- x --></backgrounds><Sides><side type=\"left\"/>"
         "</Sides><SideOffsets><oddX>3</oddX></SideOffsets></p>",
         "  e0 o0   f0 b0 | 7@1 |  | 0,0,0 | 0:0::"},
        {"<p vieworientation=\"PORTRAIT\"><sides><side/></sides><backgrounds/><areas>" + area1 + "</areas></p>",
         "  e0 o1   f0 b0 | 20@1 |  | 0,0,0 | 0:1::"},
        {"<p><areas/><backgrounds/><sides/><sides><side/></sides></p>",
         "TPluginProjektPageLayout.GetSided: Invalid Sided State (SideList.Count=0, SideType1=-1,SideType2=-1)"},
        {"<p><Areas/><backgrounds/></p>", "Element areas not found in p"},
        {"<p><areas/><background/></p>", "Element backgrounds not found in p"},
        {"<p><areas/><backgrounds/><sideOffsets><oddX/></sideOffsets></p>", "throws"},
        {"<p autofillImageAsBackground=\"\"><areas/><backgrounds/></p>", "throws"},
    };
    for (const auto &c : cases) {
        TPluginProjektPageLayout layout;
        QString outcome;
        try {
            LoadXml(layout, c.xml);
            outcome = DescribeLayout(layout);
        } catch (const Exception &e) {
            // A case that expects "throws" accepts whatever message the Exception has; in the
            // other failing cases the message itself must match.
            outcome = QString::fromUtf8(c.expected) == QLatin1String("throws") ? QStringLiteral("throws") : e.Message();
        }
        EXPECT_EQ(outcome.toStdString(), std::string(c.expected)) << c.xml.constData();
    }
}

// One layout goes through reading, queries, saving, reading again and copying. The later steps
// compare with the text saved here, so a value lost on the way shows there even if no query asks
// for it.
TEST(PluginPageLayout, ReadsASpreadAndWritesItBack)
{
    TPluginProjektPageLayout layout;
    LoadXml(layout, kSpreadXml);
    EXPECT_EQ(layout.Id, "L1");
    EXPECT_TRUE(layout.FilenamePageExt);
    EXPECT_TRUE(layout.AutofillFilenameAsText);
    ASSERT_EQ(layout.Areas.size(), 3u); // the unknown element is skipped
    // Areas read from a file are numbered from 1, unlike those put in with AddArea, which count
    // from 0. The unknown monthgrid takes no number: the third area kept has index 3.
    EXPECT_EQ(layout.Areas[0]->ListIndex, 1);
    EXPECT_EQ(layout.Areas[2]->ListIndex, 3);
    EXPECT_EQ(layout.GetSided(), SM::smDouble);
    EXPECT_EQ(layout.CustomPreviewFilename, "own.jpg");
    EXPECT_EQ(layout.SideOffset.OddX, 5);
    const TPluginProjektPageLayoutSide *left = layout.GetSide(ST::stLeft);
    EXPECT_TRUE(left->Enabled);
    EXPECT_EQ(left->Background.FileName, "rot.jpg"); // copied from the backgrounds
    EXPECT_TRUE(left->Background.DoubleSided);
    const TPluginProjektPageLayoutSide *right = layout.GetSide(ST::stRight);
    EXPECT_FALSE(right->Enabled);
    EXPECT_EQ(right->Background.Id, "gelb"); // unknown: only the id
    EXPECT_TRUE(right->Background.FileName.isEmpty());
    EXPECT_TRUE(layout.HasDisabledSide());
    EXPECT_TRUE(layout.HasContent());
    // The spread's one image area is of type background, and with false it is not counted.
    EXPECT_EQ(layout.GetAreaCount("TPluginProjektPageLayoutImageArea", false), 0);
    EXPECT_EQ(layout.GetAreaCount("TPluginProjektPageLayoutTextArea", true), 2);
    // The file holds "bg.jpg"; the search ignores case.
    EXPECT_TRUE(layout.ContainsImageFile("BG.JPG"));
    EXPECT_EQ(layout.GetOppositeSideType(ST::stLeft), ST::stRight);
    // Of the three areas only the second text has ownerside right.
    EXPECT_EQ(layout.GetAreasOfSides({ST::stRight}).size(), 1);

    const QByteArray saved = SaveXml(layout);
    // Flags may be spelled in several ways when read but are saved in one way for each attribute:
    // filenamePageExt "True" comes back as "-1", autofillFilenameAsText "1" as "True".
    EXPECT_TRUE(saved.contains(R"(<pagelayout id="L1" name="Zwei Bilder" filenamePageExt="-1" vieworientation="landscape" styleid="modern" autofillid="ii" autofillFilenameAsText="True" autofillImageAsBackground="False">)"))
        << saved.constData();
    // The type "RIGHT" is saved in small letters. The id "gelb" is kept although no background of
    // that name exists, so saving a layout does not lose a reference that could not be resolved.
    EXPECT_TRUE(saved.contains(R"(<side background="gelb" enabled="0" type="right" layoutid="" userTemplateId="u7" ressourcePath="" />)"))
        << saved.constData();
    // textDefaultColor was read as 255, which is the value of clRed, so the name is what gets
    // saved. The doublesided "-1" is written as "True".
    EXPECT_TRUE(saved.contains(R"(<background filename="rot.jpg" id="rot" filenamePreview="rot_p.jpg" textBgColor="clRed" textSelectionColor="clLime" originalSize="True" textDefaultColor="clRed" doublesided="True" filenameOverlay="over.png" />)"))
        << saved.constData();
    TPluginProjektPageLayout again;
    LoadXml(again, saved);
    // The saved spelling has to be stable: reading it and saving once more gives the same text,
    // although the first save changed spellings of the source.
    EXPECT_EQ(SaveXml(again), saved);

    TPluginProjektPageLayout copy;
    copy.Assign(layout);
    EXPECT_EQ(SaveXml(copy), saved);
    // A side refers back to its layout. After Assign it has to be the copy; a pointer taken over
    // from the source would tie the copy's sides to another layout and dangle once that one is
    // gone.
    EXPECT_EQ(copy.GetSide(ST::stLeft)->Layout, &copy);
}

// A layout is in one of two states, one single side or a left and a right one. This checks what a
// file without sides becomes, what asking for a side of the other state does, and which files are
// refused.
TEST(PluginPageLayout, SidesOfAFile)
{
    TPluginProjektPageLayout plain;
    LoadXml(plain, Minimal("", ""));
    EXPECT_EQ(plain.GetSided(), SM::smSingle);
    EXPECT_FALSE(plain.GetSide(ST::stSingle)->Enabled);
    EXPECT_TRUE(plain.HasDisabledSide());
    // Asking for a side that the layout does not have throws instead of returning null, and so
    // does asking for the opposite of a single side.
    EXPECT_THROW(plain.GetSide(ST::stRight), Exception);
    EXPECT_THROW(plain.GetOppositeSideType(ST::stSingle), Exception);

    TPluginProjektPageLayout leftOnly;
    try {
        LoadXml(leftOnly, "<p><areas/><backgrounds/><sides><side type=\"left\"/></sides></p>");
        ADD_FAILURE();
    } catch (const Exception &e) {
        // A left side alone is neither state, and the load itself refuses it. The -1 in the
        // message stands for the second side, which is not there.
        EXPECT_EQ(e.Message(), "TPluginProjektPageLayout.GetSided: Invalid Sided State (SideList.Count=1, SideType1=1,SideType2=-1)");
    }
    // In turn: no areas element, no backgrounds element, a background without textBgColor, and a
    // flag that is no known word. A background may leave out its id and file name, but not that
    // colour.
    for (const QByteArray &broken : {QByteArray("<p><backgrounds/></p>"), QByteArray("<p><areas/></p>"),
                                     QByteArray("<p><areas/><backgrounds><background id=\"x\"/></backgrounds></p>"),
                                     QByteArray("<p filenamePageExt=\"ja\"><areas/><backgrounds/></p>")}) {
        TPluginProjektPageLayout layout;
        EXPECT_THROW(LoadXml(layout, broken), Exception) << broken.constData();
    }

    TPluginProjektPageLayout layout;
    layout.Backgrounds.push_back({});
    layout.Backgrounds[0].Id = "erst";
    // SetSided makes the two sides itself and gives them the first entry of Backgrounds, which is
    // why the entry is put in before the call. The new sides start disabled, and a caller has to
    // enable those it wants.
    layout.SetSided(SM::smDouble);
    ASSERT_EQ(layout.Sides.size(), 2u);
    EXPECT_EQ(layout.GetSide(ST::stRight)->Background.Id, "erst");
    EXPECT_FALSE(layout.GetSide(ST::stRight)->Enabled);
}

TEST(PluginPageLayout, AnAreaBelongsToThePageHoldingMoreThanHalfOfIt)
{
    // The page is 1000 wide, so the fold lies at 1000. An area from 700 to 1100 has 300 of its 400
    // on the left page and belongs there. One from 800 to 1200 has exactly half on each page,
    // which is not more than half, and goes to the right one.
    const struct { int left, width; ST spread, leftDisabled; } cases[] = {
        {400, 300, ST::stLeft, ST::stRight}, {700, 400, ST::stLeft, ST::stRight},
        {800, 400, ST::stRight, ST::stRight}, {1000, 1, ST::stRight, ST::stRight}, {1000, 500, ST::stRight, ST::stRight},
    };
    for (const auto &c : cases) {
        // Variant 0 keeps the single side a new layout has, variant 1 is a spread with the left
        // side enabled, and variant 2 a spread with it disabled. In variant 2 each of the areas
        // goes to the right page. The right side stays disabled in both spreads and still receives
        // areas, so only the left flag plays a part here.
        for (int variant = 0; variant < 3; ++variant) {
            TPluginProjektPageLayout layout;
            layout.PageWidth = 1000;
            if (variant > 0) {
                layout.SetSided(SM::smDouble);
                layout.GetSide(ST::stLeft)->Enabled = variant == 1;
            }
            auto area = std::make_unique<TPluginProjektPageLayoutTextArea>();
            area->Left = c.left;
            area->Width = c.width;
            // The layout takes over the area, and the local pointer is empty afterwards. The
            // returned pointer is the way to reach it and holds as long as the layout keeps the
            // area.
            TPluginProjektPageLayoutArea *added = layout.AddArea(std::move(area), true);
            const ST expected = variant == 0 ? ST::stSingle : variant == 1 ? c.spread : c.leftDisabled;
            EXPECT_EQ(added->OwnerSide, expected) << c.left << "+" << c.width << " variant " << variant;
        }
    }
    // Moving an area decides its page again.
    TPluginProjektPageLayout layout;
    layout.PageWidth = 1000;
    layout.SetSided(SM::smDouble);
    layout.GetSide(ST::stLeft)->Enabled = true;
    auto area = std::make_unique<TPluginProjektPageLayoutTextArea>();
    area->Width = 100;
    TPluginProjektPageLayoutArea *added = layout.AddArea(std::move(area), true);
    EXPECT_EQ(added->OwnerSide, ST::stLeft);
    // The move goes through SetLeft, which decides the owner anew. From 1500 to 1600 the area lies
    // wholly beyond the fold at 1000.
    added->SetLeft(1500);
    EXPECT_EQ(added->OwnerSide, ST::stRight);
}

// Two backgrounds and two texts are added in the order background, text, text, background. The
// last one is put behind the first background and not at the end, and the areas are numbered anew
// by their places.
TEST(PluginPageLayout, AddingAreasKeepsBackgroundsFirstAndNumbersFromZero)
{
    TPluginProjektPageLayout layout;
    // The type is set before the area is handed over, since AddArea chooses the place by it.
    auto background = [] {
        auto a = std::make_unique<TPluginProjektPageLayoutImageArea>();
        a->AreaType = TImageAreaType::iatBackground;
        return a;
    };
    layout.AddArea(background(), false);
    layout.AddArea(std::make_unique<TPluginProjektPageLayoutTextArea>(), false);
    layout.AddArea(std::make_unique<TPluginProjektPageLayoutTextArea>(), false);
    TPluginProjektPageLayoutArea *second = layout.AddArea(background(), false);
    ASSERT_EQ(layout.Areas.size(), 4u);
    EXPECT_EQ(layout.Areas[1].get(), second);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(layout.Areas[i]->ListIndex, i);
    // MoveArea changes the place in Areas but not the ListIndex: the second background now stands
    // last, at place 3, and still has index 1. RemoveArea returns the place, so 3 and not 1. Code
    // that needs the position must not take ListIndex for it.
    layout.MoveArea(second, 3);
    EXPECT_EQ(layout.Areas[3].get(), second);
    EXPECT_EQ(second->ListIndex, 1);
    EXPECT_EQ(layout.RemoveArea(second), 3);
    EXPECT_EQ(layout.Areas.size(), 3u);
}

// The file has left 10, top 20, width 30 and height 40. In memory the axes are swapped, so the
// area is at 20, 10 and is 40 wide and 30 high. The rectangle holds edges, not sizes: right is 20
// + 40 = 60 and bottom is 10 + 30 = 40.
TEST(PluginPageLayout, PortraitLayoutsAreStoredTransposed)
{
    const QByteArray xml = Minimal("vieworientation=\"Portrait\"", "<textarea><left>10</left><top>20</top><width>30</width>"
                                                                  "<height>40</height></textarea>");
    TPluginProjektPageLayout layout;
    LoadXml(layout, xml);
    EXPECT_EQ(layout.Areas[0]->GetRect(false, 0), (TAreaRect{20, 10, 60, 40}));
    // Saving swaps the axes back in what is written. If it swapped the layout's own values and
    // left them so, the next save would write the page the wrong way round.
    const QByteArray saved = SaveXml(layout);
    EXPECT_TRUE(saved.contains("<left>10</left>\n      <top>20</top>\n      <width>30</width>\n      <height>40</height>"))
        << saved.constData();
    EXPECT_EQ(layout.Areas[0]->Left, 20); // the layout itself is untouched
}

TEST(PluginPageLayout, ARegisteredElementNameReplacesTheClass)
{
    // A product's own image area, registered under the common element name.
    class TFramedArea : public TPluginProjektPageLayoutImageArea
    {
    public:
        // Saving looks up the element name by this class name, so a derived class needs its own;
        // with the inherited one it would pass for the common image area.
        QString ClassName() const override { return QStringLiteral("TFramedArea"); }
        // The registered object serves as a pattern: the load makes a new area of its class
        // through Create. Without this override the element would give the base class again.
        std::unique_ptr<TPluginProjektPageLayoutArea> Create() const override { return std::make_unique<TFramedArea>(); }
    };
    TPluginProjektPageLayout layout;
    layout.RegisterAreaClass("imagearea", std::make_shared<TFramedArea>());
    // A new layout already maps two element names. Registering "imagearea" again replaces that
    // entry, so the count stays at two.
    EXPECT_EQ(layout.AreaMappings.size(), 2u);
    LoadXml(layout, Minimal("", "<ImageArea>" + kGeometry + "</ImageArea>"));
    ASSERT_EQ(layout.Areas.size(), 1u);
    EXPECT_EQ(layout.Areas[0]->ClassName(), "TFramedArea");
    // The id is the name as registered, not "ImageArea" as the file spelled it.
    EXPECT_EQ(layout.GetAreaClassId(*layout.Areas[0]), "imagearea");

    // Element names are the registered ones in any case, whole: a part of one
    // or one with more letters is no area.
    const struct { const char *element; const char *className; } names[] = {
        {"TEXTAREA", "TPluginProjektPageLayoutTextArea"}, {"textArea", "TPluginProjektPageLayoutTextArea"},
        {"imagearea", "TFramedArea"}, {"image", nullptr}, {"imageareax", nullptr}, {"textarea2", nullptr},
        {"ximagearea", nullptr},
    };
    // Registration belongs to one layout, so a fresh one has to be given the class again in each
    // round.
    for (const auto &n : names) {
        TPluginProjektPageLayout named;
        named.RegisterAreaClass("imagearea", std::make_shared<TFramedArea>());
        LoadXml(named, Minimal("", "<" + QByteArray(n.element) + ">" + kGeometry + "</" + n.element + ">"));
        ASSERT_EQ(named.Areas.size(), n.className ? 1u : 0u) << n.element;
        if (n.className) {
            EXPECT_EQ(named.Areas[0]->ClassName(), QString::fromUtf8(n.className)) << n.element;
        }
    }

    // This layout has no entry for the derived class. It accepts the area, and only saving fails:
    // the lookup does not fall back to the base class, because a file written under the common
    // name would lose the area's own kind.
    TPluginProjektPageLayout plain;
    plain.AddArea(std::make_unique<TFramedArea>(), false);
    try {
        SaveXml(plain);
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "TPluginProjektPageLayout.GetAreaClassId: could not find classid for Class TFramedArea");
    }
}

// The two texts take the colour of the page they belong to. Areas[0] is the left page's
// background, Areas[1] the left text and Areas[2] the right text. The right page has no background
// area, so its text gets the colour of the side's own background.
TEST(PluginPageLayout, EqualizerGivesEachSideItsBackgroundColour)
{
    TPluginProjektPageLayout layout;
    LoadXml(layout, kSpreadXml);
    layout.Areas[0]->Color = 0x00AA00;                      // the left page's background area
    layout.GetSide(ST::stRight)->Background.TextBgColor = 0x123456; // the right page has none
    layout.EqualizeBgColors();
    EXPECT_EQ(layout.Areas[1]->Color, 0x00AA00);
    EXPECT_EQ(layout.Areas[2]->Color, 0x123456);
    layout.Areas[0]->Color = clWhite; // white counts as none: the side's background colour
    layout.EqualizeBgColors();
    // The left side's background is "rot" with clRed, which is 0x0000FF. The 0x00AA00 of the first
    // pass is overwritten, so the colour is worked out from the backgrounds each time and not from
    // what the texts had before.
    EXPECT_EQ(layout.Areas[1]->Color, 0x0000FF);
}

TEST(PluginPageLayoutFile, SavesByPageNumberAndKeepsRichTextByteForByte)
{
    ScratchDir dir;
    TPluginProjektPageLayout layout;
    LoadXml(layout, kSpreadXml);
    auto *text = dynamic_cast<TPluginProjektPageLayoutTextArea *>(layout.Areas[1].get());
    ASSERT_NE(text, nullptr);
    // An XML parser turns CR LF in plain text into LF, and a bare < or & would break the file. The
    // text holds all of these, together with escapes for letters beyond ASCII, so it comes back
    // equal only if the writer protects them.
    const QString rtf = QStringLiteral("{\\rtf1\\ansi\r\n{\\fonttbl{\\f0 Arial;}}\r\n\\f0 Gr\\'fc\\'dfe <&>\\par\r\n}\r\n");
    text->Text = rtf;
    // The file is named by the page number, filled up to two digits: 0 gives 00, 3 gives 03, while
    // 123 is written in full.
    for (const auto &[number, name] : {std::pair{0, "00.xml"}, std::pair{3, "03.xml"}, std::pair{123, "123.xml"}}) {
        layout.PageNumber = number;
        layout.Save(dir.path());
        EXPECT_TRUE(QFile::exists(dir.file(name))) << name;
    }
    QByteArray lint;
    // An XML reader outside the program judges whether the file is well formed, so an error that
    // writer and reader have in common would still show. The tool has to be installed where the
    // test runs.
    EXPECT_EQ(RunTool("xmllint", {"--noout", dir.file("03.xml")}, &lint), 0) << lint.constData();
    TPluginProjektPageLayout back;
    back.Load(dir.file("03.xml"));
    // Load takes the folder from the path and keeps it with a slash at the end. File names of the
    // sides are joined to it later.
    EXPECT_EQ(back.Directory, dir.path() + "/");
    EXPECT_EQ(dynamic_cast<TPluginProjektPageLayoutTextArea &>(*back.Areas[1]).Text, rtf);
    // Save takes its name from PageNumber, so it is set here to give the second file the same name
    // as the first.
    back.PageNumber = 3;
    ScratchDir other;
    back.Save(other.path());
    // Comparing the bytes also catches changes in spacing or attribute order, which a comparison
    // of the fields that were read would miss.
    EXPECT_EQ(ReadFile(other.file("03.xml")), ReadFile(dir.file("03.xml")));
}

TEST(PluginPageLayoutFile, BackgroundFilesOfASide)
{
    ScratchDir dir;
    dir.write("rot.jpg", "x");
    dir.write("rot_07.jpg", "x");
    dir.write("res/over.png", "x");
    dir.write("L1.xml", kSpreadXml);
    TPluginProjektPageLayout layout;
    layout.Load(dir.file("L1.xml"));
    // The file is named after its id and not a page, so the page number is given by hand. The
    // spread has filenamePageExt set, and this makes "rot.jpg" on page 7 look for "rot_07.jpg"
    // first.
    layout.PageNumber = 7;
    TPluginProjektPageLayoutSide *left = layout.GetSide(ST::stLeft);
    EXPECT_EQ(left->GetBackgroundFilename(), dir.file("rot_07.jpg"));
    // No file rot_p.jpg exists in the folder; the name is returned all the same, so a caller must
    // not take the result as proof that the file is there.
    EXPECT_EQ(left->GetPreviewFilename(), dir.file("rot_p.jpg"));
    layout.PageNumber = 8;
    // There is no rot_08.jpg, so the plain name is used.
    EXPECT_EQ(left->GetBackgroundFilename(), dir.file("rot.jpg"));
    // The overlay lies only in the subfolder. With RessourcePath set, the name is looked up there
    // and no longer in the layout's folder.
    left->RessourcePath = dir.file("res");
    EXPECT_EQ(left->GetOverlayFilename(), dir.file("res/over.png"));
    // A null background clears the side's own copy; it is not an error.
    left->SetBackground(nullptr);
    EXPECT_TRUE(left->Background.Id.isEmpty());
}

TEST(PluginPageLayoutFile, SideFilesAreFoundIgnoringCaseWithPageVersionsAndVariants)
{
    ScratchDir dir;
    // The names differ in case from what the cases ask for. Several have a page version, a variant
    // or both beside the plain file, so the order in which they are tried decides the result.
    for (const char *name : {"Deckblatt.JPG", "rot.jpg", "ROT_07.jpg", "titel.jpg", "titel_09a.JPG", "titela.jpg",
                             "jahr.jpg", "jahra.jpg", "seite_00.jpg", "Seite_00_09.jpg", "Bilder/Rot.png"})
        dir.write(name, "x");
    const QString d = dir.path() + "/";
    // A backslash separates folders just as a slash does, and the result has the spelling on disk.
    // A name that is not found comes back joined to the folder as it was asked for, and so does
    // one that leaves the folder with "..", even if such a file might exist there.
    const struct {
        const char *name;
        // The page counts only together with pageExt: "rot.jpg" on page 7 gives ROT_07.jpg with
        // the flag and rot.jpg without it.
        int page;
        bool pageExt;
        // Variants are endings tried in the order of the list, and the first that exists wins:
        // titel_09a.JPG is taken although titela.jpg is there too. An empty entry stands for the
        // name without an ending. With page versions the page comes first and the variant behind
        // it, so "seite.jpg" on page 0 with "_09" becomes Seite_00_09.jpg.
        QStringList variants;
        // Without this flag the layout's variants are passed over, and the plain titel.jpg is
        // returned.
        bool tryVariants;
        // An empty name gives the folder itself, whatever page and variants are set.
        QString expected;
    } cases[] = {
        {"deckblatt.jpg", 0, false, {}, false, d + "Deckblatt.JPG"},
        {"bilder\\rot.png", 0, false, {}, false, d + "Bilder/Rot.png"},
        {"fehlt.jpg", 0, false, {"_09"}, true, d + "fehlt.jpg"},
        {"../rot.jpg", 0, false, {}, false, d + "../rot.jpg"},
        {"rot.jpg", 7, true, {}, false, d + "ROT_07.jpg"},
        {"rot.jpg", 8, true, {}, false, d + "rot.jpg"},
        {"rot.jpg", 7, false, {}, false, d + "rot.jpg"},
        {"titel.jpg", 0, false, {"_09a", "a"}, true, d + "titel_09a.JPG"},
        {"titel.jpg", 0, false, {"_09a", "a"}, false, d + "titel.jpg"},
        {"jahr.jpg", 0, false, {"_09a", "a"}, true, d + "jahra.jpg"},
        {"jahr.jpg", 0, false, {"_10", ""}, true, d + "jahr.jpg"},
        {"seite.jpg", 0, true, {"_09", ""}, true, d + "Seite_00_09.jpg"},
        {"", 3, true, {"a"}, true, d},
    };
    for (const auto &c : cases) {
        // The layout is filled by hand and reads no file. A new layout has a single side, and that
        // side takes folder, page and variants from the layout it belongs to.
        TPluginProjektPageLayout layout;
        layout.Directory = d;
        layout.PageNumber = c.page;
        layout.FilenamePageExt = c.pageExt;
        layout.FilenameVariants = c.variants;
        const TPluginProjektPageLayoutSide *side = layout.GetSide(ST::stSingle);
        EXPECT_EQ(side->ResolveFilename(c.name, c.tryVariants), c.expected) << c.name << " " << c.page;
    }

    // The background getters try the variants, and a copy of the layout resolves alike.
    TPluginProjektPageLayout cover;
    cover.Directory = d;
    cover.FilenameVariants = {"_09a", "a"};
    TPluginProjektPageLayoutBackground background;
    background.FileName = "TITEL.jpg";
    cover.GetSide(ST::stSingle)->SetBackground(&background);
    EXPECT_EQ(cover.GetSide(ST::stSingle)->GetBackgroundFilename(), d + "titel_09a.JPG");
    // This background has no preview name of its own, so the preview is looked up by the
    // background's file name.
    EXPECT_EQ(cover.GetSide(ST::stSingle)->GetPreviewFilename(), d + "titel_09a.JPG");
    TPluginProjektPageLayout copy;
    copy.Assign(cover);
    EXPECT_EQ(copy.GetSide(ST::stSingle)->GetBackgroundFilename(), d + "titel_09a.JPG");
}

TEST(PluginPageLayoutFile, RefusesHostileFilesNamingThem)
{
    ScratchDir dir;
    QByteArray many = "<pagelayout><areas>";
    // The loop runs up to and including kMaxEntries, which makes one area more than a file may
    // hold.
    for (int i = 0; i <= TPluginProjektPageLayout::kMaxEntries; ++i)
        many += "<textarea>" + kGeometry + "</textarea>";
    many += "</areas><backgrounds/></pagelayout>";
    // The broken file ends before its elements are closed. In huge.xml the width is the largest
    // 32-bit integer: it can be read as a number and has to be refused by its range, since adding
    // a left edge above 0 to it would overflow.
    const struct { const char *name; QByteArray bytes; const char *message; } cases[] = {
        {"broken.xml", "<pagelayout><areas>", "XML parse error"},
        {"deep.xml", "<pagelayout>" + QByteArray("<a>").repeated(100) + QByteArray("</a>").repeated(100) + "</pagelayout>",
         "nested deeper"},
        // what looks like an end in a value, a comment or a CDATA section ends nothing
        {"deepquoted.xml", "<pagelayout>" + QByteArray("<a v='/>' w=\"</a>\">").repeated(100)
             + QByteArray("</a>").repeated(100) + "</pagelayout>", "nested deeper"},
        {"deepcomment.xml", "<pagelayout>" + QByteArray("<a><!-- </a></a> --><![CDATA[</a>]]><?p </a>?>").repeated(100)
             + QByteArray("</a>").repeated(100) + "</pagelayout>", "nested deeper"},
        {"many.xml", many, "Too many entries in areas"},
        {"huge.xml", Minimal("", "<textarea><left>0</left><top>0</top><width>2147483647</width><height>1</height></textarea>"),
         "out of range"},
    };
    for (const auto &c : cases) {
        const QString path = dir.write(c.name, c.bytes);
        TPluginProjektPageLayout layout;
        try {
            layout.Load(path);
            ADD_FAILURE() << c.name;
        } catch (const std::exception &e) {
            // The messages of the nested exceptions are taken together. The outermost one must
            // name the call and the file, so that a log shows which file it was; the reason may
            // stand further in.
            const QString text = ChainText(e);
            EXPECT_TRUE(text.startsWith("TPluginProjektPageLayout.Load(" + path + ")")) << text.toStdString();
            EXPECT_TRUE(text.contains(QString::fromUtf8(c.message))) << text.toStdString();
        }
    }
    // Nesting up to the limit of the settings files is read, one level more is
    // not; a text or comment inside the deepest element is that one level more.
    const struct { int levels; const char *inside; bool loads; } nesting[] = {
        {TSettings::MaxDepth, "", true},          {TSettings::MaxDepth + 1, "", false},
        {TSettings::MaxDepth, "x", false},        {TSettings::MaxDepth - 1, "x", true},
        {TSettings::MaxDepth, "<!--c-->", false}, {TSettings::MaxDepth, "<![CDATA[x]]>", false},
    };
    // The nested elements stand inside pagelayout, and MaxDepth of them are still read, so the
    // limit counts from below the root.
    for (const auto &n : nesting) {
        const QString path = dir.write("nested.xml", "<pagelayout><areas/><backgrounds/>" + QByteArray("<a>").repeated(n.levels)
                                                         + n.inside + QByteArray("</a>").repeated(n.levels) + "</pagelayout>");
        TPluginProjektPageLayout nested;
        if (n.loads) {
            EXPECT_NO_THROW(nested.Load(path)) << n.levels << n.inside;
        } else {
            EXPECT_THROW(nested.Load(path), Exception) << n.levels << n.inside;
        }
    }
    // The depth of a branch after a deep one counts from its own parent.
    const QByteArray deepest = QByteArray("<a>").repeated(TSettings::MaxDepth) + QByteArray("</a>").repeated(TSettings::MaxDepth);
    const QByteArray tooDeep = QByteArray("<a>").repeated(TSettings::MaxDepth + 1) + QByteArray("</a>").repeated(TSettings::MaxDepth + 1);
    // The first case would reach twice the limit if the depth were not taken back after the first
    // branch. The second shows that a later branch is still measured. In the third the deep part
    // ends one level down, and the b element beside it counts as level 2, with its text as level
    // 3.
    const struct { QByteArray body; bool loads; } branches[] = {
        {deepest + deepest, true}, {deepest + tooDeep, false}, {"<a>" + QByteArray("<a>").repeated(TSettings::MaxDepth - 1) + QByteArray("</a>").repeated(TSettings::MaxDepth - 1)
             + "<b>x</b></a>", true},
    };
    for (const auto &b : branches) {
        const QString path = dir.write("branches.xml", "<pagelayout><areas/><backgrounds/>" + b.body + "</pagelayout>");
        TPluginProjektPageLayout layout;
        if (b.loads) {
            EXPECT_NO_THROW(layout.Load(path)) << b.body.constData();
        } else {
            EXPECT_THROW(layout.Load(path), Exception) << b.body.constData();
        }
    }
    // A list's entries are its children but comments, a text among them too:
    // the limit of areas, backgrounds and sides is reached the same with a text
    // first or later.
    QByteArray full;
    // This list holds exactly as many backgrounds as are allowed. The colour is the one attribute
    // a background cannot do without.
    for (int i = 0; i < TPluginProjektPageLayout::kMaxEntries; ++i)
        full += "<background textBgColor=\"0\"/>";
    const struct { QByteArray inside; bool loads; } lists[] = {
        {full, true}, {"<!-- c -->" + full, true}, {"text" + full, false}, {full + "text", false},
        {"<![CDATA[x]]>" + full, false},
    };
    for (const auto &l : lists) {
        const QString path = dir.write("list.xml", "<pagelayout><areas/><backgrounds>" + l.inside + "</backgrounds></pagelayout>");
        TPluginProjektPageLayout list;
        try {
            list.Load(path);
            EXPECT_TRUE(l.loads) << l.inside.left(40).constData();
            // The full list must be there as well: a load that stopped early without an error
            // would fail here.
            EXPECT_EQ(list.Backgrounds.size(), std::size_t(TPluginProjektPageLayout::kMaxEntries));
        } catch (const std::exception &e) {
            EXPECT_FALSE(l.loads) << l.inside.left(40).constData();
            EXPECT_TRUE(ChainText(e).contains("Too many entries in backgrounds (more than 10000)")) << ChainText(e).toStdString();
        }
    }
    TPluginProjektPageLayout layout;
    EXPECT_THROW(layout.Load(dir.file("missing.xml")), Exception);
    // A pipe or a folder in place of a layout is refused at once, not waited on.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.file("pipe.xml")).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.xml"));
    for (const char *name : {"pipe.xml", "folder.xml"}) {
        try {
            // An ordinary open of a pipe for reading waits until somebody writes to it. The kind
            // of file has to be checked first, or the test would hang here instead of failing.
            layout.Load(dir.file(name));
            ADD_FAILURE() << name;
        } catch (const std::exception &e) {
            EXPECT_TRUE(ChainText(e).contains("not a regular file")) << ChainText(e).toStdString();
        }
    }
}

// A layout file's texts read the same whatever stands around them (comments,
// CDATA sections), and the same from a UTF-8 file as from one in an 8-bit
// encoding, which another parser reads.
TEST(PluginPageLayoutFile, TextsBesideCommentsAndCdataReadWhole)
{
    ScratchDir dir;
    // Pieces of a text are joined across comments and CDATA sections: "a", "b", "c" and "e" give
    // "abce". A number is taken from its first piece of text only, so 1 and 2 around a comment
    // give 1 and not 12, while a comment before the digits does no harm.
    const struct { const char *text; const char *left; const char *rtf; int value; } cases[] = {
        {"<text>{\\rtf1 a<!--c-->b}</text>", "<left>5</left>", "{\\rtf1 ab}", 5},
        {"<text><!--c-->{\\rtf1 x}</text>", "<left><!--c-->12</left>", "{\\rtf1 x}", 12},
        {"<text><![CDATA[{\\rtf1 <b>]]>}</text>", "<left><![CDATA[7]]></left>", "{\\rtf1 <b>}", 7},
        {"<text>a<![CDATA[b]]>c<!--d-->e</text>", "<left>1<!--c-->2</left>", "abce", 1},
        {"<text>line next &amp; last</text>", "<left>8</left>", "line next & last", 8},
        {"<text></text>", "<left>-3</left>", "", -3},
    };
    for (const auto &c : cases)
        for (const char *prolog : {"<?xml version=\"1.0\"?>", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"}) {
            const QByteArray area = QByteArray("<textarea>") + c.left + "<top>0</top><width>1</width><height>1</height>"
                + c.text + "</textarea>";
            const QString path = dir.write("text.xml", prolog + Minimal("", area));
            TPluginProjektPageLayout layout;
            layout.Load(path);
            ASSERT_EQ(layout.Areas.size(), 1u) << c.text;
            // The area is reached through its base class, and the rich text is a member of the
            // text area, so the cast also checks that the element gave the right class.
            const auto *text = dynamic_cast<const TPluginProjektPageLayoutTextArea *>(layout.Areas[0].get());
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->Text, QString::fromUtf8(c.rtf)) << c.text << prolog;
            EXPECT_EQ(text->Left, c.value) << c.left << prolog;
        }
}

TEST(PluginPageLayoutFile, ADefinitionLoadsTheLayoutsOfItsFolder)
{
    TemplateKeys keys;
    ScratchDir dir;
    TPluginProjektDefinition def;
    {
        pugi::xml_document doc;
        ParseXml(doc, "<template><description>d</description><faktor>10</faktor><defaultlayout/><width>1000</width>"
                      "<height>700</height><sided>double</sided><styles/></template>");
        def.LoadFromXml(doc);
    }
    def.Directory = dir.path();
    def.SaveToDirectory(dir.path(), false);
    // The files are written out of order. The extension counts in any case, so a.XML is read; a
    // layout in a subfolder is read too and comes after those of the folder itself, and notes.txt
    // is passed over.
    dir.write("b.xml", Minimal("id=\"b\"", ""));
    dir.write("a.XML", Minimal("id=\"a\"", ""));
    dir.write("sub/config.xml", Minimal("id=\"sub\"", ""));
    dir.write("notes.txt", "not a layout");
    TPluginProjektDefinition loaded;
    loaded.Load(dir.path(), false);
    ASSERT_EQ(loaded.PageLayouts.size(), 3u);
    EXPECT_EQ(loaded.PageLayouts[0]->Id, "a");
    EXPECT_EQ(loaded.PageLayouts[1]->Id, "b");
    EXPECT_EQ(loaded.PageLayouts[2]->Id, "sub");
    // The layout file says nothing of a page width: the layout gets it from the width of the
    // definition. Deciding to which page an area belongs depends on it.
    EXPECT_EQ(loaded.PageLayouts[2]->PageWidth, 1000);
    EXPECT_EQ(loaded.FindPageLayout("b"), loaded.PageLayouts[1].get());
    // Ids are compared exactly, unlike file names, and an unknown one gives null instead of an
    // exception.
    EXPECT_EQ(loaded.FindPageLayout("B"), nullptr);

    TPluginProjektDefinition copy;
    copy.Assign(loaded);
    ASSERT_EQ(copy.PageLayouts.size(), 3u);
    // The copy has layouts of its own. With shared ones, a change to one template would show in
    // the other.
    EXPECT_NE(copy.PageLayouts[0].get(), loaded.PageLayouts[0].get());

    // Names in the order of their characters, a name before the longer ones it begins.
    {
        ScratchDir ordered;
        // The definition is held in config.zip, so copying this one file makes a second template
        // folder without the layouts of the first.
        ordered.write("config.zip", ReadFile(dir.file("config.zip")));
        for (const char *name : {"a1.xml", "a.xml.xml", "B.xml", "a.xml", "a10.xml", "a2.xml"})
            ordered.write(name, Minimal("id=\"" + QByteArray(name) + "\"", ""));
        TPluginProjektDefinition byName;
        byName.Load(ordered.path(), false);
        QStringList ids;
        for (const auto &layout : byName.PageLayouts)
            ids << layout->Id;
        // Capital letters come before small ones, so B leads. The dot comes before the digits,
        // which puts a.xml.xml before a1.xml. Digits are compared as characters and not as
        // numbers, so a10 stands before a2.
        EXPECT_EQ(ids.join(u' '), "B.xml a.xml a.xml.xml a1.xml a10.xml a2.xml");
    }

    // One broken layout fails the whole load, naming the file.
    dir.write("c.xml", "<pagelayout>");
    try {
        loaded.Load(dir.path(), false);
        ADD_FAILURE();
    } catch (const std::exception &e) {
        EXPECT_TRUE(ChainText(e).contains(dir.file("c.xml"))) << ChainText(e).toStdString();
    }
}

// File and folder names beyond ASCII are read as the file system spells them,
// in the same order as the others.
TEST(PluginPageLayoutFile, LayoutFilesWithNamesBeyondAscii)
{
    TemplateKeys keys;
    ScratchDir dir;
    WriteSingleSidedTemplate(dir.path());
    // The literal is split because a hexadecimal escape takes in as many hex digits as follow, and
    // the d of "d.xml" is one. The folder name further down needs no split, as l is no hex digit.
    dir.write(QString::fromUtf8("S\xc3\xbc" "d.xml"), Minimal("id=\"sued\"", ""));
    dir.write("Sa.xml", Minimal("id=\"sa\"", ""));
    dir.write(QString::fromUtf8("\xc3\x96l/bild.xml"), Minimal("id=\"oel\"", ""));
    TPluginProjektDefinition loaded;
    loaded.Load(dir.path(), false);
    ASSERT_EQ(loaded.PageLayouts.size(), 3u);
    // The names are Sa, Süd and Öl: the plain a comes before ü, and Ö comes after S. An
    // alphabetical order for German would put Öl first.
    EXPECT_EQ(loaded.PageLayouts[0]->Id, "sa");
    EXPECT_EQ(loaded.PageLayouts[1]->Id, "sued");
    EXPECT_EQ(loaded.PageLayouts[2]->Id, "oel");
    // Each layout keeps the folder its own file lies in, with names beyond ASCII intact, since the
    // pictures of its sides are looked up there.
    EXPECT_EQ(loaded.PageLayouts[1]->Directory, dir.path() + u'/');
    EXPECT_EQ(loaded.PageLayouts[2]->Directory, dir.path() + QString::fromUtf8("/\xc3\x96l/"));
}

TEST(PluginPageLayoutFile, OversizedLayoutsAreRefusedBeforeTheyAreRead)
{
    TemplateKeys keys;
    ScratchDir dir;
    WriteSingleSidedTemplate(dir.path());
    // Sparse files: their size is what counts, nothing is read.
    auto sparse = [&dir](const QString &name, qint64 size) {
        // The lambda returns nothing because the ASSERT macros need that; one that fails leaves
        // the lambda and not the test.
        QFile f(dir.file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(size));
    };
    // One byte above what a single layout file may have.
    sparse("one.xml", TPluginProjektPageLayout::kMaxFileBytes + 1);
    TPluginProjektPageLayout layout;
    try {
        layout.Load(dir.file("one.xml"));
        ADD_FAILURE();
    } catch (const std::exception &e) {
        EXPECT_TRUE(ChainText(e).contains("larger than")) << ChainText(e).toStdString();
    }
    // The oversized file has to go, or the load of the folder could fail on it instead of on the
    // sum.
    QFile::remove(dir.file("one.xml"));
    // Nine files of 60 MiB are 540 MiB, above the 512 MiB (536870912 bytes) a folder's layouts may
    // have together. Eight would be 480 MiB and stay below.
    for (int i = 0; i < 9; ++i)
        sparse(QStringLiteral("l%1.xml").arg(i), 60LL * 1024 * 1024);
    TPluginProjektDefinition def;
    try {
        def.Load(dir.path(), false);
        ADD_FAILURE();
    } catch (const std::exception &e) {
        EXPECT_TRUE(ChainText(e).contains("larger than 536870912 bytes together")) << ChainText(e).toStdString();
    }
}


namespace {

// Reads the page file and checks it for a page of 1000 x 700: loaded where
// refused is null, else refused with a message that holds it and the file.
void ExpectLoadedOrRefused(const QString &path, const char *refused)
{
    // The load and the check of the area sizes stand in one try block, so a case does not say
    // which of them refuses. Whichever does, the message has to hold both the reason and the path.
    TPluginProjektPageLayout layout;
    try {
        layout.Load(path);
        layout.CheckAreaSizes(1000, 700);
        EXPECT_EQ(refused, nullptr) << "loaded";
    } catch (const std::exception &e) {
        const QString message = ChainText(e);
        // With a null refused the page was meant to load. The helper ends here and shows the
        // message, as there is no text to look for below.
        ASSERT_NE(refused, nullptr) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(refused))) << message.toStdString();
        EXPECT_TRUE(message.contains(path)) << message.toStdString();
    }
}

} // namespace

// What the finish could not make, or not in a bounded time, is refused when a
// project's page is read, with the out-of-range message naming the area, the
// page and its file: a picture turned other than in quarter turns or shown
// larger than the image library makes pictures, rich text beyond the reader's
// limits, more areas on a page than its budget, areas that together ask for
// more pixels than 8 pages of that size (texts and pictures counted twice,
// turned areas by their turned bounds), texts that together may lay out more
// characters than a page's budget.
TEST(PluginPageLayoutFile, RefusesAtLoadWhatTheFinishCouldNotMake)
{
    // The area itself keeps a small fixed size and only the picture inside varies, so a refusal
    // comes from the picture and not from the area budget. A side of 20000 is allowed, but 20000 x
    // 20000 is 400 million pixels. 65536 x 65536 would wrap to 0 in 32 bits, so the product needs
    // a wider type. 16000 x 11200 makes 179.2 million and passes.
    const auto picture = [](const char *rotation, int width, int height) {
        return "<imagearea>" + kGeometry + "<image><filename>a.jpg</filename><location>temp</location><rotation>"
            + QByteArray(rotation) + "</rotation><left>0</left><top>0</top><width>" + QByteArray::number(width)
            + "</width><height>" + QByteArray::number(height) + "</height></image></imagearea>";
    };
    // The area starts at the page's corner, so a width above 1000 or a height above 700 reaches
    // off the page. The turn is in degrees and decides how it is counted: an unturned picture area
    // of 2000 x 1400 counts with the 1000 x 700 on the page, while at 45 degrees its bounds are
    // about 2404 x 2404.
    const auto area = [](const char *element, int width, int height, int turn = 0, const QByteArray &inside = {}) {
        return "<" + QByteArray(element) + " rotation=\"" + QByteArray::number(turn) + "\"><left>0</left><top>0</top><width>"
            + QByteArray::number(width) + "</width><height>" + QByteArray::number(height) + "</height>" + inside + "</"
            + QByteArray(element) + ">";
    };
    // The CDATA section lets the rich text stand as it is. The default size is that of the whole
    // page; counted twice it makes 1400000 pixels, so four such texts reach the limit of 5600000
    // exactly and a fifth goes over it.
    const auto text = [&area](const QByteArray &rtf, int width = 1000, int height = 700, int turn = 0) {
        return area("textarea", width, height, turn, "<text><![CDATA[" + rtf + "]]></text>");
    };
    const QByteArray rtfStart = "{\\rtf1\\ansi ";
    // rtfStart already opens one group, so one less is added here, and the last brace closes that
    // first group. 511 groups are read and 512 are refused.
    const auto nested = [&](int groups) {
        return rtfStart + QByteArray("{").repeated(groups - 1) + "x" + QByteArray("}").repeated(groups - 1) + "}";
    };
    // The two subtractions leave room for the start and the closing brace, so the whole text is
    // exactly one byte longer than 16 MiB.
    const QByteArray longText = rtfStart + QByteArray(16 * 1024 * 1024 + 1 - rtfStart.size() - 1, 'a') + "}";
    // Characters without width: all of the text would stand on one line.
    const auto zeroWidth = [&](qsizetype length) {
        // One escape is 7 bytes long and stands for a zero width space, with the question mark as
        // its substitute. The 8 in the condition adds the closing brace, so the result does not
        // exceed length. For 256 KiB it comes to 262142 bytes, and five of them give the 1310710
        // in the message.
        QByteArray rtf = rtfStart;
        while (rtf.size() + 8 <= length)
            rtf += "\\u8203?";
        return rtf + "}";
    };
    const QByteArray offPage = "<imagearea><left>3000</left><top>0</top><width>10</width><height>10</height></imagearea>";
    // A text no side shows: the editor lays it out all the same.
    const auto offPageText = [](const QByteArray &rtf, int width, int height) {
        // With the left edge at -(width + 5), the right edge is at -5, just outside the page
        // whatever the width.
        return "<textarea><left>-" + QByteArray::number(width + 5) + "</left><top>0</top><width>" + QByteArray::number(width)
            + "</width><height>" + QByteArray::number(height) + "</height><text><![CDATA[" + rtf + "]]></text></textarea>";
    };
    // A picture area no side shows: the editor loads its picture all the same.
    const auto offPagePicture = [](int width, int height) {
        // Here the whole size counts, twice: 2000 x 1400 gives 5600000 and just fits, so a second
        // one is refused. Areas of 200 x 140 cost 56000 each, and the 101st is the first to go
        // over.
        return "<imagearea><left>-" + QByteArray::number(width + 5) + "</left><top>0</top><width>"
            + QByteArray::number(width) + "</width><height>" + QByteArray::number(height) + "</height></imagearea>";
    };
    // The page budget is 8 x 1000 x 700 = 5600000 pixels. A text of 2000 x 700 costs 2800000;
    // turned by 45 degrees its bounds are 1909 x 1909, which twice is about 7.3 million. For
    // characters a text counts with its length, but at most 262144: five of 300 KiB give 1310720
    // and are refused, five of 200 KiB give 1024000 and pass. The area named in a message is the
    // one that goes over the limit.
    const struct { const char *name; QByteArray areas; const char *refused; } cases[] = {
        {"quarter turns", picture("-90", 100, 100) + picture("450", 100, 100) + picture("-720", 100, 100), nullptr},
        {"turn 359", picture("359", 100, 100), "Value 359 of rotation is out of range"},
        {"turn -361", picture("-361", 100, 100), "Value -361 of rotation is out of range"},
        {"shown at 65536", picture("0", 65536, 65536), "Value 65536x65536 of the picture's size is out of range"},
        {"shown at 20000x20000", picture("0", 20000, 20000), "of the picture's size is out of range"},
        // a picture shown at no pixel would be left out of the print unseen
        {"shown at -1 wide", picture("0", -1, 100), "Value -1x100 of the picture's size is out of range"},
        {"shown at 0x0", picture("0", 0, 0), "Value 0x0 of the picture's size is out of range"},
        {"shown at -65536x32768", picture("0", -65536, 32768), "Value -65536x32768 of the picture's size is out of range"},
        {"shown at 4 pages of 4000", picture("0", 16000, 11200), nullptr},
        {"511 groups", text(nested(511)), nullptr},
        {"512 groups", text(nested(512)), "nested deeper than 512 groups"},
        {"10000 groups", text(nested(10000)), "nested deeper than 512 groups"},
        {"escaped braces", text(rtfStart + QByteArray("\\{").repeated(2000) + "}"), nullptr},
        {"16 MiB + 1", text(longText), "longer than"},
        // page-size texts: drawn twice (the second picture of bottom and centre alignment)
        {"4 page-size texts", text("x").repeated(4), nullptr},
        {"5 page-size texts", text("x").repeated(5), "pixels a page's areas ask for is out of range (0..5600000: 8 pages)"},
        {"a text of 4 pages by 4", text("x", 4000, 2800), "pixels a page's areas ask for is out of range"},
        {"200 areas of 4 pages", text("x", 4000, 2800).repeated(200), "pixels a page's areas ask for is out of range"},
        {"one area too wide", text("x", 4001, 10), "Value 4001 of width is out of range (-4000..4000) (area 1 on page 4, "},
        // turned: its turned bounds (1909 x 1909 at 45 degrees), twice
        {"text of 2 pages", text("x", 2000, 700), nullptr},
        {"text of 2 pages turned 45", text("x", 2000, 700, 45), "pixels a page's areas ask for is out of range"},
        {"text of 2 pages turned 90", text("x", 2000, 700, 90), nullptr},
        // a picture's area: unturned only the part on the page, and its frame
        {"picture area of 4 pages", area("imagearea", 2000, 1400), nullptr},
        {"four picture areas of 4 pages", area("imagearea", 2000, 1400).repeated(4), nullptr},
        {"five picture areas of 4 pages", area("imagearea", 2000, 1400).repeated(5), "pixels a page's areas ask for"},
        {"picture area of 4 pages turned 45", area("imagearea", 2000, 1400, 45),
         "pixels a page's areas ask for is out of range"},
        {"picture area of 4 pages turned 180", area("imagearea", 2000, 1400, 180), nullptr},
        // how many areas a page holds
        {"500 small picture areas", area("imagearea", 10, 10).repeated(500), nullptr},
        {"501 small picture areas", area("imagearea", 10, 10).repeated(501),
         "Value 501 of the areas on a page is out of range (0..500) (area 501 on page 4, "},
        {"501 areas, 100 off the page", area("imagearea", 10, 10).repeated(401) + offPage.repeated(100),
         "Value 501 of the areas on a page is out of range"},
        // what texts may lay out: at most a quarter MiB of characters each
        {"16 MiB without width", text(zeroWidth(RtfCodec::kMaxLength), 100, 100), nullptr},
        {"four texts of 300 KiB", text(zeroWidth(300 * 1024), 100, 100).repeated(4), nullptr},
        {"five texts of 300 KiB", text(zeroWidth(300 * 1024), 100, 100).repeated(5),
         "Value 1310720 of the characters a page's texts may lay out is out of range (0..1048576) (area 5 on page 4, "},
        {"five texts of 200 KiB", text(zeroWidth(200 * 1024), 100, 100).repeated(5), nullptr},
        // areas outside every side count as their owner side's
        {"four texts of 300 KiB off the page", offPageText(zeroWidth(300 * 1024), 100, 100).repeated(4), nullptr},
        {"five texts of 300 KiB, two off the page",
         text(zeroWidth(300 * 1024), 100, 100).repeated(3) + offPageText(zeroWidth(300 * 1024), 100, 100).repeated(2),
         "Value 1310720 of the characters a page's texts may lay out is out of range (0..1048576) (area 5 on page 4, "},
        {"200 texts of 256 KiB off the page", offPageText(zeroWidth(256 * 1024), 100, 100).repeated(200),
         "Value 1310710 of the characters a page's texts may lay out is out of range (0..1048576) (area 5 on page 4, "},
        {"five page-size texts off the page", offPageText("x", 1000, 700).repeated(5),
         "pixels a page's areas ask for is out of range (0..5600000: 8 pages) (area 5 on page 4, "},
        {"five picture areas of 4 pages off the page", offPage.repeated(5), nullptr},
        // a picture area no side shows counts whole, as the editor loads it
        {"picture area of 4 pages beside the page", offPagePicture(2000, 1400), nullptr},
        {"two picture areas of 4 pages beside the page", offPagePicture(2000, 1400).repeated(2),
         "pixels a page's areas ask for is out of range (0..5600000: 8 pages) (area 2 on page 4, "},
        {"500 picture areas beside the page", offPagePicture(200, 140).repeated(500),
         "pixels a page's areas ask for is out of range (0..5600000: 8 pages) (area 101 on page 4, "},
    };
    ScratchDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The name gives the page: 03.xml is the fourth, so the messages say page 4. The cases
        // write the same file one after another, and the trace names the one that failed.
        ExpectLoadedOrRefused(dir.write("03.xml", Minimal("", c.areas)), c.refused);
    }
}

// A project's page file "NN.xml" holds its NNth layout from 0: the customer
// counts its page NN + 1, or 2 NN + 1 and 2 NN + 2 for a spread; the budget
// holds for each side, and an area over the fold is on both.
TEST(PluginPageLayoutFile, ABudgetRefusalNamesThePageAsTheCustomerCountsIt)
{
    // The areas are so small that neither their pixels nor their width matter; what is tested is
    // the limit of 500 areas on a page.
    const auto small = [](int left, int count) {
        return ("<imagearea><left>" + QByteArray::number(left) + "</left><top>0</top><width>10</width>"
                "<height>10</height></imagearea>").repeated(count);
    };
    const QByteArray spread = "<sides><side type=\"left\"/><side type=\"right\"/></sides>";
    const QByteArray single = "<sides><side type=\"single\"/></sides>";
    // The file is 02.xml: a single page is number 3, a spread holds pages 5 and 6. In the right
    // page case the last area is the 501st on its page but the 1001st in the file, and the message
    // counts by the file. Areas from 995 to 1005 cross the fold and count on both pages, so one
    // more on the right is too many for page 6.
    const struct { const char *name; QByteArray sides; QByteArray areas; const char *refused; } cases[] = {
        {"single page", single, small(0, 501), "(area 501 on page 3, "},
        {"left page", spread, small(0, 501), "(area 501 on page 5, "},
        {"right page", spread, small(1500, 500) + small(0, 500) + small(1200, 1), "(area 1001 on page 6, "},
        {"both pages", spread, small(0, 500) + small(1500, 500), nullptr},
        {"over the fold", spread, small(995, 500) + small(1500, 1), "(area 501 on page 6, "},
    };
    ScratchDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ExpectLoadedOrRefused(dir.write("02.xml", "<pagelayout><areas>" + c.areas + "</areas><backgrounds/>" + c.sides
                                                      + "</pagelayout>"),
                              c.refused);
    }
}

}  // namespace tst_pluginprojektpagelayout

namespace tst_pluginprojektpagelayout {
namespace {

// A picture's size beyond what the finish makes is refused when the page is
// read, named as the customer counts: the area and its page (a spread's file
// holds two), with the file for the log.
struct PictureSizePlace
{
    const char *name;
    // A spread's file holds two pages, which changes how the page is named in the message.
    bool spread;
    // A text before the picture makes the picture the second area, which shows that the message
    // counts areas of both kinds.
    bool textFirst;
    // The part of the message that must be found. It ends just before the file name, which is
    // checked separately.
    const char *refused;
};

// The test framework finds this function by the type of its argument and uses it when it prints a
// parameter; otherwise it would show the bytes of the struct.
void PrintTo(const PictureSizePlace &c, std::ostream *out)
{
    *out << c.name;
}

// The class adds nothing of its own and only ties the parameter type to the tests.
class PictureSizeRefusal : public testing::TestWithParam<PictureSizePlace>
{
};

TEST_P(PictureSizeRefusal, NamesThePageAsTheCustomerCountsIt)
{
    const PictureSizePlace &c = GetParam();
    // The width of 40000 is above the 32768 a side may have, while 40000 x 100 is only 4 million
    // pixels, far below the limit for the whole picture. So it is the side that is refused.
    const QByteArray picture = "<imagearea>" + kGeometry
        + "<image><filename>a.jpg</filename><location>temp</location><rotation>0</rotation><left>0</left><top>0</top>"
          "<width>40000</width><height>100</height></image></imagearea>";
    const QByteArray text = "<textarea>" + kGeometry + "</textarea>";
    const QByteArray sides = c.spread ? "<sides><side type=\"left\"/><side type=\"right\"/></sides>"
                                      : "<sides><side type=\"single\"/></sides>";
    ScratchDir dir;
    // The number 05 makes this page 6 when single. As a spread it holds pages 2 x 5 + 1 = 11 and
    // 12, and the message for a picture's size names both of them.
    const QString path = dir.write("05.xml", "<pagelayout><areas>" + (c.textFirst ? text : QByteArray()) + picture
                                                 + "</areas><backgrounds/>" + sides + "</pagelayout>");
    ExpectLoadedOrRefused(path, c.refused);
}

// The last argument turns the name of a case into a part of the test's name. The framework allows
// only letters, digits and underscores there and wants the names to differ, so a new case must
// keep to that.
INSTANTIATE_TEST_SUITE_P(
    PluginPageLayoutFile, PictureSizeRefusal,
    testing::Values(PictureSizePlace{"SinglePage", false, true,
                                     "of the picture's size is out of range (1 to 32768 a side, at most 256000000 "
                                     "pixels) (area 2 on page 6, "},
                    PictureSizePlace{"Spread", true, false, "(area 1 on page 11 or 12, "}),
    [](const testing::TestParamInfo<PictureSizePlace> &info) { return std::string(info.param.name); });

} // namespace
} // namespace tst_pluginprojektpagelayout
