#pragma once

// The chooser of one image where a dialog asks for a picture (the customer's
// own background): the station's file chooser over the customer's drives only,
// offering ".jpg" files (any case) as thumbnails of ThumbnailSize, or as a
// list in the details display, sorted as the image browser sorts (name, file
// date or capture date, with the explorer settings' direction).

#include "gui/files/ufrmfileopendialog.h"
#include "system/image/uimagesize.h"

#include <memory>

class QListView;
class QStringListModel;

namespace pelvaro {

class TExplorerExifCache;
class TThumbnailLoader;

class TFrmImageOpenDialog : public TFrmFileOpenDialog
{
public:
    explicit TFrmImageOpenDialog(QWidget *owner = nullptr);
    ~TFrmImageOpenDialog() override;

    QString ClassName() const { return QStringLiteral("TFrmImageOpenDialog"); }

    // 0 x 0: the list keeps its own cell size.
    TImageSize ThumbnailSize;
    void ApplyOptions() override;

    // The browser's order of two files of the listed folder: negative, 0, positive.
    int lstFilesItemCompare(const QString &nameA, const QString &nameB);
    // The thumbnail shown for a listed file (null while it loads).
    QImage Thumbnail(const QString &name) const;
    // Why a listed file has no thumbnail, in the file list's short words
    // ("Zu groß", "Beschädigt"), which its tile shows; empty while it has one or loads.
    QString Refusal(const QString &name) const;
    bool ShowsThumbnails() const;

private:
    void SortListed();
    QString ListedFolder() const;

    std::unique_ptr<TExplorerExifCache> m_exif;
    std::unique_ptr<TThumbnailLoader> m_loader;
    QListView *m_list = nullptr;
    QStringListModel *m_model = nullptr;
    bool m_sorting = false;
};

} // namespace pelvaro
