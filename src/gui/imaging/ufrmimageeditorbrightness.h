#pragma once

// The brightness tool: a slider whose position previews on the editor's
// displayed picture and, on OK, changes the picture itself.

#include <QDialog>
#include <QImage>
#include <functional>

class QPushButton;
class QSlider;

namespace pelvaro {

namespace ImageLibrary {
class TDecodedImage;
}

class TFrmImageEditorBrightness : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmImageEditorBrightness(QWidget *parent = nullptr);

    std::function<void()> OnApply;
    std::function<void()> OnChange;

    QSlider *TrackBar1 = nullptr;
    QPushButton *btnApply = nullptr;
    QPushButton *btnCancel = nullptr;
};

class TImageEditorBrightnessController
{
public:
    // Runs the dialog over the editor (modal; tests replace the modal loop
    // through DialogRunner). Returns true when the picture was changed: the
    // dialog was confirmed at a position other than 0.
    bool Execute(QWidget *editor, ImageLibrary::TDecodedImage &image, QImage &preview);

    std::function<void()> OnRepaint;
    std::function<void(bool)> OnFinish;

    using TDialogRunner = std::function<int(TFrmImageEditorBrightness &dialog)>;
    static TDialogRunner DialogRunner;
};

} // namespace pelvaro
