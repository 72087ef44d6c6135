#include "plugin/common/gui/layouteditor/ulayouteditorimageactions.h"

#include "plugin/common/gui/layouteditor/upluginimagearea.h"
#include "system/uexception.h"

#include <QFile>

namespace pelvaro {

// --- image bounds ------------------------------------------------------------------

TLayoutEditorActionAreaImageBounds::TLayoutEditorActionAreaImageBounds(int kind, const TAreaRect &imageRectBefore,
                                                                       TPluginImageArea *area)
    : m_kind(kind), m_imageRect(imageRectBefore), m_area(area)
{
    if (kind == 2 || kind < 0 || kind > 5)
        throw ApplicationException(
            Format("%s.Create(ATyp,ACoordsBefore): Unsupported Typ %d for this constructor", ClassName(), kind));
}

TLayoutEditorActionAreaImageBounds::TLayoutEditorActionAreaImageBounds(int kind, TPluginImageArea *area,
                                                                       int rotationBefore)
    : m_kind(kind), m_imageRect(area->ImageRect), m_rotation(rotationBefore), m_area(area)
{
    if (kind != 2)
        throw ApplicationException(
            Format("%s.Create(ATyp,ACoordsBefore): Unsupported Typ %d for this constructor", ClassName(), kind));
}

QString TLayoutEditorActionAreaImageBounds::GetDescription() const
{
    switch (m_kind) {
    case 0: return QStringLiteral("Bild verschieben");
    case 1: return QStringLiteral("Bild Größe ändern");
    case 2: return QStringLiteral("Bild drehen");
    case 3: return QStringLiteral("Bild zentrieren");
    case 4: return QStringLiteral("Bild ausrichten");
    default: return QStringLiteral("Bild einpassen");
    }
}

void TLayoutEditorActionAreaImageBounds::Undo()
{
    try {
        auto *image = dynamic_cast<TPluginImageArea *>(m_area);
        if (!image)
            return;
        if (m_kind == 2)
            image->RotateImage(m_rotation - image->ImageRotation);
        image->SetImageBounds(m_imageRect);
        // The displayed size follows the rectangle it is given back.
        image->DisplayedSize = QSize(m_imageRect.Right - m_imageRect.Left, m_imageRect.Bottom - m_imageRect.Top);
    } catch (const std::exception &e) {
        throw ApplicationException(Format("%s.Undo", ClassName()), e);
    }
}

// --- image state -------------------------------------------------------------------------

void TLayoutEditorImageState::Take(const TLayoutEditorActionAbstract &owner, const TPluginImageArea &area)
{
    ImageRect = area.ImageRect;
    Rotation = area.ImageRotation;
    if (area.HasImage() && QFile::exists(area.GetFileName())) {
        OriginalFileName = area.OriginalFileName;
        Backup.Take(owner, area.GetFileName());
    }
}

void TLayoutEditorImageState::Restore(const TLayoutEditorActionAbstract &owner, TPluginImageArea &area)
{
    area.Clear();
    if (!Backup.IsSet())
        return;
    const QString file = Backup.Restore(owner);
    area.InitImage(file, OriginalFileName, QString());
    if (Rotation % 360 != 0)
        area.RotateImage(Rotation);
    area.SetImageBounds(ImageRect);
    area.DisplayedSize = QSize(ImageRect.Right - ImageRect.Left, ImageRect.Bottom - ImageRect.Top);
}

// --- image add ---------------------------------------------------------------------------

TLayoutEditorActionAreaImageAdd::TLayoutEditorActionAreaImageAdd(TPluginImageArea *area)
    : m_area(area), m_hadImage(area->HasImage())
{
    m_state.Take(*this, *area);
}

void TLayoutEditorActionAreaImageAdd::Undo()
{
    try {
        if (auto *image = dynamic_cast<TPluginImageArea *>(m_area))
            m_state.Restore(*this, *image);
    } catch (const std::exception &e) {
        throw ApplicationException(Format("%s.Undo", ClassName()), e);
    }
}

// --- image modify -------------------------------------------------------------------------

TLayoutEditorActionAreaImageModify::TLayoutEditorActionAreaImageModify(TPluginImageArea *area) : m_area(area)
{
    if (area->HasImage() && QFile::exists(area->GetFileName())) {
        m_backup.Take(*this, area->GetFileName());
        m_imageRect = area->ImageRect;
        m_frameRect = area->FrameRect;
        m_rotation = area->ImageRotation;
    }
}

namespace {
bool SameContent(const QString &a, const QString &b)
{
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    if (fa.size() != fb.size())
        return false;
    constexpr qint64 kChunk = 1 << 20;
    while (!fa.atEnd()) {
        if (fa.read(kChunk) != fb.read(kChunk))
            return false;
    }
    return true;
}
} // namespace

void TLayoutEditorActionAreaImageModify::Undo()
{
    try {
        auto *image = dynamic_cast<TPluginImageArea *>(m_area);
        if (!image || !m_backup.IsSet())
            return;
        const QString file = image->GetFileName();
        if (image->ImageRect == m_imageRect && image->ImageRotation == m_rotation
            && SameContent(m_backup.BackupFile(), file))
            return;
        // The edited file is replaced by the copy made before the edit.
        const QString temp = file + QStringLiteral(".undo");
        QFile::remove(temp);
        if (!QFile::copy(m_backup.BackupFile(), temp))
            throw ApplicationException(Format("%s: cannot copy %s", ClassName(), m_backup.BackupFile()));
        QFile::remove(file);
        if (!QFile::rename(temp, file))
            throw ApplicationException(Format("%s: cannot replace %s", ClassName(), file));
        DeletePreview(file);
        image->InitImage(file, image->OriginalFileName, QString());
        if (m_rotation % 360 != 0)
            image->RotateImage(m_rotation);
        image->SetImageBounds(m_imageRect);
        image->DisplayedSize = QSize(m_imageRect.Right - m_imageRect.Left, m_imageRect.Bottom - m_imageRect.Top);
        image->FrameRect = m_frameRect;
    } catch (const std::exception &e) {
        throw ApplicationException(Format("%s.Undo", ClassName()), e);
    }
}

bool TLayoutEditorActionAreaImageModify::Changed() const
{
    const auto *image = dynamic_cast<const TPluginImageArea *>(m_area);
    if (!image || !m_backup.IsSet())
        return false;
    return !(image->ImageRect == m_imageRect) || !(image->FrameRect == m_frameRect)
           || image->ImageRotation != m_rotation || !SameContent(m_backup.BackupFile(), image->GetFileName());
}

void TLayoutEditorActionAreaImageModify::AreaDetached(TPluginLayoutArea *area, const QString &name)
{
    DetachOne(m_area, area, name);
}

void TLayoutEditorActionAreaImageModify::AreaAttached(const QString &name, TPluginLayoutArea *area)
{
    try {
        AttachOne(m_area, name, area);
    } catch (const std::exception &e) {
        throw ApplicationException(Format("%s.LayoutAreaResurrection", ClassName()), e);
    }
}

// --- image swap -----------------------------------------------------------------------------

TLayoutEditorActionAreaImageSwap::TLayoutEditorActionAreaImageSwap(TPluginImageArea *area1, TPluginImageArea *area2)
    : m_areas{area1, area2}
{
    m_states[0].Take(*this, *area1);
    m_states[1].Take(*this, *area2);
}

void TLayoutEditorActionAreaImageSwap::Undo()
{
    try {
        for (int i = 0; i < 2; ++i)
            if (auto *image = dynamic_cast<TPluginImageArea *>(m_areas[i]))
                image->Clear();
        for (int i = 0; i < 2; ++i)
            if (auto *image = dynamic_cast<TPluginImageArea *>(m_areas[i]))
                m_states[i].Restore(*this, *image);
    } catch (const std::exception &e) {
        throw ApplicationException(Format("%s.Undo", ClassName()), e);
    }
}

void TLayoutEditorActionAreaImageSwap::AreaDetached(TPluginLayoutArea *area, const QString &name)
{
    for (int i = 0; i < 2; ++i)
        if (m_areas[i] == area && area && m_names[i].isEmpty()) {
            m_names[i] = name;
            m_areas[i] = nullptr;
        }
}

void TLayoutEditorActionAreaImageSwap::AreaAttached(const QString &name, TPluginLayoutArea *area)
{
    for (int i = 0; i < 2; ++i)
        if (!m_names[i].isEmpty() && m_names[i] == name) {
            m_areas[i] = area;
            m_names[i].clear();
        }
}

} // namespace pelvaro
