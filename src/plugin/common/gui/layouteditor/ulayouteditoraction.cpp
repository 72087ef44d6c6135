/*
 * Implements undo records that hold the state before a change and put it back in Undo. The base
 * class supplies file naming and the rebinding of a held area: DetachOne swaps the pointer for a
 * name, and AttachOne swaps it back when the same name returns. Folder and prefix come from one
 * process-wide environment, with the application settings as fallback. A record that is detached
 * has no area, and undoing its bounds then does nothing.
 */
#include "plugin/common/gui/layouteditor/ulayouteditoraction.h"

#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/gui/layouteditor/upluginlayoutarea.h"
#include "system/uexception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pelvaro {

namespace {
struct Environment
{
    QString undoDirectory;
    QString importPrefix;
};
// A function-local static is built on first use, so Set works no matter how early it is called.
Environment &Env()
{
    static Environment env;
    return env;
}
} // namespace

void TLayoutEditorUndoEnvironment::Set(const QString &undoDirectory, const QString &importPrefix)
{
    // Passing an empty string brings back the value from the application settings.
    Env().undoDirectory = undoDirectory;
    Env().importPrefix = importPrefix;
}

QString TLayoutEditorUndoEnvironment::UndoDirectory()
{
    if (!Env().undoDirectory.isEmpty())
        return Env().undoDirectory;
    // An exception from the settings is turned into an empty path, so callers must expect one.
    try {
        return TPluginApplicationSettings::Instance().GetUndoDirectory();
    } catch (const std::exception &) {
        return QString();
    }
}

QString TLayoutEditorUndoEnvironment::ImportPrefix()
{
    if (!Env().importPrefix.isEmpty())
        return Env().importPrefix;
    try {
        return TPluginApplicationSettings::Instance().GetPluginImportPrefix();
    } catch (const std::exception &) {
        return QString();
    }
}

TLayoutEditorActionAbstract::~TLayoutEditorActionAbstract() = default;

// Throws unless a subclass overrides it; Undo, by contrast, is enforced by the compiler.
QString TLayoutEditorActionAbstract::GetDescription() const
{
    throw ApplicationException(Format("%s.GetDescription: method not supported for abstract class", ClassName()));
}

// Only finds a name and does not create the file: two calls without writing in between return the
// same one. With prefix "P", forUndo set and counters 00000 and 00001 taken, the result is
// "P_undo_00002.jpg". Gaps left by deleted files are used again.
QString TLayoutEditorActionAbstract::GenerateFilename(bool forUndo, const QString &directory) const
{
    QString folder = directory;
    if (folder.isEmpty()) {
        // Only undo copies have a default folder; a restored image must be told where to go.
        if (!forUndo)
            throw ApplicationException(
                Format("%s.GenerateFilename: directory for restoring filename required", ClassName()));
        folder = TLayoutEditorUndoEnvironment::UndoDirectory();
    }
    const QString base = TLayoutEditorUndoEnvironment::ImportPrefix() +
                         (forUndo ? QStringLiteral("_undo_") : QStringLiteral("_"));
    const QDir dir(folder);
    for (int i = 0; i < 100000; ++i) {
        const QString name = dir.filePath(base + QStringLiteral("%1.jpg").arg(i, 5, 10, QChar('0')));
        if (!QFileInfo::exists(name))
            return name;
    }
    throw ApplicationException(Format("%s.GenerateFilename: no free name in %s", ClassName(), folder));
}

void TLayoutEditorActionAbstract::DeletePreview(const QString &fileName)
{
    const QFileInfo info(fileName);
    const QString suffix = info.suffix();
    // Cuts off the suffix and its dot: "a/b.jpg" loses 3 + 1 characters, and its preview is
    // "a/b.preview.jpg". Without a suffix, "a/b" gives "a/b.preview".
    const QString base = suffix.isEmpty() ? fileName : fileName.left(fileName.size() - suffix.size() - 1);
    const QString preview = base + QStringLiteral(".preview") + (suffix.isEmpty() ? QString() : "." + suffix);
    if (QFileInfo::exists(preview))
        QFile::remove(preview);
}

// held is the subclass's own pointer, cleared through the reference so that it cannot dangle once
// the area is deleted. The name must not be empty, as an empty DetachedName means "not detached"
// and AttachOne would never restore the area.
void TLayoutEditorActionAbstract::DetachOne(TPluginLayoutArea *&held, TPluginLayoutArea *area, const QString &name)
{
    if (held == area && area && DetachedName.isEmpty()) {
        DetachedName = name;
        held = nullptr;
    }
}

void TLayoutEditorActionAbstract::AttachOne(TPluginLayoutArea *&held, const QString &name, TPluginLayoutArea *area)
{
    if (!DetachedName.isEmpty() && DetachedName == name) {
        held = area;
        // Clearing the name lets the record be detached again if the recreated area is deleted
        // once more.
        DetachedName.clear();
    }
}

QString TLayoutEditorActionExternal::GetStagingDirectory()
{
    QString undo = TLayoutEditorUndoEnvironment::UndoDirectory();
    // Trailing slashes must go first: "temp/undo/" becomes "temp/undo.actionexternal", a folder
    // beside the undo folder and not inside it.
    while (undo.endsWith('/'))
        undo.chop(1);
    return undo + QStringLiteral(".actionexternal");
}

// --- area bounds -----------------------------------------------------------------

TLayoutEditorActionAreaBounds::TLayoutEditorActionAreaBounds(int kind, const TAreaRect &boundsBefore,
                                                             const TAreaRect &imageBoundsBefore,
                                                             TPluginLayoutArea *area)
    : m_kind(kind), m_boundsBefore(boundsBefore), m_imageBoundsBefore(imageBoundsBefore), m_area(area)
{
    if (kind < 0 || kind > 2)
        throw ApplicationException(
            Format("%s.Create(ATyp,ACoordsBefore): Unsupported Typ %d for this constructor", ClassName(), kind));
    // The model is read at construction, while the bounds come from the caller, so the record must
    // be created before the model takes the new values.
    if (area && area->ModelArea) {
        const TPluginProjektPageLayoutArea &model = *area->ModelArea;
        m_modelBefore = TAreaRect{model.Left, model.Top, model.Left + model.Width, model.Top + model.Height};
        m_haveModelBefore = true;
    }
}

TLayoutEditorActionAreaBounds::TLayoutEditorActionAreaBounds(int kind, TPluginLayoutArea *area, int rotationBefore)
    : m_kind(kind), m_rotationBefore(rotationBefore), m_area(area)
{
    // Kind 3 stores only the angle, so it has this constructor to itself; with it the kind is
    // always 0 to 3.
    if (kind != 3)
        throw ApplicationException(
            Format("%s.Create(ATyp,ACoordsBefore): Unsupported Typ %d for this constructor", ClassName(), kind));
}

QString TLayoutEditorActionAreaBounds::GetDescription() const
{
    switch (m_kind) {
    case 0: return QStringLiteral("Bereich verschieben");
    case 1: return QStringLiteral("Bereich Größe ändern");
    case 2: return QStringLiteral("Bereich Position und Größe definieren");
    // The constructors admit no other kind, so this can only be 3.
    default: return QStringLiteral("Bereich drehen");
    }
}

void TLayoutEditorActionAreaBounds::Undo()
{
    try {
        if (!m_area)
            return;
        if (m_kind == 3) {
            m_area->SetRotation(m_rotationBefore);
        } else {
            m_area->SetBounds(m_boundsBefore, false);
            m_area->SetImageBounds(m_imageBoundsBefore);
            // The canvas writes its reduced bounds back only where they differ
            // from the model's, so the exact values stay with the bounds they had.
            if (m_haveModelBefore && m_area->ModelArea) {
                // Written after SetBounds and SetImageBounds so that the exact values are the last
                // to reach the model. Edges turn back into sizes: left 100 and right 150 give
                // width 50. ModelArea is looked up again because the area may have been recreated
                // since.
                TPluginProjektPageLayoutArea &model = *m_area->ModelArea;
                model.SetLeft(m_modelBefore.Left);
                model.SetTop(m_modelBefore.Top);
                model.Width = m_modelBefore.Right - m_modelBefore.Left;
                model.Height = m_modelBefore.Bottom - m_modelBefore.Top;
            }
        }
    } catch (const std::exception &e) {
        // Rethrown with the class and method name in front, keeping the original exception as the
        // cause.
        throw ApplicationException(Format("%s.Undo", ClassName()), e);
    }
}

} // namespace pelvaro
