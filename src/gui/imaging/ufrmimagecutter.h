#pragma once

// The progress window of the automatic 2:3 crop of an order's pictures.

#include <QDialog>

class QLabel;
class QProgressBar;

namespace pelvaro {

class TAuftrag;

class TFrmImageCutter : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmImageCutter(QWidget *parent = nullptr);

    // Cuts the file of every picture line whose article allows resizing to 2:3
    // (system lines are left alone). A line whose file is still on the customer's
    // medium is an error; the first failing file ends the run. The caller shows
    // the window first and frees it afterwards.
    void Run(TAuftrag &order);

    QLabel *lblFileName = nullptr;
    QProgressBar *pbFileCopy = nullptr;
};

} // namespace pelvaro
