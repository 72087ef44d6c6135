#include "plugin/common/gui/layouteditor/ulayouteditorareaextractor.h"

#include "plugin/common/gui/layouteditor/ulayoutareageometry.h"
#include "plugin/common/gui/layouteditor/upluginlayoutarea.h"
#include "system/text/unumbers.h"
#include "system/uexception.h"

#include <QPainter>
#include <cmath>
#include <numbers>

namespace pelvaro {

using Numbers::RoundHalfEven;
using namespace layoutgeometry;

void TLayoutEditorAreaImageExtractor::Execute(const QImage &canvasBitmap, const TPluginLayoutArea &area)
{
    try {
        Bitmap = QImage();
        const int w = Width(area.Bounds);
        const int h = Height(area.Bounds);
        if (w <= 0 || h <= 0)
            throw ApplicationException(QStringLiteral("empty area"));
        if (area.RotationDegrees % 360 == 0) {
            Bitmap = canvasBitmap.copy(ToQRect(area.Bounds)).convertToFormat(QImage::Format_RGB888);
            return;
        }
        const double a = area.RotationDegrees * std::numbers::pi / 180.0;
        const int ew = std::max(w, static_cast<int>(RoundHalfEven(std::fabs(std::cos(a)) * w + std::fabs(std::sin(a)) * h)));
        const int eh = std::max(h, static_cast<int>(RoundHalfEven(std::fabs(std::sin(a)) * w + std::fabs(std::cos(a)) * h)));
        const double cx = (area.Bounds.Left + area.Bounds.Right) / 2.0;
        const double cy = (area.Bounds.Top + area.Bounds.Bottom) / 2.0;
        QImage upright(w, h, QImage::Format_RGB888);
        upright.fill(Qt::white);
        QPainter p(&upright);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Turn the extent back about the area's centre and keep the middle part.
        p.translate(w / 2.0, h / 2.0);
        p.rotate(-area.RotationDegrees);
        p.translate(-cx, -cy);
        p.drawImage(QPointF(cx - ew / 2.0, cy - eh / 2.0), canvasBitmap,
                    QRectF(cx - ew / 2.0, cy - eh / 2.0, ew, eh));
        p.end();
        Bitmap = upright;
    } catch (const std::exception &e) {
        Bitmap = QImage();
        throw ApplicationException(Format("%s.Execute", ClassName()), e);
    }
}

} // namespace pelvaro
