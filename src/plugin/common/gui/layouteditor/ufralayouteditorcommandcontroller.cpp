/*
 * Turns the names of clicked skin commands into calls of registered handlers, and turns the
 * selection and the expert mode into button states. ExecuteCommand offers the command to each pair
 * of name and handler through DispatchCommand, inside wrapped(), which adds the class name to an
 * error. CommandStates works out the states without touching a button, and UpdateCommandStates
 * applies them. The second controller does the same for the expert mode's check buttons, whose
 * marks come from the user settings or from the canvas.
 */
#include "ufralayouteditorcommandcontroller.h"

#include "plugin/common/gui/layouteditor/ufralayouteditorsettings.h"
#include "plugin/common/gui/layouteditor/upluginimagearea.h"
#include "plugin/common/gui/layouteditor/uplugintextarea.h"
#include "gui/skin/uskincommand.h"
#include "system/uexception.h"

namespace pelvaro {

namespace {

// Runs f and throws a std::exception on as an Exception whose text starts with the class name and
// ".CommandClick: ", so the message tells which controller failed. Anything not derived from
// std::exception passes through unchanged.
template <typename F>
void wrapped(const QString &className, F &&f)
{
    try {
        f();
    } catch (const std::exception &e) {
        throw Exception(QStringLiteral("%1.CommandClick: %2").arg(className, ExceptionMessage(e)));
    }
}

} // namespace

void TFraLayoutEditorCommandController::ExecuteCommand(TSkinControlCommandRepository *, const QString &command,
                                                       const QStringList &)
{
    using namespace LayoutEditorCommands;
    wrapped(ClassName(), [&] {
        const std::pair<const QString *, TNotify *> order[] = {
            {&RotateImageLeft, &m_rotateLeft}, {&RotateImageRight, &m_rotateRight}, {&BringAreaToFront, &m_toFront},
            {&SendAreaToBack, &m_toBack},      {&NewImageArea, &m_newImage},        {&NewTextArea, &m_newText},
            {&DuplicateArea, &m_duplicate},    {&DeleteArea, &m_delete},            {&EditImage, &m_editImage},
            {&RemoveBorder, &m_removeBorder},
        };
        // The table holds addresses, so each handler is used as it stands at the click. The loop
        // does not stop at a match; the names all differ, so at most one fits.
        for (const auto &[name, handler] : order)
            DispatchCommand(command, *name, *handler);
    });
}

void TFraLayoutEditorCommandController::ClearHandlers()
{
    // Every handler member has to be in this list: one left out would keep calling into the canvas
    // that is gone.
    for (TNotify *h : {&m_rotateLeft, &m_rotateRight, &m_editImage, &m_toFront, &m_toBack, &m_newImage, &m_newText,
                       &m_duplicate, &m_delete, &m_removeBorder})
        *h = nullptr;
}

QMap<QString, int> TFraLayoutEditorCommandController::CommandStates(const TPluginLayoutArea *selectedArea,
                                                                    const TPluginsUserSettingsAdvancedMode &advancedMode)
{
    using namespace LayoutEditorCommands;
    // A null selection makes both casts null, so every flag that depends on the area is false.
    const auto *image = dynamic_cast<const TPluginImageArea *>(selectedArea);
    const bool e = image && image->CanEditContent();
    const bool i = e && image->HasImage();
    const bool t = dynamic_cast<const TPluginTextArea *>(selectedArea) != nullptr;
    const bool border = e && image->Border.HasBorder();
    const bool a = advancedMode.Active;
    // Hidden wins over disabled: enabled counts only for a visible button.
    auto state = [](bool visible, bool enabled) { return !visible ? csHidden : enabled ? csNormal : csDisabled; };
    // An editable image area without a picture, expert mode off: rotate and edit are disabled, the
    // area commands hidden. With expert mode on and nothing selected, the two "new" commands are
    // normal while front, back, duplicate and delete are disabled.
    return {
        {RotateImageLeft, state(true, i)},   {RotateImageRight, state(true, i)},
        {EditImage, state(true, i)},         {RemoveBorder, state(true, border)},
        {BringAreaToFront, state(a, e || t)}, {SendAreaToBack, state(a, e || t)},
        {NewImageArea, state(a, true)},      {NewTextArea, state(a, true)},
        {DuplicateArea, state(a, e || t)},   {DeleteArea, state(a, e || t)},
    };
}

void TFraLayoutEditorCommandController::UpdateCommandStates(const TPluginLayoutArea *selectedArea,
                                                            const TPluginsUserSettingsAdvancedMode &advancedMode)
{
    const QMap<QString, int> states = CommandStates(selectedArea, advancedMode);
    for (auto it = states.begin(); it != states.end(); ++it) {
        if (it.value() == csHidden) {
            SetCommandState(it.key(), csHidden);
            continue;
        }
        // A disabled button is set to normal first and to disabled second; the later call decides,
        // so the order matters.
        SetCommandState(it.key(), csNormal);
        if (it.value() == csDisabled)
            SetCommandState(it.key(), csDisabled);
    }
}

void TFraPluginKonfigurationAdvancedModeCommandController::ExecuteCommand(TSkinControlCommandRepository *,
                                                                          const QString &command, const QStringList &)
{
    using namespace LayoutEditorCommands;
    wrapped(ClassName(), [&] {
        DispatchCommand(command, RasterDisplay, OnRasterDisplay);
        DispatchCommand(command, RasterAlign, OnRasterAlign);
        DispatchCommand(command, ImageAreaSeparation, OnImageAreaSeparation);
    });
}

void TFraPluginKonfigurationAdvancedModeCommandController::update(bool display, bool align, bool separation)
{
    using namespace LayoutEditorCommands;
    const std::pair<const QString *, bool> states[] = {{&RasterDisplay, display}, {&RasterAlign, align},
                                                       {&ImageAreaSeparation, separation}};
    // A command that is not visible is skipped, so normal or checked does not overwrite its state.
    for (const auto &[name, on] : states)
        if (IsCommandVisible(*name))
            SetCommandState(*name, on ? csChecked : csNormal);
}

void TFraPluginKonfigurationAdvancedModeCommandController::UpdateFromUserSettings(const TPluginsUserSettingsAdvancedMode &s)
{
    update(s.GridVisible, s.GridActive, s.ImageAreaSeparation);
}

void TFraPluginKonfigurationAdvancedModeCommandController::UpdateFromEditor(const TFraLayoutEditorAdvancedModeSettings &advanced,
                                                                            const TFraLayoutEditorRasterSettings &raster)
{
    update(raster.DisplayRaster, raster.AlignToRaster, advanced.ImageAreaSeparation);
}

} // namespace pelvaro
