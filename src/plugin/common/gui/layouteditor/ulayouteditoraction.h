#pragma once

// Undo records of the layout editor: every change on a canvas is one record.
// Records that refer to an editor area survive its deletion: the deletion
// record announces a name, every record holding that area keeps the name
// instead, and gets the recreated area back when the deletion is undone.

#include "plugin/common/model/upluginprojektpagelayoutarea.h"

#include <QString>
#include <functional>
#include <memory>

namespace pelvaro {

class TPluginLayoutArea;
class TLayoutEditorActionAbstract;

class ILayoutEditorActionContainer
{
public:
    virtual ~ILayoutEditorActionContainer() = default;
    virtual void Add(std::unique_ptr<TLayoutEditorActionAbstract> action) = 0;
};

// Where records keep their image copies and how restored copies are named:
// the plug-in's undo folder ("temp/undo" of its working folder) and import
// prefix, unless set here (tests).
struct TLayoutEditorUndoEnvironment
{
    static void Set(const QString &undoDirectory, const QString &importPrefix);
    static QString UndoDirectory();
    static QString ImportPrefix();
};

class TLayoutEditorActionAbstract
{
public:
    virtual ~TLayoutEditorActionAbstract();

    virtual QString ClassName() const { return QStringLiteral("TLayoutEditorActionAbstract"); }
    virtual QString GetDescription() const;
    virtual void Undo() = 0;
    virtual void Registered() {}
    virtual void AreaDetached(TPluginLayoutArea *area, const QString &name) {}
    virtual void AreaAttached(const QString &name, TPluginLayoutArea *area) {}
    // The canvas's owner hears of this undo too (page changes, images restored).
    virtual bool NeedsExternalUndo() const { return false; }

    // prefix + "_undo_" (forUndo) or "_" + the first free five-digit counter +
    // ".jpg" in directory (forUndo: the undo folder when none is given).
    QString GenerateFilename(bool forUndo, const QString &directory = QString()) const;
    // Deletes the ".preview" file of fileName when there is one.
    static void DeletePreview(const QString &fileName);

    std::function<void(TLayoutEditorActionAbstract &, TPluginLayoutArea *, const QString &)> OnAreaDetached;
    std::function<void(TLayoutEditorActionAbstract &, TPluginLayoutArea *, const QString &)> OnAreaAttached;
    QString DetachedName;

protected:
    // Rebinding of a record that holds one area.
    void DetachOne(TPluginLayoutArea *&held, TPluginLayoutArea *area, const QString &name);
    void AttachOne(TPluginLayoutArea *&held, const QString &name, TPluginLayoutArea *area);
};

// A record whose undo also concerns the canvas's owner.
class TLayoutEditorActionExternal : public TLayoutEditorActionAbstract
{
public:
    QString ClassName() const override { return QStringLiteral("TLayoutEditorActionExternal"); }
    virtual void Discard() {}
    bool NeedsExternalUndo() const override { return true; }
    static QString GetStagingDirectory();
    QString GenerateStagingFilename() const { return GenerateFilename(true, GetStagingDirectory()); }
};

// Kind 0 move, 1 resize, 2 position and size typed in, 3 turn.
class TLayoutEditorActionAreaBounds : public TLayoutEditorActionAbstract
{
public:
    TLayoutEditorActionAreaBounds(int kind, const TAreaRect &boundsBefore, const TAreaRect &imageBoundsBefore,
                                  TPluginLayoutArea *area);
    TLayoutEditorActionAreaBounds(int kind, TPluginLayoutArea *area, int rotationBefore);

    QString ClassName() const override { return QStringLiteral("TLayoutEditorActionAreaBounds"); }
    QString GetDescription() const override;
    void Undo() override;
    void AreaDetached(TPluginLayoutArea *area, const QString &name) override { DetachOne(m_area, area, name); }
    void AreaAttached(const QString &name, TPluginLayoutArea *area) override { AttachOne(m_area, name, area); }
    TPluginLayoutArea *Area() const { return m_area; }

private:
    int m_kind;
    TAreaRect m_boundsBefore;
    TAreaRect m_imageBoundsBefore;
    int m_rotationBefore = 0;
    TPluginLayoutArea *m_area;
    // The model's print pixels before the change: a value typed in that the
    // reduced canvas cannot hold (1503 at zoom 10) comes back exactly.
    bool m_haveModelBefore = false;
    TAreaRect m_modelBefore;
};

} // namespace pelvaro
