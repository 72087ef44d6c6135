#pragma once

// Image maps (large pictures holding many small ones), the paths that address a
// part of one ("@buttons[0,120]"), and the repository that loads bitmaps into
// their targets when a page is shown and releases them when it is hidden.

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace pelvaro {

class TSkinGuiControl;
class IImageMapControl;
enum class TSkinGuiButtonStateTyp : std::uint8_t;

// A file named by a layout, resolved inside the skin folder. Names from outside
// never leave it: absolute names, drive letters and ".." that climb out give an
// empty result. Both "\" and "/" separate folders.
QString SkinFilePath(const QString &skinDir, const QString &name);

// imeNotReadable: the file is there but its picture cannot be decoded (cut off,
// damaged); the map is then used like a missing one.
enum class TSkinImageMapError { imeNone, imeFileNotExists, imeNotReadable };
QString SkinImageMapErrorName(TSkinImageMapError error);

class TSkinImageMap
{
public:
    TSkinImageMap() = default;
    TSkinImageMap(const QString &name, const QString &file) : File(file), Name(name) {}

    // Reads the picture's size from its header; a missing file sets the error.
    void ReadSize(const QString &skinDir);
    // Loads the bitmap once while the page is shown (PNGs with their alpha
    // channel, others opaque), decoded once for all pages (SkinImageCache); a
    // picture that does not decode sets imeNotReadable and logs a warning.
    // Only the rows above the lowest part the page uses are decoded (NeedRows);
    // a bitmap loaded before a lower part was added is loaded again.
    void LoadImage(const QString &skinDir);
    // Starts decoding what LoadImage will take in a worker (SkinImageCache),
    // so that LoadImage finds it ready or waits only for the rest.
    void Prefetch(const QString &skinDir) const;
    // A part of the page reaches down to this row (exclusive).
    void NeedRows(int bottom) { RowsNeeded = std::max(RowsNeeded, bottom); }
    void FreeBitmap() { Bitmap = QImage(); }
    bool HasError() const { return Error != TSkinImageMapError::imeNone; }
    bool HasBitmap() const { return !Bitmap.isNull(); }
    bool Equals(const TSkinImageMap &o) const { return Name == o.Name && File == o.File && Size == o.Size; }
    // The top rows LoadImage decodes (0: all of them).
    int RowsToLoad() const
    {
        return RowsNeeded > 0 && (Size.height() <= 0 || RowsNeeded < Size.height()) ? RowsNeeded : 0;
    }

    QString File;
    QString Name;
    QImage Bitmap;
    QSize Size{0, 0};
    TSkinImageMapError Error = TSkinImageMapError::imeNone;
    int LoadCount = 0; // how often the picture was loaded into the map
    int RowsNeeded = 0; // 0: the whole picture
};

class TSkinImageMapPath
{
public:
    static bool IsImageMapPath(const QString &text);
    // False for texts that are no path; raises "TSkinImageMapPath.Parse" for
    // offsets that are no integers.
    bool Parse(const QString &text);
    bool IsValid() const { return !MapName.isEmpty(); }
    QPoint GetFarCorner(int width, int height) const { return {X + width, Y + height}; }
    QRect GetRect(int width, int height) const { return QRect(X, Y, width, height); }

    QString MapName;
    int X = 0;
    int Y = 0;
};

class TSkinImageMapStatePath
{
public:
    TSkinImageMapStatePath(TSkinGuiButtonStateTyp state, const QString &path) : Path(path), State(state) {}
    static TSkinImageMapStatePath CreateCustom(const QString &name, bool highlighted, const QString &path);
    QString GetStateName() const;

    QString Path;
    TSkinGuiButtonStateTyp State;
    QString CustomStateName;
};

// Something that takes a whole bitmap: the paint box's background, a list
// view's background picture. The key identifies it for RemoveTarget.
struct TSkinBitmapTarget
{
    const void *Key = nullptr;
    std::function<void(const QImage &)> Assign;
};

class TSkinImage2BitmapControlTranslation
{
public:
    TSkinBitmapTarget Target;
    QString File;
    QByteArray Stream;
    bool HasStream = false;
    TSkinGuiControl *SkinControl = nullptr;
    TSkinImageMap *ImageMap = nullptr;
};

class TSkinControlImageMappingRepository
{
public:
    void AddFile(const QString &filePath, TSkinBitmapTarget target);
    void AddStream(QByteArray stream, TSkinBitmapTarget target);
    // Raises unless the control shows image map parts.
    void RegisterMapping(TSkinImageMap *map, TSkinGuiControl *control);
    bool IsRegistered(const TSkinGuiControl *control) const;
    void LoadTarget(const void *key, const QString &skinDir);
    void SwapIn(const QString &pageName, const QString &skinDir);
    // Starts decoding, in workers, the pictures SwapIn will take.
    void Prefetch(const QString &skinDir) const;
    void SwapOut();
    void RemoveTarget(const void *key);
    // Removes every mapping of that control (the control is going away).
    void RemoveControl(const TSkinGuiControl *control);
    void Clear() { m_translations.clear(); }
    QImage LoadImageBitmap(const TSkinImage2BitmapControlTranslation &translation, const QString &skinDir) const;
    const std::vector<std::unique_ptr<TSkinImage2BitmapControlTranslation>> &Translations() const
    {
        return m_translations;
    }

private:
    void LoadIntoTarget(const TSkinImage2BitmapControlTranslation &translation, const QString &skinDir);
    std::vector<std::unique_ptr<TSkinImage2BitmapControlTranslation>> m_translations;
};

} // namespace pelvaro
