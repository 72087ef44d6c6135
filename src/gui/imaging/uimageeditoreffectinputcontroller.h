#pragma once

// The editor's area tools (text, red eye): a tool acts on the crop frame while
// its small dialog stays open. The editor creates the tool through its class,
// feeds it the frame in image pixels, lets it draw its preview over the
// displayed picture and ends it when the picture changes under it.

#include "business/imaging/uimagecutter.h"

#include <QDialog>
#include <functional>
#include <memory>

class QImage;
class QRect;
class QWidget;

namespace pelvaro {

namespace ImageLibrary {
class TDecodedImage;
}

class TImageEditorEffectInputController
{
public:
    // The tool's class: makes a new tool (the editor arms a class, not a tool).
    using TClass = std::unique_ptr<TImageEditorEffectInputController> (*)();

    virtual ~TImageEditorEffectInputController() = default;

    // Opens the tool's dialog over the editor; the tool works on the image.
    virtual void Start(QWidget *editor, ImageLibrary::TDecodedImage &image) = 0;
    // The frame changed (image pixels, as drawn: it may be inverted while the
    // mouse is held); moving is true while it is moved rather than resized.
    virtual void SetArea(const TImageRect &area, bool moving) = 0;
    // Draws the preview into the editor's back buffer inside rect.
    virtual void DrawPreview(const QRect &rect, QImage &bitmap) = 0;
    // The mouse button was released after a change of the frame.
    virtual void AreaReleased() = 0;
    // The editor ends the tool: closes the dialog without the finish callback.
    virtual void Cancel() = 0;

    std::function<void()> OnRepaint;
    // The dialog closed: its result (QDialog::Accepted when the image changed).
    std::function<void(int result)> OnFinish;

protected:
    // Raises the internal error "Area not initialized" for an all-zero area.
    static void CheckArea(const TImageRect &area);
    // The area put in order (left <= right, top <= bottom).
    static TImageRect Normalized(const TImageRect &area);
    void Repaint() const;
    // Shows the dialog over the editor's client origin without waiting; its
    // end calls Apply.
    void ShowDialog(QDialog *dialog, QWidget *editor);
    // Closes the dialog for the editor: Apply then skips the finish callback.
    void CloseByEditor(QDialog *dialog);
    // The dialog's end: applies on OK, then tells the editor unless it closed it.
    void DialogFinished(int result);
    virtual void Apply() = 0;

    bool m_closedByEditor = false;
};

} // namespace pelvaro
