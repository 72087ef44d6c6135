/*
 * Builds definitions and pages for the clipboard tests by way of XML text. ClipImage, ClipText and
 * ClipSide return fragments, ClipPage wraps them in a pagelayout document and parses it, and
 * AddTemplate hands such a page over to a definition from ClipDefinition. ClipJpeg writes the real
 * picture files that the fragments can name. Values are joined into the XML unescaped, so callers
 * must pass text that is valid markup.
 */
#include "clipboardsupport.h"

#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/plugincommonsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <pugixml.hpp>
#include <stdexcept>

namespace pelvaro::test {

std::unique_ptr<TPluginProjektDefinition> ClipDefinition(bool doubleSided, int evenX, int oddX)
{
    auto definition = std::make_unique<TPluginProjektDefinition>();
    definition->Id = QStringLiteral("tpl");
    definition->Width = 1000;
    definition->Height = 700;
    definition->ProduktKategorie = QStringLiteral("kat");
    definition->Sided = doubleSided ? TPluginProjektPageLayoutSideMode::smDouble : TPluginProjektPageLayoutSideMode::smSingle;
    definition->SideOffset.EvenX = evenX;
    definition->SideOffset.OddX = oddX;
    return definition;
}

std::unique_ptr<TPluginProjektPageLayout> ClipPage(const QByteArray &areas, const QByteArray &sides,
                                                   const QByteArray &rootAttributes, const QByteArray &backgrounds)
{
    const QByteArray xml = "<pagelayout " + rootAttributes + "><areas>" + areas + "</areas><backgrounds>" + backgrounds
        + "</backgrounds><sides>" + sides + "</sides></pagelayout>";
    pugi::xml_document doc;
    ParseXml(doc, xml);
    auto page = std::make_unique<TPluginProjektPageLayout>();
    page->LoadFromXml(doc);
    // Set after loading because the XML built here carries no page width. It matches the width in
    // ClipDefinition, so an area of a right side starts 1000 further right than its twin on the
    // left.
    page->PageWidth = 1000;
    return page;
}

TPluginProjektPageLayout &AddTemplate(TPluginProjektDefinition &definition, const QByteArray &areas,
                                      const QByteArray &sides, const QByteArray &rootAttributes,
                                      const QByteArray &backgrounds)
{
    definition.AddPageLayout(ClipPage(areas, sides, rootAttributes, backgrounds));
    // The definition owns the layout. The reference relies on AddPageLayout appending at the end,
    // and it lives no longer than the layout stays in the definition.
    return *definition.PageLayouts.back();
}

QByteArray ClipImage(int left, const char *side, const QString &file, const char *poi, bool background)
{
    QByteArray xml = QByteArray("<imagearea ownerside=\"") + side + "\" pageOfInterest=\"" + poi + "\"" + "><left>"
        + QByteArray::number(left) + "</left><top>10</top><width>100</width><height>80</height>";
    // Without a file the whole image element is left out, which makes the area an empty frame that
    // a template or a test can have filled.
    if (!file.isEmpty())
        xml += "<image><filename>" + file.toUtf8()
            + "</filename><location>temp</location><rotation>0</rotation><left>0</left><top>0</top>"
              "<width>100</width><height>80</height></image>";
    xml += "</imagearea>";
    // The blank after the tag name keeps the closing tag out of the match, so just the opening tag
    // gains the type.
    if (background)
        xml.replace("<imagearea ", "<imagearea type=\"background\" ");
    return xml;
}

QByteArray ClipText(int left, const char *side, const QByteArray &text, const char *poi)
{
    return QByteArray("<textarea ownerside=\"") + side + "\" pageOfInterest=\"" + poi + "\"><left>"
        + QByteArray::number(left) + "</left><top>200</top><width>100</width><height>40</height>"
        + (text.isEmpty() ? QByteArray() : "<text>" + text + "</text>") + "</textarea>";
}

QByteArray ClipSide(const char *type, const char *layout, bool enabled, const char *background)
{
    return QByteArray("<side type=\"") + type + "\" enabled=\"" + (enabled ? "1" : "0") + "\" layoutid=\"" + layout
        + "\" background=\"" + background + "\"/>";
}

QString ClipJpeg(const QString &path, unsigned rgb, int width, int height)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(width, height, QImage::Format_RGB32);
    // Format_RGB32 ignores the alpha byte, so a plain 0xff0000 gives opaque red.
    image.fill(rgb);
    if (!image.save(path, "JPEG"))
        throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}

} // namespace pelvaro::test
