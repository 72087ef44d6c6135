#pragma once

// Page-sized background pictures of a customer's own background: a picture
// that fills the page (or the spread, cut into its two pages), or a plain
// colour. The rendered files lie in the plug-in's temp folder, which the caller
// names (File1 the single or left page, File2 the right page).
//
// A picture too small to fill the page is refused (EAbort, after a warning when
// interactive); one whose filled size exceeds 18,500,000 pixels asks first.

#include "gui/skin/uskinvalues.h"

#include <QRect>
#include <QString>
#include <functional>

namespace pelvaro {

class TPluginProjektDefinition;

class TFraPluginKonfigurationBackgroundAbstractRenderer
{
public:
    virtual ~TFraPluginKonfigurationBackgroundAbstractRenderer() = default;
    virtual QString ClassName() const { return QStringLiteral("TFraPluginKonfigurationBackgroundAbstractRenderer"); }
    // Nothing to render: "kein Hintergrund".
    virtual void Execute(bool doubleSided, const TPluginProjektDefinition &definition);
    void DeleteRenderedFiles();

    bool Correction = true;
    QString File1;
    QString File2;
    QString TempFolder;
    std::function<void(int percent)> OnProgress;

    static constexpr long long kBigImagePixels = 18500000;
};

class TFraPluginKonfigurationBackgroundFileRenderer : public TFraPluginKonfigurationBackgroundAbstractRenderer
{
public:
    QString ClassName() const override { return QStringLiteral("TFraPluginKonfigurationBackgroundFileRenderer"); }
    void Execute(bool doubleSided, const TPluginProjektDefinition &definition) override;
    // Where the picture lies when it fills the area: offset from the area's
    // corner and size. Asks above the boundary, refuses a picture too small.
    void FillAreaWithImage(const QRect &area, const QString &file, QPoint &offset, QSize &imageSize) const;

    QString SourceFile;
    bool Interactive = true;
};

class TFraPluginKonfigurationBackgroundColorRenderer : public TFraPluginKonfigurationBackgroundAbstractRenderer
{
public:
    QString ClassName() const override { return QStringLiteral("TFraPluginKonfigurationBackgroundColorRenderer"); }
    void Execute(bool doubleSided, const TPluginProjektDefinition &definition) override;

    TColor Color = clWhite;
};

} // namespace pelvaro
