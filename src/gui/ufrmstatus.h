#pragma once

// The status window: a borderless box with a title, a status line and an
// optional progress bar, shown modelessly while the user-interface thread works.
// Every setter repaints at once because the message loop does not run meanwhile.

#include <QWidget>

class QLabel;
class QProgressBar;

namespace pelvaro {

class TFrmStatus : public QWidget
{
    Q_OBJECT
public:
    explicit TFrmStatus(QWidget *parent = nullptr);

    void SetTitle(const QString &text);
    void SetStatusText(const QString &text);
    // 0 to 100; the bar appears on first use.
    void SetProgress(int position);

    QLabel *lblTitle = nullptr;
    QLabel *lblStatus = nullptr;
    QProgressBar *pbStatus = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void Centre();
};

} // namespace pelvaro
