/*
 * Declares two dispatchers between the skin's buttons and the layout editor. For the first, the
 * canvas side stores its operations through the registration interface, and ExecuteCommand later
 * picks one of them by the command's name. In the other direction UpdateCommandStates brings the
 * buttons in line with the selection, and has to be called again whenever the selection or the
 * expert mode changes. The second serves three check buttons and has public callbacks in place of
 * setters. Handlers stay stored until they are replaced or cleared, so ClearHandlers belongs
 * before the end of the canvas they call.
 */
#pragma once

// The skin commands of the layout editor: "layouteditor.*" for the area and
// image operations of the canvas, "advancedMode.*" for the check buttons of the
// expert mode. Names are matched without regard to case; the button states
// follow the selection and the expert mode (0 normal, 1 pressed, 2 disabled,
// 3 hidden).

#include "business/settings/upluginsusersettings.h"
#include "plugin/common/gui/ufraplugincommanddispatcher.h"

#include <QMap>

namespace pelvaro {

class TPluginLayoutArea;
struct TFraLayoutEditorAdvancedModeSettings;
class TFraLayoutEditorRasterSettings;

namespace LayoutEditorCommands {
// These strings identify the commands in both directions: ExecuteCommand compares a click with
// them, and CommandStates uses them as the keys of its map. A new area command needs a name here,
// a handler member, a setter, and an entry in the dispatch table, in ClearHandlers and in
// CommandStates.
inline const QString RotateImageLeft = QStringLiteral("layouteditor.rotateImageLeft");
inline const QString RotateImageRight = QStringLiteral("layouteditor.rotateImageRight");
inline const QString EditImage = QStringLiteral("layouteditor.editImage");
inline const QString RemoveBorder = QStringLiteral("layouteditor.removeBorder");
inline const QString BringAreaToFront = QStringLiteral("layouteditor.bringAreaToFront");
inline const QString SendAreaToBack = QStringLiteral("layouteditor.sendAreaToBack");
inline const QString NewImageArea = QStringLiteral("layouteditor.newImageArea");
inline const QString NewTextArea = QStringLiteral("layouteditor.newTextArea");
inline const QString DuplicateArea = QStringLiteral("layouteditor.duplicateArea");
inline const QString DeleteArea = QStringLiteral("layouteditor.deleteArea");
// The three advancedMode names are handled by
// TFraPluginKonfigurationAdvancedModeCommandController; the area controller neither dispatches
// them nor sets their state.
inline const QString RasterDisplay = QStringLiteral("advancedMode.rasterDisplay");
inline const QString RasterAlign = QStringLiteral("advancedMode.rasterAlign");
inline const QString ImageAreaSeparation = QStringLiteral("advancedMode.imageAreaSeparation");
} // namespace LayoutEditorCommands

// The canvas registers its operations here.
class ILayoutEditorCommandHandlerRegistration
{
public:
    using TNotify = TFraPluginCommandDispatcher::TNotify;
    virtual ~ILayoutEditorCommandHandlerRegistration() = default;
    // Each setter replaces the handler stored before; there is one handler per operation, not a
    // list of listeners.
    virtual void SetRotateImageLeft(TNotify handler) = 0;
    virtual void SetRotateImageRight(TNotify handler) = 0;
    virtual void SetEditImage(TNotify handler) = 0;
    virtual void SetBringAreaToFront(TNotify handler) = 0;
    virtual void SetSendAreaToBack(TNotify handler) = 0;
    virtual void SetNewImageArea(TNotify handler) = 0;
    virtual void SetNewTextArea(TNotify handler) = 0;
    virtual void SetDuplicateArea(TNotify handler) = 0;
    virtual void SetDeleteArea(TNotify handler) = 0;
    virtual void SetRemoveBorder(TNotify handler) = 0;
};

// Being both dispatcher and registration, it can be handed to the canvas side as the narrow
// interface, which shows the setters but not the button states.
class TFraLayoutEditorCommandController : public TFraPluginCommandDispatcher,
                                          public ILayoutEditorCommandHandlerRegistration
{
public:
    using TNotify = TFraPluginCommandDispatcher::TNotify;
    QString ClassName() const override { return QStringLiteral("TFraLayoutEditorCommandController"); }
    void ExecuteCommand(TSkinControlCommandRepository *sender, const QString &command,
                        const QStringList &parameters) override;

    // Handlers come by value and are moved into the member, so a caller can pass a temporary
    // lambda without a further copy.
    void SetRotateImageLeft(TNotify handler) override { m_rotateLeft = std::move(handler); }
    void SetRotateImageRight(TNotify handler) override { m_rotateRight = std::move(handler); }
    void SetEditImage(TNotify handler) override { m_editImage = std::move(handler); }
    void SetBringAreaToFront(TNotify handler) override { m_toFront = std::move(handler); }
    void SetSendAreaToBack(TNotify handler) override { m_toBack = std::move(handler); }
    void SetNewImageArea(TNotify handler) override { m_newImage = std::move(handler); }
    void SetNewTextArea(TNotify handler) override { m_newText = std::move(handler); }
    void SetDuplicateArea(TNotify handler) override { m_duplicate = std::move(handler); }
    void SetDeleteArea(TNotify handler) override { m_delete = std::move(handler); }
    void SetRemoveBorder(TNotify handler) override { m_removeBorder = std::move(handler); }

    // The old canvas goes away: forget its operations.
    void ClearHandlers();
    // The button states for the selection and the expert mode.
    static QMap<QString, int> CommandStates(const TPluginLayoutArea *selectedArea,
                                            const TPluginsUserSettingsAdvancedMode &advancedMode);
    // Applies the result of CommandStates to the buttons. Nothing in this class calls it by
    // itself, not even a command that changes the selection.
    void UpdateCommandStates(const TPluginLayoutArea *selectedArea, const TPluginsUserSettingsAdvancedMode &advancedMode);

private:
    // Handlers often hold a pointer to the canvas, which this class does not own.
    TNotify m_rotateLeft, m_rotateRight, m_editImage, m_toFront, m_toBack, m_newImage, m_newText, m_duplicate,
        m_delete, m_removeBorder;
};

class TFraPluginKonfigurationAdvancedModeCommandController : public TFraPluginCommandDispatcher
{
public:
    QString ClassName() const override { return QStringLiteral("TFraPluginKonfigurationAdvancedModeCommandController"); }
    void ExecuteCommand(TSkinControlCommandRepository *sender, const QString &command,
                        const QStringList &parameters) override;

    // Takes the three marks from the stored user settings, for use without a canvas.
    void UpdateFromUserSettings(const TPluginsUserSettingsAdvancedMode &settings);
    // Takes the same marks from the settings the canvas works with.
    void UpdateFromEditor(const TFraLayoutEditorAdvancedModeSettings &advanced, const TFraLayoutEditorRasterSettings &raster);

    // Called from ExecuteCommand on a click; the mark of the button changes only through one of
    // the two update methods.
    TNotify OnRasterDisplay;
    TNotify OnRasterAlign;
    TNotify OnImageAreaSeparation;

private:
    // Common end of both update methods: true becomes checked, false normal.
    void update(bool display, bool align, bool separation);
};

} // namespace pelvaro
