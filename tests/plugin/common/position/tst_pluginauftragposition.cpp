/*
 * Checks order lines and the two ways they leave the program: as XML text and as records handed
 * one by one to a callback. Line builds the input for both. ReadPositions turns the XML back into
 * name=value lists, while Collect stores what the callback receives and gives the answer set
 * beforehand. The two ways differ on long article numbers: the XML carries them whole, the
 * callback route refuses them.
 */
#include "plugin/common/position/upluginauftragposition.h"
#include "plugin/common/position/upluginpositionexport.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tst_pluginauftragposition {

using namespace pelvaro;

namespace {

// The print file name contains the id, so the XML test can tell whose file name it sees; the
// thumbnail is the same for every line.
std::unique_ptr<TPluginAuftragPosition> Line(const QString &nr, const QString &text, double preis, int anzahl,
                                             int id, int parent, int pages = 0)
{
    auto line = std::make_unique<TPluginAuftragPosition>();
    line->SetArtikel(TPluginAuftragPosition::MakeArtikel(nr, text));
    line->SetPreis(preis);
    line->SetAnzahl(anzahl);
    line->SetFilename(QStringLiteral("/work/temp/print_%1.jpg").arg(id));
    line->SetFilenameThumbnail(QStringLiteral("/work/temp/thumb.jpg"));
    line->SetPositionId(id);
    line->SetParentId(parent);
    line->SetArtikelSeitePositionCnt(pages);
    return line;
}

// Each "position" as a list of name=value, in document order.
std::vector<QStringList> ReadPositions(const QString &xml)
{
    std::vector<QStringList> result;
    QXmlStreamReader reader(xml);
    // The root is entered by simply continuing, so the next start element is its first child.
    // Reading a field's text also consumes its end tag, and the inner loop ends at the end of the
    // position.
    while (reader.readNextStartElement()) {
        if (reader.name() == u"positionen")
            continue;
        QStringList fields;
        while (reader.readNextStartElement())
            fields << reader.name().toString() + u'=' + reader.readElementText();
        result.push_back(fields);
    }
    // The loops also stop on malformed XML, which without this check would look like a shorter
    // list.
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return result;
}

} // namespace

TEST(PluginAuftragPosition, ANewLineIsEmpty)
{
    TPluginAuftragPosition line;
    EXPECT_TRUE(line.GetArtikel().isEmpty());
    EXPECT_EQ(line.GetPreis(), 0.0);
    EXPECT_EQ(line.GetAnzahl(), 0);
    EXPECT_EQ(line.GetPositionId(), 0);
    EXPECT_EQ(line.GetParentId(), 0);
    EXPECT_EQ(line.GetArtikelSeitePositionCnt(), 0);
    EXPECT_TRUE(line.GetFilename().isEmpty());
    EXPECT_TRUE(line.GetFilenameThumbnail().isEmpty());
}

TEST(PluginAuftragPosition, NumberAndDesignationComeBackWhole)
{
    // The number is padded to three characters and followed by one space: "12" gets two spaces
    // before the text, and "7" with no text becomes "7" and three spaces. Longer numbers are kept
    // whole.
    struct Case
    {
        const char *nr;
        const char *text;
        const char *artikel;
    } cases[] = {
        {"12", "Wandkalender A4", "12  Wandkalender A4"},
        {"123", "Fotobuch", "123 Fotobuch"},
        {"4711", "Fotobuch Hardcover", "4711 Fotobuch Hardcover"},
        {"7", "", "7   "},
        {"123456", "Karte - gefaltet", "123456 Karte - gefaltet"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nr);
        const QString artikel = TPluginAuftragPosition::MakeArtikel(QString::fromUtf8(c.nr), QString::fromUtf8(c.text));
        EXPECT_EQ(artikel, QString::fromUtf8(c.artikel));
        TPluginAuftragPosition line;
        line.SetArtikel(artikel);
        // Both parts must come back without the padding, and the spaces and the hyphen inside a
        // text must survive.
        EXPECT_EQ(line.GetArtikelNr(), QString::fromUtf8(c.nr));
        EXPECT_EQ(line.GetBezeichnung(), QString::fromUtf8(c.text));
    }
}

TEST(PluginPositionExport, XmlCarriesEveryLineInOrderWithWholeNumbers)
{
    TPluginAuftragPositionList lines;
    // The negative id is also the parent of the second line, so both fields are checked with a
    // sign. The "&" would break the parsing below if it were written unescaped.
    lines.push_back(Line(QStringLiteral("4711"), QStringLiteral("Fotobuch A4 & mehr"), 3.125, 2, -1234567, 0, 24));
    lines.push_back(Line(QStringLiteral("12"), QStringLiteral("Seite"), 0, 2, 0, -1234567));
    const QString xml = PluginPositionExport::ToXml(lines);

    EXPECT_TRUE(xml.startsWith(QStringLiteral("<?xml version=\"1.0\"?>\r\n"))) << xml.toStdString();
    // Looks for a line feed without a carriage return before it; every line must end in both.
    EXPECT_FALSE(xml.contains(QRegularExpression(QStringLiteral("[^\r]\n"))));
    const auto positions = ReadPositions(xml);
    ASSERT_EQ(positions.size(), 2u);
    // The price is written with a decimal comma, 3.125 as "3,125". The fields are compared in
    // order.
    EXPECT_EQ(positions[0], (QStringList{
                                "artikelnr=4711", "bezeichnung=Fotobuch A4 & mehr",
                                "filename=/work/temp/print_-1234567.jpg", "anzahl=2", "preis=3,125",
                                "artikelSeitePositionCnt=24", "filenamethumbnail=/work/temp/thumb.jpg",
                                "positionid=-1234567", "parentid=0"}));
    // A page count of 0 drops its element altogether, whereas a price, position id or parent id of
    // 0 is still written.
    EXPECT_EQ(positions[1], (QStringList{"artikelnr=12", "bezeichnung=Seite", "filename=/work/temp/print_0.jpg",
                                         "anzahl=2", "preis=0", "filenamethumbnail=/work/temp/thumb.jpg",
                                         "positionid=0", "parentid=-1234567"}));
}

TEST(PluginPositionExport, NoLinesGiveAnEmptyRoot)
{
    const QString xml = PluginPositionExport::ToXml({});
    EXPECT_TRUE(ReadPositions(xml).empty());
    EXPECT_TRUE(xml.contains(QStringLiteral("positionen")));
}

namespace {
struct Received
{
    std::vector<std::string> artikel;
    std::vector<int> ids;
    PelvaroStatus answer = PELVARO_STATUS_OK;
};

// The context is the Received object given to ToSink. The article text is copied into a string, so
// nothing here depends on the record after the call returns.
PelvaroStatus Collect(void *context, const PelvaroPositionRecord *record)
{
    auto *r = static_cast<Received *>(context);
    EXPECT_EQ(record->size, sizeof(PelvaroPositionRecord));
    r->artikel.emplace_back(record->artikel);
    // The list holds parent ids, not the lines' own ids, hence the expected 0 and 77.
    r->ids.push_back(record->parentId);
    return r->answer;
}
} // namespace

TEST(PluginPositionExport, SinkGetsPaddedNumbersAndRefusesLongerOnes)
{
    TPluginAuftragPositionList lines;
    lines.push_back(Line(QStringLiteral("12"), QStringLiteral("Kalender"), 19.9, 1, 77, 0));
    lines.push_back(Line(QStringLiteral("13"), QStringLiteral("Seite"), 0, 1, 0, 77));
    Received received;
    QString error;
    EXPECT_EQ(PluginPositionExport::ToSink(lines, Collect, &received, &error), PELVARO_STATUS_OK);
    EXPECT_EQ(received.artikel, (std::vector<std::string>{"12  Kalender", "13  Seite"}));
    EXPECT_EQ(received.ids, (std::vector<int>{0, 77}));

    // A four-character number anywhere: nothing crosses, the error names it.
    lines.push_back(Line(QStringLiteral("4711"), QStringLiteral("Seite"), 0, 1, 0, 77));
    Received none;
    EXPECT_EQ(PluginPositionExport::ToSink(lines, Collect, &none, &error), PELVARO_STATUS_ERROR);
    // The first two lines were accepted above, yet not even they arrive now, so the numbers are
    // checked before the first call.
    EXPECT_TRUE(none.artikel.empty());
    EXPECT_TRUE(error.contains(QStringLiteral("4711"))) << error.toStdString();
}

TEST(PluginPositionExport, TheSinksRefusalEndsTheHandOver)
{
    TPluginAuftragPositionList lines;
    lines.push_back(Line(QStringLiteral("12"), QStringLiteral("Kalender"), 19.9, 1, 77, 0));
    lines.push_back(Line(QStringLiteral("13"), QStringLiteral("Seite"), 0, 1, 0, 77));
    Received received;
    received.answer = PELVARO_STATUS_ABORT;
    // The callback's own status is returned unchanged, and the error text may be left out by
    // passing null.
    EXPECT_EQ(PluginPositionExport::ToSink(lines, Collect, &received, nullptr), PELVARO_STATUS_ABORT);
    // The refused record was still delivered, so the count is one; the second line is never
    // offered.
    EXPECT_EQ(received.artikel.size(), 1u);
}

}  // namespace tst_pluginauftragposition
