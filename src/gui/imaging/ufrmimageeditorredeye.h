#pragma once

// The red-eye tool's window "Level": how much redder than green and blue a
// pixel must be before it is corrected.

#include <QDialog>
#include <functional>

class QPushButton;
class QSlider;

namespace pelvaro {

class TFrmImageEditorRedEye : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmImageEditorRedEye(QWidget *parent = nullptr);

    std::function<void()> OnChange;

    QSlider *TrackBar1 = nullptr;
    QPushButton *btnApply = nullptr;
    QPushButton *btnCancel = nullptr;
};

} // namespace pelvaro
