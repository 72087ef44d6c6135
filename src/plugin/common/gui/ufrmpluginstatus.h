#pragma once

// The status window of long plug-in operations (rendering, autofill, layout
// changes): a framed window in the middle of the monitor with a title, a status
// line and a progress bar shown from the first progress value. It reports
// start, progress and end to the settings root, so the host can show them too.

#include "plugin/common/engine/upluginprogress.h"

#include <QWidget>

class QLabel;
class QProgressBar;

namespace pelvaro {

class TFrmPluginStatus : public QWidget, public IPluginProgress
{
    Q_OBJECT
public:
    explicit TFrmPluginStatus(QWidget *owner = nullptr);
    ~TFrmPluginStatus() override;

    void SetTitle(const QString &text);
    void SetStatus(const QString &text);
    void SetProgress(int percent) override;
    void ShowStatus(const QString &title, const QString &status) override;
    void ShowCentered();
    void ClearStatus();
    // The monitor of the active window, else the first one.
    void CenterOnMonitor();

    QLabel *lblTitle = nullptr;
    QLabel *lblStatus = nullptr;
    QProgressBar *pbStatus = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void Progress(int state, int value);
};

} // namespace pelvaro
