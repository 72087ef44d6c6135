#include "plugin/common/gui/layouteditor/ulayouteditorareaactions.h"

#include "plugin/common/gui/layouteditor/upluginimagearea.h"
#include "plugin/common/gui/layouteditor/uplugintextarea.h"
#include "system/uexception.h"
#include "system/uplatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pelvaro {

// --- backups -------------------------------------------------------------------

TLayoutEditorImageBackup::~TLayoutEditorImageBackup()
{
    if (!m_backup.isEmpty())
        QFile::remove(m_backup);
}

void TLayoutEditorImageBackup::Take(const TLayoutEditorActionAbstract &owner, const QString &fileName)
{
    const QString undoDir = TLayoutEditorUndoEnvironment::UndoDirectory();
    if (!undoDir.isEmpty())
        QDir().mkpath(undoDir);
    const QString target = owner.GenerateFilename(true);
    if (!QFile::copy(fileName, target))
        throw ApplicationException(Format("%s: cannot copy %s to %s", owner.ClassName(), fileName, target));
    m_backup = target;
    m_original = fileName;
}

QString TLayoutEditorImageBackup::Restore(const TLayoutEditorActionAbstract &owner)
{
    const QString folder = QFileInfo(m_original).absolutePath();
    const QString target = owner.GenerateFilename(false, folder);
    TLayoutEditorActionAbstract::DeletePreview(target);
    if (!QFile::copy(m_backup, target))
        throw ApplicationException(Format("%s: cannot copy %s to %s", owner.ClassName(), m_backup, target));
    QFile::remove(m_backup);
    m_backup.clear();
    return target;
}

// --- area new --------------------------------------------------------------------

TLayoutEditorActionAreaNew::TLayoutEditorActionAreaNew(ILayoutEditorAreaContainer *canvas, TPluginLayoutArea *area)
    : m_canvas(canvas), m_area(area), m_bounds(area->Bounds)
{
    if (dynamic_cast<TPluginTextArea *>(area))
        m_description = QStringLiteral("Textbereich einfügen");
    else if (dynamic_cast<TPluginImageArea *>(area))
        m_description = QStringLiteral("Bildbereich einfügen");
    else
        m_description = QStringLiteral("Bereich einfügen");
}

void TLayoutEditorActionAreaNew::Undo()
{
    try {
        TPluginLayoutArea *found = nullptr;
        int matches = 0;
        for (int i = 0; i < m_canvas->AreaCount(); ++i)
            if (m_canvas->AreaAt(i)->Bounds == m_bounds) {
                found = m_canvas->AreaAt(i);
                ++matches;
            }
        if (matches == 1)
            m_canvas->RemoveArea(found);
        else if (m_area && m_canvas->IndexOfArea(m_area) >= 0)
            m_canvas->RemoveArea(m_area);
    } catch (const std::exception &e) {
        throw ApplicationException(Format("%s.Undo", ClassName()), e);
    }
}

// --- area delete -----------------------------------------------------------------

QString TLayoutEditorActionAreaDelete::NewDetachedName()
{
    static qint64 lastTick = -1;
    static int sameTick = 0;
    const qint64 tick = Services::Now().toMSecsSinceEpoch();
    if (tick == lastTick)
        return QStringLiteral("%1.%2").arg(tick).arg(++sameTick);
    lastTick = tick;
    sameTick = 0;
    return QString::number(tick);
}

TLayoutEditorActionAreaDelete::TLayoutEditorActionAreaDelete(ILayoutEditorAreaContainer *canvas,
                                                             TPluginLayoutArea *area)
    : m_canvas(canvas), m_area(area), m_index(canvas->IndexOfArea(area)), m_bounds(area->Bounds)
{
    area->SaveToModel();
    m_copy = area->ModelArea->Create();
    m_copy->Assign(*area->ModelArea);
    m_copy->Rotation = area->RotationDegrees;
    m_copy->OnChange = nullptr;
    if (auto *image = dynamic_cast<TPluginProjektPageLayoutImageArea *>(m_copy.get()))
        if (!image->FileName.isEmpty() && QFileInfo::exists(image->FileName))
            m_backup.Take(*this, image->FileName);
    DetachedName = NewDetachedName();
}

TLayoutEditorActionAreaDelete::~TLayoutEditorActionAreaDelete() = default;

void TLayoutEditorActionAreaDelete::Registered()
{
    if (OnAreaDetached)
        OnAreaDetached(*this, m_area, DetachedName);
    m_area = nullptr;
}

bool TLayoutEditorActionAreaDelete::NeedsExternalUndo() const
{
    const auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(m_copy.get());
    return image && image->HasContent();
}

void TLayoutEditorActionAreaDelete::Undo()
{
    try {
        auto model = m_copy->Create();
        model->Assign(*m_copy);
        if (m_backup.IsSet())
            if (auto *image = dynamic_cast<TPluginProjektPageLayoutImageArea *>(model.get()))
                image->FileName = m_backup.Restore(*this);
        TPluginLayoutArea *area = m_canvas->CreateEditorArea(std::move(model), m_bounds, true, m_index);
        if (OnAreaAttached)
            OnAreaAttached(*this, area, DetachedName);
    } catch (const std::exception &e) {
        throw ApplicationException(Format("%s.Undo", ClassName()), e);
    }
}

// --- stacking order --------------------------------------------------------------

TLayoutEditorActionAreaZOrderModify::TLayoutEditorActionAreaZOrderModify(ILayoutEditorAreaContainer *canvas,
                                                                         TPluginLayoutArea *area, bool toBack)
    : m_canvas(canvas), m_area(area), m_toBack(toBack), m_index(canvas->IndexOfArea(area))
{
    if (m_index < 0)
        throw ApplicationException(QStringLiteral("LayoutArea not in LayoutEditor due to ZOrder -1"));
}

QString TLayoutEditorActionAreaZOrderModify::GetDescription() const
{
    return m_toBack ? QStringLiteral("Bereich in den Hintergrund") : QStringLiteral("Bereich in den Vordergrund");
}

void TLayoutEditorActionAreaZOrderModify::Undo()
{
    try {
        if (m_area)
            m_canvas->MoveAreaTo(m_area, m_index);
    } catch (const std::exception &e) {
        throw ApplicationException(Format("%s.Undo", ClassName()), e);
    }
}

// --- text --------------------------------------------------------------------------

TLayoutEditorActionAreaTextModify::TLayoutEditorActionAreaTextModify(TPluginTextArea *area)
    : m_area(area), m_text(area->RtfText), m_verticalAlignment(static_cast<int>(area->VerticalAlignment)),
      m_attributes(area->TextAttributes)
{
}

void TLayoutEditorActionAreaTextModify::Undo()
{
    try {
        auto *text = dynamic_cast<TPluginTextArea *>(m_area);
        if (!text || text->RtfText == m_text)
            return;
        text->VerticalAlignment = static_cast<TVerticalAlignment>(m_verticalAlignment);
        text->SetText(m_text);
        text->TextAttributes.Assign(m_attributes);
    } catch (const std::exception &e) {
        throw ApplicationException(Format("%s.Undo", ClassName()), e);
    }
}

bool TLayoutEditorActionAreaTextModify::Changed() const
{
    const auto *text = dynamic_cast<const TPluginTextArea *>(m_area);
    if (!text)
        return false;
    const TPluginProjektPageLayoutAreaTextAttributes &now = text->TextAttributes;
    return text->RtfText != m_text || static_cast<int>(text->VerticalAlignment) != m_verticalAlignment
           || now.Size != m_attributes.Size || now.Font != m_attributes.Font || now.Color != m_attributes.Color
           || now.Style != m_attributes.Style;
}

void TLayoutEditorActionAreaTextModify::AreaDetached(TPluginLayoutArea *area, const QString &name)
{
    DetachOne(m_area, area, name);
}

void TLayoutEditorActionAreaTextModify::AreaAttached(const QString &name, TPluginLayoutArea *area)
{
    try {
        AttachOne(m_area, name, area);
    } catch (const std::exception &e) {
        throw ApplicationException(Format("%s.LayoutAreaResurrection", ClassName()), e);
    }
}

// --- reset -------------------------------------------------------------------------

TLayoutEditorActionAreaReset::TLayoutEditorActionAreaReset(TPluginLayoutArea *area) : m_area(area)
{
    if (auto *image = dynamic_cast<TPluginImageArea *>(area)) {
        m_imageRect = image->ImageRect;
        m_imageRotation = image->ImageRotation;
        if (image->HasImage()) {
            m_originalFileName = image->OriginalFileName;
            m_backup.Take(*this, image->GetFileName());
        }
    } else if (auto *text = dynamic_cast<TPluginTextArea *>(area)) {
        m_text = text->RtfText;
    }
}

QString TLayoutEditorActionAreaReset::GetDescription() const
{
    return m_text.isEmpty() ? QStringLiteral("Bild entfernen") : QStringLiteral("Text zurücksetzen");
}

void TLayoutEditorActionAreaReset::Undo()
{
    try {
        if (!m_area)
            return;
        if (m_backup.IsSet()) {
            if (auto *image = dynamic_cast<TPluginImageArea *>(m_area)) {
                image->Clear();
                const QString file = m_backup.Restore(*this);
                image->InitImage(file, m_originalFileName, QString());
                if (m_imageRotation != 0)
                    image->RotateImage(m_imageRotation);
                image->SetImageBounds(m_imageRect);
            }
        } else if (!m_text.isEmpty()) {
            if (auto *text = dynamic_cast<TPluginTextArea *>(m_area))
                text->SetText(m_text);
        }
    } catch (const std::exception &e) {
        throw ApplicationException(Format("%s.Undo", ClassName()), e);
    }
}

} // namespace pelvaro
