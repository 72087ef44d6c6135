#pragma once

// Undo records of the canvas's area operations: inserting, deleting, clearing
// and restacking areas, and editing a text. They reach the canvas through
// ILayoutEditorAreaContainer so that an area can be taken out and put back.

#include "plugin/common/gui/layouteditor/ulayouteditoraction.h"

#include <memory>

namespace pelvaro {

class TPluginProjektPageLayoutArea;
class TPluginTextArea;

class ILayoutEditorAreaContainer
{
public:
    virtual ~ILayoutEditorAreaContainer() = default;
    virtual void RemoveArea(TPluginLayoutArea *area) = 0;
    // A new model area (the canvas keeps it until the page is saved) and its editor area.
    virtual TPluginLayoutArea *CreateEditorArea(std::unique_ptr<TPluginProjektPageLayoutArea> modelArea,
                                                const TAreaRect &rect, bool rectIsAbsolute, int index) = 0;
    virtual int AreaCount() const = 0;
    virtual TPluginLayoutArea *AreaAt(int index) const = 0;
    virtual int IndexOfArea(const TPluginLayoutArea *area) const = 0;
    virtual void MoveAreaTo(TPluginLayoutArea *area, int index) = 0;
};

// A copy of an image file kept in the undo folder while the record lives.
class TLayoutEditorImageBackup
{
public:
    TLayoutEditorImageBackup() = default;
    ~TLayoutEditorImageBackup();
    TLayoutEditorImageBackup(const TLayoutEditorImageBackup &) = delete;
    TLayoutEditorImageBackup &operator=(const TLayoutEditorImageBackup &) = delete;

    // Copies the file into the undo folder; raises when it cannot.
    void Take(const TLayoutEditorActionAbstract &owner, const QString &fileName);
    // Copies the backup back under a new name in the original's folder (its
    // stale preview removed), deletes the backup and answers the new name.
    QString Restore(const TLayoutEditorActionAbstract &owner);
    bool IsSet() const { return !m_backup.isEmpty(); }
    const QString &BackupFile() const { return m_backup; }
    const QString &OriginalFile() const { return m_original; }

private:
    QString m_backup;
    QString m_original;
};

class TLayoutEditorActionAreaNew : public TLayoutEditorActionAbstract
{
public:
    TLayoutEditorActionAreaNew(ILayoutEditorAreaContainer *canvas, TPluginLayoutArea *area);
    QString ClassName() const override { return QStringLiteral("TLayoutEditorActionAreaNew"); }
    QString GetDescription() const override { return m_description; }
    void Undo() override;
    void AreaDetached(TPluginLayoutArea *area, const QString &name) override { DetachOne(m_area, area, name); }
    void AreaAttached(const QString &name, TPluginLayoutArea *area) override { AttachOne(m_area, name, area); }

private:
    ILayoutEditorAreaContainer *m_canvas;
    TPluginLayoutArea *m_area;
    TAreaRect m_bounds;
    QString m_description;
};

class TLayoutEditorActionAreaDelete : public TLayoutEditorActionAbstract
{
public:
    TLayoutEditorActionAreaDelete(ILayoutEditorAreaContainer *canvas, TPluginLayoutArea *area);
    ~TLayoutEditorActionAreaDelete() override;
    QString ClassName() const override { return QStringLiteral("TLayoutEditorActionAreaDelete"); }
    QString GetDescription() const override { return QStringLiteral("Bereich löschen"); }
    void Registered() override;
    void Undo() override;
    bool NeedsExternalUndo() const override;
    const TPluginProjektPageLayoutArea &ModelCopy() const { return *m_copy; }

    // A name no earlier deletion of this run had: the tick count, with a
    // counter when two deletions fall into one tick.
    static QString NewDetachedName();

private:
    ILayoutEditorAreaContainer *m_canvas;
    TPluginLayoutArea *m_area;
    int m_index;
    TAreaRect m_bounds;
    std::unique_ptr<TPluginProjektPageLayoutArea> m_copy;
    TLayoutEditorImageBackup m_backup;
};

class TLayoutEditorActionAreaZOrderModify : public TLayoutEditorActionAbstract
{
public:
    TLayoutEditorActionAreaZOrderModify(ILayoutEditorAreaContainer *canvas, TPluginLayoutArea *area, bool toBack);
    QString ClassName() const override { return QStringLiteral("TLayoutEditorActionAreaZOrderModify"); }
    QString GetDescription() const override;
    void Undo() override;
    void AreaDetached(TPluginLayoutArea *area, const QString &name) override { DetachOne(m_area, area, name); }
    void AreaAttached(const QString &name, TPluginLayoutArea *area) override { AttachOne(m_area, name, area); }

private:
    ILayoutEditorAreaContainer *m_canvas;
    TPluginLayoutArea *m_area;
    bool m_toBack;
    int m_index;
};

class TLayoutEditorActionAreaTextModify : public TLayoutEditorActionAbstract
{
public:
    explicit TLayoutEditorActionAreaTextModify(TPluginTextArea *area);
    QString ClassName() const override { return QStringLiteral("TLayoutEditorActionAreaTextModify"); }
    QString GetDescription() const override { return QStringLiteral("Text bearbeiten"); }
    void Undo() override;
    // Whether the area's text, alignment or text attributes differ from the kept ones.
    bool Changed() const;
    void AreaDetached(TPluginLayoutArea *area, const QString &name) override;
    void AreaAttached(const QString &name, TPluginLayoutArea *area) override;

private:
    TPluginLayoutArea *m_area;
    QString m_text;
    int m_verticalAlignment;
    TPluginProjektPageLayoutAreaTextAttributes m_attributes;
};

// Made before an image is removed or a text reset.
class TLayoutEditorActionAreaReset : public TLayoutEditorActionAbstract
{
public:
    explicit TLayoutEditorActionAreaReset(TPluginLayoutArea *area);
    QString ClassName() const override { return QStringLiteral("TLayoutEditorActionAreaReset"); }
    QString GetDescription() const override;
    void Undo() override;
    void AreaDetached(TPluginLayoutArea *area, const QString &name) override { DetachOne(m_area, area, name); }
    void AreaAttached(const QString &name, TPluginLayoutArea *area) override { AttachOne(m_area, name, area); }

private:
    TPluginLayoutArea *m_area;
    QString m_text;
    TAreaRect m_imageRect;
    int m_imageRotation = 0;
    QString m_originalFileName;
    TLayoutEditorImageBackup m_backup;
};

} // namespace pelvaro
