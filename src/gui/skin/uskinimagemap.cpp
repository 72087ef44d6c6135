/*
 * Resolves picture names inside a skin folder, reads "@map[x,y]" paths and moves bitmaps in and
 * out of a page's targets and controls. The repository keeps one list of entries, each either a
 * whole-picture target with a file or stream, or a control paired with an image map. SwapIn walks
 * the list in order and takes the decoded pictures from SkinImageCache; SwapOut empties the
 * targets and maps again. Prefetch may run earlier to start the same decodes in workers. ReadSize
 * and NeedRows belong before loading, since together they decide how many rows of a map are
 * decoded.
 */
#include "uskinimagemap.h"

#include "uskinguicontrol.h"
#include "uskinguicontrols.h"
#include "uskinimagecache.h"
#include "uskinvalues.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>

namespace pelvaro {

QString SkinFilePath(const QString &skinDir, const QString &name)
{
    QString n = name;
    n.replace(u'\\', u'/');
    if (n.isEmpty() || n.startsWith(u'/') || (n.size() >= 2 && n.at(1) == u':'))
        return {};
    const QString base = QDir::cleanPath(QFileInfo(skinDir).absoluteFilePath());
    const QString full = QDir::cleanPath(base + u'/' + n);
    // The slash after the base matters: for base "/skins/blue" the name "../blue2/a.png" becomes
    // "/skins/blue2/a.png", which a bare prefix test would let through.
    if (!full.startsWith(base + u'/'))
        return {};
    // A link inside the folder must not lead out of it either.
    const QFileInfo info(full);
    // Canonical paths exist only for existing files. A missing file passes with its cleaned path,
    // so callers test isFile themselves.
    if (info.exists()) {
        const QString canonicalBase = QFileInfo(base).canonicalFilePath();
        const QString canonical = info.canonicalFilePath();
        if (!canonicalBase.isEmpty() && !canonical.startsWith(canonicalBase + u'/'))
            return {};
    }
    return full;
}

QString SkinImageMapErrorName(TSkinImageMapError error)
{
    switch (error) {
    case TSkinImageMapError::imeFileNotExists:
        return QStringLiteral("imeFileNotExists");
    case TSkinImageMapError::imeNotReadable:
        return QStringLiteral("imeNotReadable");
    case TSkinImageMapError::imeNone:
        break;
    }
    return QStringLiteral("imeNone");
}

void TSkinImageMap::ReadSize(const QString &skinDir)
{
    const QString path = SkinFilePath(skinDir, File);
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        Error = TSkinImageMapError::imeFileNotExists;
        return;
    }
    QImageReader reader;
    TGraphicTools::OpenPicture(reader, path);
    const QSize s = reader.size();
    if (s.isValid()) {
        Size = s;
    } else {
        // Headers without a size: decode once to learn it.
        const QImage img = reader.read();
        // A picture that cannot be decoded gets size 0 x 0 but no error yet; LoadImage finds that
        // out and sets imeNotReadable.
        Size = img.isNull() ? QSize(0, 0) : img.size();
    }
}

void TSkinImageMap::LoadImage(const QString &skinDir)
{
    const QString path = SkinFilePath(skinDir, File);
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        Error = TSkinImageMapError::imeFileNotExists;
        return;
    }
    // Neither this method nor ReadSize resets an error, so a map that failed once is not decoded
    // again at each SwapIn.
    if (HasError())
        return;
    const int rows = RowsToLoad();
    // Keeps a bitmap that is tall enough. With a picture 600 rows high and RowsNeeded 200, a
    // 200-row bitmap stays; once NeedRows raises that to 350, it is loaded again with 350 rows.
    // From 600 on, RowsToLoad gives 0 and the full height is compared.
    if (!Bitmap.isNull() && (rows > 0 ? Bitmap.height() >= rows : Bitmap.height() >= Size.height()))
        return;
    try {
        Bitmap = SkinImageCache::DecodeFileTop(path, rows);
        ++LoadCount;
    } catch (const std::exception &e) {
        // A header that reads but data that does not: the page goes on without it.
        Bitmap = QImage();
        Error = TSkinImageMapError::imeNotReadable;
        LogWarning(Format("Skin image map %s (%s) not usable: %s", Name, File, ExceptionMessage(e)));
    }
}

// Sets no error even when the file is missing: the cache skips what is not a file, and LoadImage
// reports it later.
void TSkinImageMap::Prefetch(const QString &skinDir) const
{
    if (HasError() || !Bitmap.isNull())
        return;
    const QString path = SkinFilePath(skinDir, File);
    if (path.isEmpty())
        return;
    if (const int rows = RowsToLoad(); rows > 0)
        SkinImageCache::PrefetchTop(path, rows);
    else
        SkinImageCache::Prefetch({path});
}

// A quick test of the two ends only: "@]" passes here, yet Parse refuses it for want of a "[".
bool TSkinImageMapPath::IsImageMapPath(const QString &text)
{
    return text.startsWith(u'@') && text.endsWith(u']');
}

// For "@buttons[0,120]" the bracket is at 8 and the length 15, so the name is the 7 characters
// from 1 and the inner text the 5 from 9, "0,120", giving X 0 and Y 120. MapName is cleared first
// and set last, so IsValid stays false after a refused text or a raised error.
bool TSkinImageMapPath::Parse(const QString &text)
{
    PELVARO_TRY
    {
        MapName.clear();
        X = Y = 0;
        const int open = text.indexOf(u'[');
        if (!text.startsWith(u'@') || open < 0)
            return false;
        if (!text.endsWith(u']'))
            return false;
        const QString name = text.mid(1, open - 1);
        const QString inner = text.mid(open + 1, text.size() - open - 2);
        const int comma = inner.indexOf(u',');
        const QString xs = comma < 0 ? inner : inner.left(comma);
        const QString ys = comma < 0 ? QString() : inner.mid(comma + 1);
        Y = SkinValues::StrToCoordinate(ys);
        X = SkinValues::StrToCoordinate(xs);
        MapName = name;
        return true;
    }
    PELVARO_RETHROW("%s.Parse", QStringLiteral("TSkinImageMapPath"))
}

TSkinImageMapStatePath TSkinImageMapStatePath::CreateCustom(const QString &name, bool highlighted,
                                                            const QString &path)
{
    TSkinImageMapStatePath s(highlighted ? TSkinGuiButtonStateTyp::bsCustomHighlighted
                                         : TSkinGuiButtonStateTyp::bsCustom,
                             path);
    s.CustomStateName = name;
    return s;
}

QString TSkinImageMapStatePath::GetStateName() const
{
    if (State == TSkinGuiButtonStateTyp::bsCustom)
        return CustomStateName;
    return SkinButtonStateName(State);
}

// The path is used as it stands, not resolved against the skin folder, so the caller must pass one
// that can be opened.
void TSkinControlImageMappingRepository::AddFile(const QString &filePath, TSkinBitmapTarget target)
{
    auto t = std::make_unique<TSkinImage2BitmapControlTranslation>();
    t->File = filePath;
    t->Target = std::move(target);
    m_translations.push_back(std::move(t));
}

void TSkinControlImageMappingRepository::AddStream(QByteArray stream, TSkinBitmapTarget target)
{
    auto t = std::make_unique<TSkinImage2BitmapControlTranslation>();
    t->Stream = std::move(stream);
    // The flag, not the length of the bytes, marks a stream entry, so an empty stream is still
    // tried and logged as unusable.
    t->HasStream = true;
    t->Target = std::move(target);
    m_translations.push_back(std::move(t));
}

// The entry stores plain pointers and owns neither object. The map must outlive the entry, and
// RemoveControl must be called before the control is destroyed. A null control fails the cast and
// raises too.
void TSkinControlImageMappingRepository::RegisterMapping(TSkinImageMap *map, TSkinGuiControl *control)
{
    if (!dynamic_cast<IImageMapControl *>(control))
        throw Exception(Format("%s.RegisterMapping(TSkinImageMap, TControl): only controls implementing "
                               "interface IImageMapControl supported.",
                               QStringLiteral("TSkinControlImageMappingRepository")));
    auto t = std::make_unique<TSkinImage2BitmapControlTranslation>();
    t->ImageMap = map;
    t->SkinControl = control;
    m_translations.push_back(std::move(t));
}

bool TSkinControlImageMappingRepository::IsRegistered(const TSkinGuiControl *control) const
{
    for (const auto &t : m_translations)
        if (t->SkinControl == control && t->ImageMap)
            return true;
    return false;
}

QImage TSkinControlImageMappingRepository::LoadImageBitmap(const TSkinImage2BitmapControlTranslation &t,
                                                           const QString &) const
{
    PELVARO_TRY
    {
        // Decoded once and shared by every page showing the same picture.
        if (!t.File.isEmpty())
            return SkinImageCache::DecodeFile(t.File);
        if (t.HasStream)
            return SkinImageCache::DecodeStream(t.Stream);
        throw Exception(QStringLiteral("No supported source for translation to destbitmap"));
    }
    PELVARO_RETHROW("%s.LoadImageBitmap", QStringLiteral("TSkinControlImageMappingRepository"))
}

void TSkinControlImageMappingRepository::LoadIntoTarget(const TSkinImage2BitmapControlTranslation &t,
                                                        const QString &skinDir)
{
    QImage img;
    try {
        img = LoadImageBitmap(t, skinDir);
    } catch (const std::exception &e) {
        // Treated like a missing picture: the target stays empty, the page is shown.
        LogWarning(Format("Skin picture %s not usable: %s", t.HasStream ? QStringLiteral("(stream)") : t.File,
                          ExceptionMessage(e)));
        return;
    }
    if (t.Target.Assign)
        t.Target.Assign(img);
}

void TSkinControlImageMappingRepository::LoadTarget(const void *key, const QString &skinDir)
{
    for (const auto &t : m_translations)
        if (t->Target.Key == key && t->Target.Assign)
            LoadIntoTarget(*t, skinDir);
}

// An unreadable picture or map is logged and skipped, while an entry lacking a control or a map
// raises and leaves the entries after it unloaded. Controls sharing a map cause one load: the
// first LoadImage fills Bitmap and the later ones return early.
void TSkinControlImageMappingRepository::SwapIn(const QString &pageName, const QString &skinDir)
{
    for (const auto &t : m_translations) {
        if (t->Target.Assign) {
            LoadIntoTarget(*t, skinDir);
            continue;
        }
        if (!t->SkinControl)
            throw Exception(QStringLiteral("No supported destination"));
        if (!t->ImageMap)
            throw Exception(QStringLiteral("No supported SourceImageMap for destination control"));
        t->ImageMap->LoadImage(skinDir);
        if (t->ImageMap->HasError()) {
            LogError(Format("Skin %s SwapIn: Not using imagemap %s for control %s due to error %s", pageName,
                            t->ImageMap->Name, t->SkinControl->Name, SkinImageMapErrorName(t->ImageMap->Error)));
            continue;
        }
        if (auto *c = dynamic_cast<IImageMapControl *>(t->SkinControl))
            c->SetBitmap(t->ImageMap->Bitmap);
    }
}

// Stream entries are left out; they are decoded when SwapIn reaches them.
void TSkinControlImageMappingRepository::Prefetch(const QString &skinDir) const
{
    for (const auto &t : m_translations) {
        if (t->Target.Assign) {
            if (!t->File.isEmpty())
                SkinImageCache::Prefetch({t->File});
        } else if (t->ImageMap) {
            t->ImageMap->Prefetch(skinDir);
        }
    }
}

// Only targets and maps let go here; controls given a bitmap through SetBitmap are not told. The
// cache counts a picture as unused once no copy of it remains outside.
void TSkinControlImageMappingRepository::SwapOut()
{
    for (const auto &t : m_translations) {
        if (t->Target.Assign)
            t->Target.Assign(QImage());
        else if (t->ImageMap)
            t->ImageMap->FreeBitmap();
    }
}

// Running backwards keeps the index right, as an erase shifts only entries already visited. A null
// key removes nothing; without that test it would match the control mappings, whose Key is null.
void TSkinControlImageMappingRepository::RemoveTarget(const void *key)
{
    for (auto i = m_translations.size(); i-- > 0;)
        if (m_translations[i]->Target.Key == key && key)
            m_translations.erase(m_translations.begin() + static_cast<std::ptrdiff_t>(i));
}

// Pass a real control: null would match the file and stream entries, which have no SkinControl.
void TSkinControlImageMappingRepository::RemoveControl(const TSkinGuiControl *control)
{
    for (auto i = m_translations.size(); i-- > 0;)
        if (m_translations[i]->SkinControl == control)
            m_translations.erase(m_translations.begin() + static_cast<std::ptrdiff_t>(i));
}

} // namespace pelvaro
