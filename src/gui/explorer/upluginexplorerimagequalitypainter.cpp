/*
 * Draws a level's icon from a cache that fills as icons are first painted. Only icons that could
 * be read are stored, so a missing or unreadable file is looked up on disk at each Paint.
 * GetIconHeight looks at the same cache, so its answer depends on which levels were painted
 * before.
 */
#include "upluginexplorerimagequalitypainter.h"

#include "business/settings/usystemsettings.h"
#include "system/uplatform.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

namespace pelvaro {

void TPluginExplorerImageQualityPainter::Paint(const TSystemSettingsImageQuality *level, QPainter &painter,
                                               const QRect &itemRect)
{
    if (!level || level->FileName.isEmpty())
        return;
    // The key is the name as configured, so an icon already loaded stays when IconFolder changes.
    auto it = m_icons.constFind(level->FileName);
    if (it == m_icons.constEnd()) {
        const QString folder = IconFolder.isEmpty() ? Platform::ProgramDir() : IconFolder;
        const QString path = QDir::isAbsolutePath(level->FileName) ? level->FileName
                                                                   : QDir(folder).filePath(level->FileName);
        if (!QFileInfo(path).isFile())
            return;
        QImageReader reader(path);
        reader.setDecideFormatFromContent(true);
        QImage icon = reader.read().convertToFormat(QImage::Format_ARGB32);
        if (icon.isNull())
            return;
        // White is the icons' transparent colour.
        for (int y = 0; y < icon.height(); ++y) {
            // The cast relies on the 32-bit format converted to above. Only exact white is
            // cleared, whatever its alpha; 0xFEFEFE stays visible.
            auto *line = reinterpret_cast<QRgb *>(icon.scanLine(y));
            for (int x = 0; x < icon.width(); ++x)
                if ((line[x] & 0xFFFFFF) == 0xFFFFFF)
                    line[x] = 0;
        }
        it = m_icons.insert(level->FileName, icon);
    }
    painter.drawImage(itemRect.left() + 1, itemRect.top() + 1, it.value());
}

int TPluginExplorerImageQualityPainter::GetIconHeight() const
{
    int height = 0;
    for (const QImage &icon : m_icons)
        height = std::max(height, icon.height());
    return height;
}

} // namespace pelvaro
