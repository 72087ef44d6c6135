#pragma once

// Undo records of an image inside its area: its rectangle (pan, size, fit,
// align) or quarter turns, an image dropped in, edited in the image editor, or
// exchanged with another area's.

#include "plugin/common/gui/layouteditor/ulayouteditorareaactions.h"

namespace pelvaro {

class TPluginImageArea;

// Kinds 0 "Bild verschieben", 1 "Bild Größe ändern", 3 "Bild zentrieren",
// 4 "Bild ausrichten", 5 "Bild einpassen"; kind 2 "Bild drehen" keeps the turn.
class TLayoutEditorActionAreaImageBounds : public TLayoutEditorActionAbstract
{
public:
    TLayoutEditorActionAreaImageBounds(int kind, const TAreaRect &imageRectBefore, TPluginImageArea *area);
    TLayoutEditorActionAreaImageBounds(int kind, TPluginImageArea *area, int rotationBefore);
    QString ClassName() const override { return QStringLiteral("TLayoutEditorActionAreaImageBounds"); }
    QString GetDescription() const override;
    void Undo() override;
    void AreaDetached(TPluginLayoutArea *area, const QString &name) override { DetachOne(m_area, area, name); }
    void AreaAttached(const QString &name, TPluginLayoutArea *area) override { AttachOne(m_area, name, area); }

private:
    int m_kind;
    TAreaRect m_imageRect;
    int m_rotation = 0;
    TPluginLayoutArea *m_area;
};

// The image an area showed before another was dropped or loaded into it.
struct TLayoutEditorImageState
{
    void Take(const TLayoutEditorActionAbstract &owner, const TPluginImageArea &area);
    // Clears the area, then puts the kept image back (when there was one).
    void Restore(const TLayoutEditorActionAbstract &owner, TPluginImageArea &area);

    TAreaRect ImageRect;
    int Rotation = 0;
    QString OriginalFileName;
    TLayoutEditorImageBackup Backup;
};

class TLayoutEditorActionAreaImageAdd : public TLayoutEditorActionAbstract
{
public:
    explicit TLayoutEditorActionAreaImageAdd(TPluginImageArea *area);
    QString ClassName() const override { return QStringLiteral("TLayoutEditorActionAreaImageAdd"); }
    QString GetDescription() const override { return QStringLiteral("Bild einfügen"); }
    void Undo() override;
    bool NeedsExternalUndo() const override { return m_hadImage; }
    void AreaDetached(TPluginLayoutArea *area, const QString &name) override { DetachOne(m_area, area, name); }
    void AreaAttached(const QString &name, TPluginLayoutArea *area) override { AttachOne(m_area, name, area); }

private:
    TPluginLayoutArea *m_area;
    bool m_hadImage = false;
    TLayoutEditorImageState m_state;
};

// Made before the image goes to the image editor.
class TLayoutEditorActionAreaImageModify : public TLayoutEditorActionAbstract
{
public:
    explicit TLayoutEditorActionAreaImageModify(TPluginImageArea *area);
    QString ClassName() const override { return QStringLiteral("TLayoutEditorActionAreaImageModify"); }
    QString GetDescription() const override { return QStringLiteral("Bild bearbeiten"); }
    void Undo() override;
    // Whether the picture's file or its place differ from the kept ones (an
    // editor cancelled, or saved without a change, left nothing to take back).
    bool Changed() const;
    void AreaDetached(TPluginLayoutArea *area, const QString &name) override;
    void AreaAttached(const QString &name, TPluginLayoutArea *area) override;

private:
    TPluginLayoutArea *m_area;
    TAreaRect m_imageRect;
    TAreaRect m_frameRect;
    int m_rotation = 0;
    TLayoutEditorImageBackup m_backup;
};

class TLayoutEditorActionAreaImageSwap : public TLayoutEditorActionAbstract
{
public:
    TLayoutEditorActionAreaImageSwap(TPluginImageArea *area1, TPluginImageArea *area2);
    QString ClassName() const override { return QStringLiteral("TLayoutEditorActionAreaImageSwap"); }
    QString GetDescription() const override { return QStringLiteral("Bilder vertauschen"); }
    void Undo() override;
    void AreaDetached(TPluginLayoutArea *area, const QString &name) override;
    void AreaAttached(const QString &name, TPluginLayoutArea *area) override;

private:
    TPluginLayoutArea *m_areas[2];
    QString m_names[2];
    TLayoutEditorImageState m_states[2];
};

} // namespace pelvaro
