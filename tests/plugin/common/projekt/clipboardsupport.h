#pragma once

// Definitions and pages for the clipboard tests, written as the template files
// write them: a product 1000 print pixels wide and 700 high, single or double
// sided, with its side offsets; pages from inline area elements.

#include <QByteArray>
#include <QString>
#include <memory>

namespace pelvaro {
class TPluginProjektDefinition;
class TPluginProjektPageLayout;
} // namespace pelvaro

namespace pelvaro::test {

std::unique_ptr<TPluginProjektDefinition> ClipDefinition(bool doubleSided, int evenX = 0, int oddX = 0);
// A page layout from its areas and sides (inner XML); attributes go on the root.
std::unique_ptr<TPluginProjektPageLayout> ClipPage(const QByteArray &areas, const QByteArray &sides,
                                                   const QByteArray &rootAttributes = QByteArray(),
                                                   const QByteArray &backgrounds = QByteArray());
// Adds a template layout (id given in the attributes) to the definition; returns it.
TPluginProjektPageLayout &AddTemplate(TPluginProjektDefinition &definition, const QByteArray &areas,
                                      const QByteArray &sides, const QByteArray &rootAttributes,
                                      const QByteArray &backgrounds = QByteArray());

QByteArray ClipImage(int left, const char *side, const QString &file = QString(), const char *poi = "any",
                     bool background = false);
QByteArray ClipText(int left, const char *side, const QByteArray &text = QByteArray(), const char *poi = "any");
QByteArray ClipSide(const char *type, const char *layout, bool enabled = true, const char *background = "");

// A small JPEG of that colour; returns the path.
QString ClipJpeg(const QString &path, unsigned rgb, int width = 16, int height = 16);

} // namespace pelvaro::test
