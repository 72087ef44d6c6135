#pragma once

// The editor area of a text area: its rich text shown as printed, or a yellow
// placeholder inviting a double click while it is empty. Only text areas get
// the page margin and obey the margin rule while moved.

#include "plugin/common/gui/layouteditor/upluginlayoutarea.h"

#include <functional>

namespace pelvaro {

class TPluginTextArea : public TPluginLayoutArea
{
public:
    TPluginTextArea(TPluginProjektPageLayoutArea *modelArea, const TAreaRect &bounds, const TAreaRect &pageRect,
                    QPoint margin, int rotationDegrees, int zoomDivisor);

    QString ClassName() const override { return QStringLiteral("TPluginTextArea"); }
    void BoundsChanged(const TAreaRect &oldBounds, const TAreaRect &newBounds) override;
    void LoadFromModel(TPluginProjektPageLayoutArea &modelArea) override;
    void Clear() override;
    void SaveToModel() override;

    void SetText(const QString &rtfText);
    bool HasText() const { return !RtfText.isEmpty(); }
    TPluginProjektPageLayoutTextArea *GetModel() const;

    QImage TextBitmap;
    QString RtfText;
    QColor ContrastColor;
    int DefaultTextSize = 18;
    std::uint8_t DefaultAlignment = 0;
    TVerticalAlignment VerticalAlignment = TVerticalAlignment::vaTop;
    TPluginProjektPageLayoutAreaTextAttributes TextAttributes;

protected:
    void DrawContent(QImage &work, bool selected, unsigned drawFlags) override;
};

} // namespace pelvaro
