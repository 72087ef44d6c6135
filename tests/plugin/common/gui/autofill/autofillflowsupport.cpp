/*
 * Builds the products, laid-out pages and picture files that the autofill tests work on. Layouts
 * are written as XML text and read through the layout class's own loader, then added to a
 * definition. Pages come from that definition: a layout is looked up by its id and applied to an
 * empty page by the apply controller. The definition therefore has to be built first, and the ids
 * the page builders ask for must be among those its builder added.
 */
#include "autofillflowsupport.h"

#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/plugincommonsupport.h"
#include "plugin/common/projekt/upluginprojektpagelayoutapplycontroller.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <pugixml.hpp>
#include <stdexcept>

namespace pelvaro::test {

namespace {

QByteArray FlowImageArea(int left, int top, int width, int height)
{
    return "<imagearea><left>" + QByteArray::number(left) + "</left><top>" + QByteArray::number(top) + "</top><width>"
        + QByteArray::number(width) + "</width><height>" + QByteArray::number(height) + "</height></imagearea>";
}

// Wraps the areas into a layout with one background and one single side. The side refers to the
// layout by the same id and to the background by "blau", so these texts must stay equal. extra
// goes unescaped into the start tag and has to be complete attribute text.
std::unique_ptr<TPluginProjektPageLayout> FlowLayout(const char *id, const char *autofillId, const QByteArray &areas,
                                                     const QByteArray &extra = QByteArray())
{
    const QByteArray xml = QByteArray("<pagelayout id=\"") + id + "\" autofillid=\"" + autofillId + "\" " + extra
        + "><areas>" + areas
        + "</areas><backgrounds><background id=\"blau\" filename=\"blau.jpg\" textBgColor=\"clWhite\" "
          "textDefaultColor=\"clBlack\"/></backgrounds><sides><side type=\"single\" layoutid=\""
        + id + "\" background=\"blau\"/></sides></pagelayout>";
    pugi::xml_document doc;
    ParseXml(doc, xml);
    auto layout = std::make_unique<TPluginProjektPageLayout>();
    layout->LoadFromXml(doc);
    return layout;
}

} // namespace

// Each layout's autofill id has one letter per image slot: "Q" for a landscape slot such as 800 x
// 500, "H" for a portrait one such as 400 x 600. The optional layouts reuse "Q" and "H", so with
// them two layouts match a single picture of that orientation.
std::unique_ptr<TPluginProjektDefinition> AutofillBook(bool withText, bool withBackground)
{
    auto definition = std::make_unique<TPluginProjektDefinition>();
    definition->Id = QStringLiteral("buch");
    definition->Width = 1000;
    definition->Height = 700;
    definition->ProduktKategorie = QStringLiteral("fb");
    definition->Sided = TPluginProjektPageLayoutSideMode::smDouble;
    definition->AddPageLayout(FlowLayout("Q1", "Q", FlowImageArea(100, 100, 800, 500)));
    definition->AddPageLayout(FlowLayout("H1", "H", FlowImageArea(300, 50, 400, 600)));
    definition->AddPageLayout(FlowLayout("QQ", "QQ", FlowImageArea(50, 100, 430, 300) + FlowImageArea(520, 100, 430, 300)));
    definition->AddPageLayout(FlowLayout("HH", "HH", FlowImageArea(50, 50, 400, 600) + FlowImageArea(550, 50, 400, 600)));
    if (withText)
        definition->AddPageLayout(FlowLayout(
            "QT", "Q",
            FlowImageArea(100, 50, 800, 500)
                + "<textarea><left>100</left><top>580</top><width>800</width><height>80</height></textarea>",
            "autofillFilenameAsText=\"True\""));
    if (withBackground)
        definition->AddPageLayout(FlowLayout("BG", "H", FlowImageArea(300, 50, 400, 600), "autofillImageAsBackground=\"True\""));
    return definition;
}

// Each page stands for a spread and is made double sided before the layout is applied to its left
// and right sides. PageNumber is the index from 0, so three spreads get 0, 1 and 2.
std::vector<std::unique_ptr<TPluginProjektPageLayout>> AutofillPages(const TPluginProjektDefinition &definition,
                                                                     int spreads, const char *layout)
{
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> pages;
    for (int i = 0; i < spreads; ++i) {
        auto page = std::make_unique<TPluginProjektPageLayout>();
        page->SetSided(TPluginProjektPageLayoutSideMode::smDouble);
        // The lookup result is dereferenced at once, so layout must name one that the definition
        // holds.
        TPluginProjektPageLayoutApplyController().Execute(
            *definition.FindPageLayout(QString::fromLatin1(layout)), definition, TPluginProjektApplyMode::amReplace, *page,
            {TPluginProjektPageLayoutSideType::stLeft, TPluginProjektPageLayoutSideType::stRight},
            TPluginProjektPageLayoutApplyController::GetDisabledSide(i, spreads));
        page->PageNumber = i;
        pages.push_back(std::move(page));
    }
    return pages;
}

// Turns the number into that many "Q" letters, 3 becoming "QQQ", and uses them for the cover and a
// single month. It must be at least 1, because the slot width is 900 divided by the number of
// letters.
std::unique_ptr<TPluginProjektDefinition> AutofillCalendar(int slotsPerLayout)
{
    const QString letters(slotsPerLayout, QLatin1Char('Q'));
    return AutofillCalendar(letters, {letters});
}

std::unique_ptr<TPluginProjektDefinition> AutofillCalendar(const QString &cover, const QStringList &months)
{
    auto definition = std::make_unique<TPluginProjektDefinition>();
    definition->Id = QStringLiteral("kalender");
    definition->Width = 1000;
    definition->Height = 1400;
    definition->ProduktKategorie = QStringLiteral("kal");
    definition->Sided = TPluginProjektPageLayoutSideMode::smSingle;
    // Slots side by side, landscape ones half as high as wide, portrait ones twice.
    const auto areas = [](const QString &letters) {
        QByteArray xml;
        // Two letters give a pitch of 450 and a long side of 430: a landscape slot is 430 x 215, a
        // portrait one 215 x 430, starting at 50 and 500. The 20 taken off keeps neighbours apart.
        const int width = 900 / static_cast<int>(letters.size());
        for (int i = 0; i < letters.size(); ++i) {
            const int side = width - 20;
            // Any letter other than "H" gives a landscape slot.
            xml += letters[i] == QLatin1Char('H') ? FlowImageArea(50 + i * width, 100, side / 2, side)
                                                  : FlowImageArea(50 + i * width, 100, side, side / 2);
        }
        return xml;
    };
    definition->AddPageLayout(FlowLayout("C", cover.toLatin1().constData(), areas(cover)));
    for (int i = 0; i < months.size(); ++i) {
        // The first month is plain "M" whatever its slots, because AutofillCalendarPages asks for
        // that id. {"QQ", "H"} gives "M" and "MH"; two equal entries after the first would share
        // an id.
        const QByteArray id = i == 0 ? QByteArray("M") : "M" + months[i].toLatin1();
        definition->AddPageLayout(FlowLayout(id.constData(), months[i].toLatin1().constData(), areas(months[i])));
    }
    return definition;
}

std::vector<std::unique_ptr<TPluginProjektPageLayout>> AutofillCalendarPages(const TPluginProjektDefinition &definition,
                                                                             int count)
{
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> pages;
    for (int i = 0; i < count; ++i) {
        auto page = std::make_unique<TPluginProjektPageLayout>();
        // Month layouts beyond "M" are not applied here; they are merely there in the definition
        // for a test to choose.
        TPluginProjektPageLayoutApplyController().Execute(
            *definition.FindPageLayout(i == 0 ? QStringLiteral("C") : QStringLiteral("M")), definition,
            TPluginProjektApplyMode::amReplace, *page, {TPluginProjektPageLayoutSideType::stSingle}, 0);
        page->PageNumber = i;
        pages.push_back(std::move(page));
    }
    return pages;
}

// Creates the folder if needed and throws when the file cannot be written, so that a test stops
// here and not later on a missing picture. The colour needs no alpha part, since the RGB32 format
// ignores it.
QString AutofillJpeg(const QString &path, int width, int height, unsigned rgb)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(rgb);
    if (!image.save(path, "JPEG"))
        throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}

// Even indexes are landscape, odd ones portrait, in different colours. The short side is three
// quarters of the long one in whole pixels, 1200 giving 900. The returned names carry no folder,
// and two digits keep them in alphabetical order up to 100 files. A count of 0 writes nothing, not
// even the folder.
QStringList AutofillFolder(const QString &folder, int count, int longSide)
{
    QStringList names;
    const int shortSide = longSide * 3 / 4;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("img_%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
        if (i % 2 == 0)
            AutofillJpeg(folder + u'/' + name, longSide, shortSide, 0x2060a0);
        else
            AutofillJpeg(folder + u'/' + name, shortSide, longSide, 0xa06020);
        names << name;
    }
    return names;
}

} // namespace pelvaro::test
