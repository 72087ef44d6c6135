#pragma once

// A demo photo book for the border and background tests: double sided, pages
// of 3000 x 2000 print pixels, four spreads, each with a template background
// area on its left side, two image areas on the left page, one on the right
// page and a text area; the first spread's left page is disabled. Two canvases
// on a paint box, the visible one and the hidden buffer one, and a border
// catalogue of its own.

#include "gui/skin/uskinguipaintbox.h"
#include "plugin/common/borders/uimageborderrepository.h"
#include "plugin/common/gui/layouteditor/ufralayouteditor.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/plugincommonsupport.h"
#include "support/testsupport.h"

#include <QStringList>
#include <QWidget>
#include <memory>
#include <vector>

namespace pelvaro::test {

// The image areas of a page that are not background areas, in list order.
std::vector<TPluginProjektPageLayoutImageArea *> BgPageImages(const TPluginProjektPageLayout &page);
// The page's file as the model writes it with every image file name replaced by
// the MD5 of the file's bytes (undo puts images back under fresh names).
QByteArray BgPageText(const TPluginProjektPageLayout &page, const ScratchDir &dir);

class BgBook
{
public:
    explicit BgBook(int spreads = 4);
    ~BgBook();

    // Writes the catalogue: "Gold" (parameter "Stil": fein, breit; red preset;
    // a red ring overlay), "Silber" (parameter fein, extra; no colour preset),
    // "Schlicht" (no colour), "Maske" (cuts the image's centre away), all of
    // set "fb"; "Fremd" of another set and "Ohne" without "rahmen.png".
    void WriteBorders();

    TemplateKeys keys;
    ScratchDir dir;
    QString imageA, imageB;
    TPluginProduktKategorie category;
    TPluginProjektDefinition definition;
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> pages;
    std::unique_ptr<TImageBorderRepository> borders;
    QWidget window;
    TSkinGuiPaintbox *box = nullptr;
    TFraLayoutEditor *visible = nullptr;
    TFraLayoutEditor *buffer = nullptr;
    QStringList messages; // message boxes shown, answered with their first button
    int answer = 0;       // 0: OK / Yes
};

} // namespace pelvaro::test
