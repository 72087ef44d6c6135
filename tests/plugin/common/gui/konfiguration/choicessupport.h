#pragma once

// Template layouts and pages made in code for the choice-list tests: areas
// counted by kind, sides with their template layout, preview pictures.

#include "plugin/common/model/upluginprojektpagelayout.h"

#include <QColor>
#include <QImage>
#include <memory>

namespace pelvaro::test {

struct ChoicesAreaCounts
{
    int images = 0;       // picture areas
    int filledImages = 0; // of them, with a picture
    int texts = 0;        // text areas
    int filledTexts = 0;  // of them, with text
    int backgrounds = 0;  // background picture areas (never counted)
    int firstOnly = 0;    // picture areas meant for the first page only (never counted)
};

// A template layout of that id with its areas on the single side (how template
// layouts store them); double: a spread layout.
std::unique_ptr<TPluginProjektPageLayout> ChoicesTemplate(const QString &id, const ChoicesAreaCounts &areas,
                                                          bool isDouble = false, const QString &styleId = QString());
// A project page: single, or a spread with the areas on the left and right.
std::unique_ptr<TPluginProjektPageLayout> ChoicesPage(const QString &layoutId, const ChoicesAreaCounts &single);
std::unique_ptr<TPluginProjektPageLayout> ChoicesSpread(const QString &leftLayoutId, const ChoicesAreaCounts &left,
                                                        const ChoicesAreaCounts &right, bool leftEnabled = true,
                                                        bool rightEnabled = true);
// A picture w x h, left half one colour, right half another.
QImage ChoicesPicture(int w, int h, const QColor &left, const QColor &right);

} // namespace pelvaro::test
