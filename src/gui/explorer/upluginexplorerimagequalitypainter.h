#pragma once

// Paints the icon of an image-quality level (the system settings name a bitmap
// file for each) onto a thumbnail, one pixel inside its top-left corner. Each
// icon file is loaded once, white drawn transparent; a missing file paints
// nothing and is tried again next time.

#include <QHash>
#include <QImage>
#include <QRect>
#include <QString>

class QPainter;

namespace pelvaro {

struct TSystemSettingsImageQuality;

class TPluginExplorerImageQualityPainter
{
public:
    void Paint(const TSystemSettingsImageQuality *level, QPainter &painter, const QRect &itemRect);
    // The height of the loaded icons; 0 while none is loaded.
    int GetIconHeight() const;
    // Relative icon names are taken from this folder (default: the program folder).
    QString IconFolder;

private:
    QHash<QString, QImage> m_icons;
};

} // namespace pelvaro
