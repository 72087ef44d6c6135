// Calendar areas in the page layout files: read, written back byte for byte,
// copied, and refused when a required piece is missing.

#include "plugin/kalender/model/ukalenderprojektdefinition.h"
#include "plugin/kalender/model/ukalenderprojektpagelayoutkalenderarea.h"
#include "system/uexception.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <sstream>

namespace tst_kalenderarea {

namespace kalenderarea_tst {

using namespace pelvaro;

// format_raw prints without indentation or line breaks, so the text can be compared with expected
// XML written as one unbroken string. A formatted print would differ from it in white space alone.
std::string Raw(const pugi::xml_node &node)
{
    std::ostringstream out;
    node.print(out, "", pugi::format_raw);
    return out.str();
}

// The element read into an area and written again.
std::string RoundTrip(const std::string &xml, TKalenderProjektPageLayoutKalenderArea *into = nullptr)
{
    // Two documents are kept apart, so nothing of the source can slip into the result. What the
    // output holds has passed through the area object.
    pugi::xml_document in;
    EXPECT_TRUE(in.load_string(xml.c_str()));
    // A fresh area for each call: an element missing from the XML then shows the area's own
    // default and not a value left by the case before.
    TKalenderProjektPageLayoutKalenderArea area;
    area.LoadFromXml(in.document_element());
    pugi::xml_document out;
    // The caller creates the element, so the tag name in the result comes from this line. The
    // attributes and children are what SaveToXml adds.
    area.SaveToXml(out.append_child("kalenderarea"));
    // The local area ends with this function, so a caller who wants to look at the values gets
    // them through Assign. Tests that pass an area therefore check what Assign carried over as
    // well as what was loaded.
    if (into)
        into->Assign(area);
    return Raw(out.document_element());
}

// The children of a font element in the order and spelling the writer uses, without the enclosing
// tag. The tests put the tag around it themselves, because the same text serves in titles, day
// texts and other places.
const char *const kFont = "<name>Liberation Serif</name><size>42</size><color>clBlack</color><styles>bold,italic</styles>";

// Own elements are appended after the geometry. For a byte-for-byte comparison they have to stand
// in the order SaveToXml writes them. For tests that only read, the order is free, as ReadingRules
// shows with rowcols at the end.
std::string Area(const std::string &own)
{
    return "<kalenderarea pageOfInterest=\"any\" ownerside=\"single\"><left>150</left><top>2300</top>"
           "<width>2180</width><height>1050</height>"
        + own + "</kalenderarea>";
}

// Every case is already in the form the writer yields: fixed element order, True and False
// capitalised, an empty style list as a self-closing tag. A new case in any other spelling would
// fail here even if it loads properly, and belongs in ReadingRules.
TEST(KalenderArea, ElementsComeBackByteForByte)
{
    // A std::string is needed because the cases join string literals with it by the plus operator,
    // which two plain character pointers don't have.
    const std::string font = kFont;
    const std::string cases[] = {
        "<rowcols>0</rowcols><fullweek>False</fullweek><emptycellborder>True</emptycellborder>",
        "<rowcols>7</rowcols><fullweek>True</fullweek><emptycellborder>False</emptycellborder>"
        "<jahrmonat>01.07.2008</jahrmonat>",
        // a year title
        "<rowcols>0</rowcols><fullweek>False</fullweek><emptycellborder>True</emptycellborder>"
        "<title content=\"year\"><origin x=\"0\" y=\"10\" type=\"horizcenter\"/><font>" + font + "</font></title>",
        "<rowcols>0</rowcols><fullweek>False</fullweek><emptycellborder>True</emptycellborder>"
        "<title content=\"monthyear\"><origin x=\"-4\" y=\"0\" type=\"bottomright\"/><font>" + font + "</font></title>",
        // a day cell with every text, fonts and borders of every kind
        "<rowcols>7</rowcols><fullweek>True</fullweek><emptycellborder>True</emptycellborder>"
        "<cell alignment=\"horizcenter\"><width>311</width><height>160</height>"
        "<weekday scope=\"header\"><origin x=\"0\" y=\"20\" type=\"topright\"/><font>" + font + "</font></weekday>"
        "<day scope=\"body\"><origin x=\"16\" y=\"10\" type=\"topleft\"/><font>" + font + "</font>"
        "<fontholiday><name>Liberation Sans</name><size>42</size><color>clMaroon</color><styles>underline</styles></fontholiday>"
        "<fontinactive><name>Liberation Sans</name><size>40</size><color>$00C8C8C8</color><styles/></fontinactive></day>"
        "<holidayname scope=\"body\"><origin x=\"16\" y=\"150\" type=\"bottomleft\"/><font>" + font + "</font></holidayname>"
        "<calweek scope=\"body\" dayOfWeek=\"1\"><origin x=\"299\" y=\"12\" type=\"topright\"/><font>" + font + "</font></calweek>"
        "<border style=\"line\" visible=\"True\"><left>0</left><top>158</top><width>311</width><height>0</height>"
        "<thick>3</thick><color>clGray</color><backcolor>clWhite</backcolor><backalpha>255</backalpha></border>"
        "<border style=\"rect\" context=\"endOfWeek\" visible=\"True\"><left>2</left><top>2</top><width>300</width>"
        "<height>150</height><thick>2</thick><color>clRed</color><backcolor>$00E6EFF4</backcolor><backalpha>128</backalpha></border>"
        "<border style=\"line\" context=\"endOfMonth\" visible=\"True\"><left>310</left><top>0</top><width>1</width>"
        "<height>160</height><thick>1</thick><color>clBlack</color><backcolor>clWhite</backcolor><backalpha>255</backalpha></border>"
        "</cell>",
        // a header with a size and nothing else: only its geometry
        "<rowcols>7</rowcols><fullweek>True</fullweek><emptycellborder>True</emptycellborder>"
        "<weekDayHeader alignment=\"left\"><width>311</width><height>90</height></weekDayHeader>",
    };
    for (const std::string &own : cases) {
        const std::string xml = Area(own);
        // EXPECT and not ASSERT, so one differing case doesn't hide the results of those after it.
        EXPECT_EQ(RoundTrip(xml), xml);
    }
}

// The input here is accepted but not in the written form. The test therefore looks at two results
// of one RoundTrip: the values in the area, and the normalised text that was written from them.
TEST(KalenderArea, ReadingRules)
{
    const std::string font = kFont;
    TKalenderProjektPageLayoutKalenderArea area;
    // Elements in another order, a border without "visible", styles run together,
    // capital content, an empty scope, an origin without numbers, no "thick".
    const std::string xml = Area(
        "<title content=\"MONTHYEAR\"><origin type=\"nonsense\"/><font><name>A</name><size>9</size>"
        "<color>255</color><styles>bolditalicBold</styles></font></title>"
        "<cell><width>10</width><height>0</height>"
        "<day scope=\"\"><origin x=\"\" y=\"3\" type=\"HorizCenter\"/><font>" + font + "</font></day>"
        "<BORDER><left>0</left><top>0</top><width>1</width><height>1</height><color>clRed</color></BORDER>"
        "<border visible=\"-1\" style=\"RECT\" context=\"ENDOFMONTH\"><left>1</left><top>2</top><width>3</width>"
        "<height>4</height><color>clRed</color><backcolor></backcolor></border></cell>"
        "<weekDayHeader><width>0</width><height>0</height></weekDayHeader><rowcols>31</rowcols>");
    // The area is filled by this call, so the checks below must come after it.
    const std::string written = RoundTrip(xml, &area);
    // Names are matched without regard to case. MONTHYEAR here, HorizCenter, RECT, ENDOFMONTH and
    // the element BORDER further down all count as their usual spellings.
    EXPECT_EQ(area.Title.Content, TKalenderProjektPageLayoutKalenderTitle::TContent::tcMonthYear);
    // An unknown origin type doesn't fail the load. "nonsense" falls back to the top left corner.
    EXPECT_EQ(area.Title.Origin.Type, TKalenderProjektPageLayoutKalenderCellTextOrigin::TType::otTopLeft);
    // The style names are found inside the text without any separator, and a repeated name changes
    // nothing: "bolditalicBold" gives just the bold and italic bits.
    EXPECT_EQ(area.Title.Font.Styles, unsigned(fsBold | fsItalic));
    // A colour may be a plain decimal number instead of a cl name.
    EXPECT_EQ(area.Title.Font.Color, TColor(255));
    EXPECT_EQ(area.Rowcols, 31);
    // The input has no emptycellborder element, so this is the default.
    EXPECT_TRUE(area.EmptyCellBorder);
    // Present records whether the element stood in the file. The cell has a day element but no
    // weekday element, hence true here and false on the next line.
    EXPECT_TRUE(area.Cell.Day.Present);
    EXPECT_FALSE(area.Cell.Weekday.Present);
    EXPECT_EQ(area.Cell.Day.Scope, TKalenderProjektPageLayoutKalenderCellText::TScope::csBody);
    // An empty number counts as 0 and is no error, unlike text that is no whole number: x="1,5" is
    // refused in the next test.
    EXPECT_EQ(area.Cell.Day.Origin.X, 0);
    EXPECT_EQ(area.Cell.Day.Origin.Y, 3);
    EXPECT_EQ(area.Cell.Day.Origin.Type, TKalenderProjektPageLayoutKalenderCellTextOrigin::TType::otHorizCenter);
    // Without a fontholiday element the holiday font stays undefined. It isn't filled with a copy
    // of the normal font, so code using it has to ask IsDefined first.
    EXPECT_FALSE(area.Cell.Day.HolidayFont.IsDefined());
    // ASSERT, because the lines below index into the list. Both borders are kept in memory,
    // including the invisible one that saving leaves out.
    ASSERT_EQ(area.Cell.Borders.size(), 2u);
    EXPECT_FALSE(area.Cell.Borders[0].Visible);
    const auto &rect = area.Cell.Borders[1];
    EXPECT_EQ(rect.Style, TKalenderProjektPageLayoutKalenderBorder::TStyle::bsRect);
    EXPECT_EQ(rect.Context, TKalenderProjektPageLayoutKalenderBorder::TContext::bcEndOfMonth);
    // The second border names no thick and no backalpha and has an empty backcolor. The defaults
    // are then thickness 1, white and 255.
    EXPECT_EQ(rect.Thick, 1);
    EXPECT_EQ(rect.BackColor, clWhite);
    EXPECT_EQ(rect.BackAlpha, 255);
    EXPECT_FALSE(area.WeekDayHeader.HasSize());
    // the invisible border and the header without size are not written
    EXPECT_EQ(written.find("weekDayHeader"), std::string::npos);
    // The first border names no style, and line is the style it would be written with. The second
    // one is a rect, so this text could only come from the invisible border.
    EXPECT_EQ(written.find("<border style=\"line\""), std::string::npos);
    EXPECT_NE(written.find("<styles>bold,italic</styles>"), std::string::npos);
    EXPECT_NE(written.find("<title content=\"monthyear\">"), std::string::npos);
}

// Missing pieces fail the load, and so do lengths and thicknesses that
// drawing would take minutes over or that leave the range of an int (the
// value named).
TEST(KalenderArea, MissingPiecesAndLengthsOutOfRangeFailTheLoad)
{
    const std::string font = kFont;
    // A cell with one visible border in which only the tested value is odd. The width defaults to
    // 30, so a case about the thickness can't fail because of the width.
    const auto border = [](const std::string &thick, const std::string &width = "30") {
        return "<cell><width>40</width><height>40</height><border visible=\"True\"><left>1</left><top>1</top>"
               "<width>" + width + "</width><height>30</height><thick>" + thick + "</thick><color>clRed</color>"
               "</border></cell>";
    };
    const auto cell = [](const std::string &width, const std::string &height) {
        return "<cell><width>" + width + "</width><height>" + height + "</height></cell>";
    };
    // The field inner is a piece the error text must contain. The first nine cases name the Load
    // function of the element that fails, the others the start of the message with value and
    // field. The ranges differ: thickness, cell sizes and font sizes begin at 0, while a border's
    // width and a text's origin may go down to -65536.
    const struct { std::string own; const char *inner; } cases[] = {
        {"<title><font>" + font + "</font></title>", "TKalenderProjektPageLayoutKalenderTitle.Load"},
        {"<title><origin/></title>", "TKalenderProjektPageLayoutKalenderTitle.Load"},
        {"<title><origin/><font><name>A</name><color>clRed</color></font></title>",
         "TKalenderProjektPageLayoutKalenderFont.Load"},
        {"<cell><width>1</width></cell>", "TKalenderProjektPageLayoutKalenderCell.Load"},
        {"<cell><width>1</width><height>1</height><day><font>" + font + "</font></day></cell>",
         "TKalenderProjektPageLayoutKalenderCellText.Load"},
        {"<cell><width>1</width><height>1</height><border><left>1</left><top>1</top><width>1</width>"
         "<height>1</height></border></cell>",
         "TKalenderProjektPageLayoutKalenderBorder.Load"},
        {"<rowcols>sieben</rowcols>", "TKalenderProjektPageLayoutKalenderArea.Load"},
        {"<jahrmonat>2008-07-01</jahrmonat>", "TKalenderProjektPageLayoutKalenderArea.Load"},
        {"<title><origin x=\"1,5\"/><font>" + font + "</font></title>", "TKalenderProjektPageLayoutKalenderCellTextOrigin.Load"},
        {border("10000000"), "Value 10000000 of thick is out of range (0..65536)"},
        {border("2147483647"), "Value 2147483647 of thick is out of range"},
        {border("-1"), "Value -1 of thick is out of range"},
        {border("1", "-2147483648"), "Value -2147483648 of width is out of range (-65536..65536)"},
        {cell("2147483647", "40"), "Value 2147483647 of width is out of range (0..65536)"},
        {cell("40", "65537"), "Value 65537 of height is out of range"},
        {cell("-40", "40"), "Value -40 of width is out of range"},
        // a text's place and its font size
        {"<title><origin x=\"-2147483648\"/><font>" + font + "</font></title>",
         "Value -2147483648 of x is out of range (-65536..65536)"},
        {"<title><origin x=\"2147483647\" y=\"2147483647\"/><font>" + font + "</font></title>",
         "Value 2147483647 of x is out of range"},
        {"<cell><width>40</width><height>40</height><day><origin x=\"1\" y=\"65537\"/><font>" + font
             + "</font></day></cell>",
         "Value 65537 of y is out of range"},
        {"<title><origin/><font><name>A</name><size>2147483647</size><color>clRed</color></font></title>",
         "Value 2147483647 of size is out of range (0..65536)"},
        {"<title><origin/><font><name>A</name><size>-12</size><color>clRed</color></font></title>",
         "Value -12 of size is out of range"},
    };
    for (const auto &c : cases) {
        pugi::xml_document doc;
        doc.load_string(Area(c.own).c_str());
        TKalenderProjektPageLayoutKalenderArea area;
        try {
            area.LoadFromXml(doc.document_element());
            // Reached only if the load raised nothing. The case's XML is the message, since the
            // loop gives no other hint which one it was.
            ADD_FAILURE() << c.own;
        } catch (const std::exception &e) {
            // The chain text joins the messages of nested exceptions, the outermost first. That is
            // why the area's Load has to stand at the start, while the element's own message may
            // follow anywhere after it.
            const QString chain = ExceptionChainText(e);
            EXPECT_TRUE(chain.startsWith(QLatin1String("TKalenderProjektPageLayoutKalenderArea.Load"))) << qPrintable(chain);
            EXPECT_TRUE(chain.contains(QLatin1String(c.inner))) << qPrintable(chain);
        }
    }
}

// A page file whose calendar text lies out of range is refused naming the file
// of the page and the value.
TEST(KalenderArea, AnOriginOutOfRangeNamesThePageFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("05.xml"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // A complete page file around the area, since this test reads through the page layout and not
    // through the area directly.
    out.write(("<?xml version=\"1.0\"?><pagelayout id=\"M1\"><areas>"
               + Area("<rowcols>7</rowcols><cell><width>40</width><height>40</height><day><origin x=\"-2147483648\" "
                      "y=\"0\"/><font>" + std::string(kFont) + "</font></day></cell>")
               + "</areas><backgrounds/></pagelayout>")
                  .c_str());
    // Closing flushes the buffer. The layout opens the file by its path, and could otherwise find
    // it empty or cut short.
    out.close();
    TKalenderProjektPageLayout layout;
    try {
        // Load with a path, and not LoadFromXml: only here is there a file name that the error can
        // carry.
        layout.Load(file);
        ADD_FAILURE() << "loaded";
    } catch (const std::exception &e) {
        const QString chain = ExceptionChainText(e);
        EXPECT_TRUE(chain.contains(file)) << qPrintable(chain);
        EXPECT_TRUE(chain.contains(QLatin1String("Value -2147483648 of x is out of range (-65536..65536)")))
            << qPrintable(chain);
    }
}

// The largest lengths and thicknesses a page may give load.
TEST(KalenderArea, TheLargestLengthsLoad)
{
    // The text RoundTrip returns is ignored in this test; only the loaded values matter.
    TKalenderProjektPageLayoutKalenderArea largest;
    RoundTrip(Area("<cell><width>65536</width><height>0</height></cell>"
                   "<weekDayHeader><width>1</width><height>1</height><border><left>-65536</left><top>65536</top>"
                   "<width>0</width><height>1</height><thick>65536</thick><color>clRed</color></border>"
                   "</weekDayHeader>"),
              &largest);
    // The bound itself is allowed: 65536 loads, while 65537 is refused in the test of the ranges
    // above.
    EXPECT_EQ(largest.Cell.Width, 65536);
    ASSERT_EQ(largest.WeekDayHeader.Borders.size(), 1u);
    EXPECT_EQ(largest.WeekDayHeader.Borders[0].Thick, 65536);

    // texts placed at the far ends, in the largest font
    TKalenderProjektPageLayoutKalenderArea far;
    // The origin takes the lower bound in x and the upper one in y, so both ends of the signed
    // range are tried at once.
    RoundTrip(Area("<rowcols>7</rowcols><title content=\"year\"><origin x=\"-65536\" y=\"65536\" type=\"bottomright\"/>"
                   "<font><name>A</name><size>65536</size><color>clRed</color></font></title>"),
              &far);
    EXPECT_EQ(far.Title.Origin.X, -65536);
    EXPECT_EQ(far.Title.Origin.Y, 65536);
    EXPECT_EQ(far.Title.Font.Size, 65536);
}

TEST(KalenderArea, PageLayoutKnowsCalendarAreas)
{
    TKalenderProjektPageLayout layout;
    pugi::xml_document doc;
    // The image area comes first, so the calendar area is found at index 1. That also shows both
    // kinds are read side by side in file order.
    doc.load_string(("<pagelayout id=\"M1\"><areas><imagearea><left>0</left><top>0</top><width>5</width>"
                     "<height>5</height></imagearea>" + Area("<rowcols>7</rowcols>") +
                     "</areas><backgrounds/></pagelayout>").c_str());
    layout.LoadFromXml(doc);
    ASSERT_EQ(layout.Areas.size(), 2u);
    // The list holds base class pointers. The cast gives null if the layout made an area of
    // another class for the kalenderarea element.
    auto *area = dynamic_cast<TKalenderProjektPageLayoutKalenderArea *>(layout.Areas[1].get());
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->Rowcols, 7);
    EXPECT_TRUE(area->HasContent());
    // Copying content from a calendar area is refused with an exception, even when the area is its
    // own source.
    EXPECT_THROW(area->AssignContent(*area), Exception);

    // copies are deep and of the calendar's class
    std::unique_ptr<TPluginProjektPageLayout> copy = layout.Create();
    // Create gives a layout behind the base class pointer, and Assign fills it. The calendar's
    // area class must survive although the caller names only the base type.
    copy->Assign(layout);
    auto *copied = dynamic_cast<TKalenderProjektPageLayoutKalenderArea *>(copy->Areas[1].get());
    ASSERT_NE(copied, nullptr);
    // The loaded area has no borders. If copy and source shared their lists, the border added to
    // the copy would show up in the source.
    copied->Cell.Borders.emplace_back();
    EXPECT_TRUE(area->Cell.Borders.empty());
    pugi::xml_document out;
    pugi::xml_node root = out.append_child("pagelayout");
    // Saving through the base class pointer still has to write the calendar's own element name.
    copy->SaveToXml(root);
    EXPECT_TRUE(root.child("areas").child("kalenderarea"));
}

} // namespace kalenderarea_tst

}  // namespace tst_kalenderarea
