#pragma once

// The modal window "Bearbeitung": the customer crops (free, 1:1, portrait or
// landscape in the image's own ratio or 2:3), turns, zooms, applies colour
// and painting effects, writes text and removes red eyes in the picture of
// one order line. It never writes a
// file: callers read the picture and whether effects were applied after OK.

#include "ufrmimageviewer.h"
#include "uimageeditoreffectinputcontroller.h"

#include "business/catalogue/uartikel.h"
#include "business/imaging/uimageeditmode.h"
#include "business/imaging/uimageeditorratiocontroller.h"

#include <memory>
#include <vector>

class QAction;
class QMenu;

namespace pelvaro {

class TFrmImageEditor : public TFrmImageViewer
{
    Q_OBJECT
public:
    explicit TFrmImageEditor(QWidget *parent = nullptr);
    ~TFrmImageEditor() override;

    int ExecuteForArtikel(const QString &fileName, const TArtikel &article);
    // The opening steps without the modal loop (the loop is exec()).
    void Open(const QString &fileName, const TArtikel &article);

    bool EffectsApplied() const { return m_effectsApplied; }
    const TImageRect &CropFrame() const { return m_frame; }
    const TImageEditorAspectRatioController &AspectRatio() const { return m_aspect; }
    // The pointer service the mouse modes use; the real one moves the cursor.
    void SetPointerService(IPointerService *pointer) { m_pointer = pointer; }
    // The area tool whose dialog is open, or none.
    TImageEditorEffectInputController *ActiveTool() const { return m_activeTool.get(); }
    bool IsToolArmed() const { return m_toolArmed; }

    QToolButton *btnCancel = nullptr;
    QToolButton *btnReset = nullptr;
    QToolButton *btnHilfe = nullptr;
    QToolButton *btnZoomIn = nullptr;
    QToolButton *btnZoomOut = nullptr;
    QToolButton *btnRotate = nullptr;
    QToolButton *btnTools = nullptr;
    QToolButton *btnCut = nullptr;
    QToolButton *btnAspectRatioFree = nullptr;
    QToolButton *btn2vs3 = nullptr;
    QMenu *mnuTools = nullptr;
    QMenu *mnuAspectRatio = nullptr;
    QAction *mnuAspectRatioEigenerAusschnitt = nullptr;
    QAction *mnuAspectRatioQuadratisch = nullptr;
    QAction *mnuAspectRatioPortrait = nullptr;
    QAction *mnuAspectRatioLandscape = nullptr;
    QAction *mnuToolsText = nullptr;
    QAction *Redeye1 = nullptr;
    QAction *actHelp = nullptr;

protected:
    void DrawOverlay(QImage &backBuffer) override;
    void ImageChanged(bool changed) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void UpdateAspect(QObject *chooser, bool recompute);
    void ClearFrame() { m_frame = TImageRect(); }
    bool HasFrame() const { return m_frame.Width() != 0 && m_frame.Height() != 0; }
    // The frame in image pixels (x, y, right, bottom).
    TImageRect FrameInImage() const;
    void CheckEffectsAllowed();
    void RunEffect(const QString &statusText, const std::function<void(ImageLibrary::TDecodedImage &)> &effect);

    void btnSaveClick();
    void btnCancelClick();
    void btnResetClick();
    void btnZoomInClick();
    void btnZoomOutClick();
    void btnRotateClick();
    void btnCutClick();
    void ZoomTo(int newZoom);
    void mnuToolsColorSwirlClick();
    void mnuToolsColorBrightnessClick();

    // The area tools' life: armed from the menu, started by the next release
    // of the left button over a frame, ended by their dialog or the editor.
    void ArmTool(TImageEditorEffectInputController::TClass toolClass);
    void StartTool(Qt::MouseButton button);
    void EndTool(int result, bool free);
    void FinishTool(bool free);
    void UpdateToolArea();

    // The frame's handle under a point, with a finger's reach.
    std::uint8_t HandleAt(int x, int y) const;
    void MouseDown(QMouseEvent *event);
    void MouseMove(QMouseEvent *event);
    void MouseUp(QMouseEvent *event);

    TImageEditorAspectRatioController m_aspect;
    TArtikel m_article;
    std::unique_ptr<TImageEditMode> m_mouseMode;
    bool m_effectsApplied = false;
    TImageRect m_frame;
    QPoint m_grabOffset; // from the finger to the side it holds while resizing
    IPointerService *m_pointer = nullptr;
    std::unique_ptr<TImageEditorEffectInputController> m_activeTool;
    TImageEditorEffectInputController::TClass m_armedToolClass = nullptr;
    // Tools whose dialog ended them: kept until the window goes, since they
    // end from inside their own dialog's signal.
    std::vector<std::unique_ptr<TImageEditorEffectInputController>> m_finishedTools;
    bool m_toolArmed = false;
    TImageEditorAspectRatioController m_savedAspect;
    std::unique_ptr<IPointerService> m_realPointer;
};

} // namespace pelvaro
