// The design step's canvas under the finger: a hold opens the page's menu, a tap takes
// the picture the browser chose, files dropped from the browser go into the area
// under them (TFraPluginKonfiguration, ufrapluginkonfiguration.h).

#include "ufrapluginkonfiguration.h"

#include "gui/skin/ufingertime.h"
#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinimagemap.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/uskinlayout.h"
#include "gui/skin/uskintabcontrol.h"
#include "gui/ubusylook.h"
#include "gui/uguivalidator.h"
#include "gui/umessagedlg.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/engine/upluginkonfigurationwizarddata.h"
#include "plugin/common/gui/layouteditor/ufralayouteditor.h"
#include "plugin/common/gui/layouteditor/ufralayouteditorcommandcontroller.h"
#include "plugin/common/gui/layouteditor/ufrapluginkonfigurationlayouteditorcontroller.h"
#include "plugin/common/gui/layouteditor/upluginimagearea.h"
#include "plugin/common/gui/ufrmpluginstatus.h"
#include "plugin/common/gui/konfiguration/upluginimagefileimporter.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationexplorercommandcontroller.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationexplorercontroller.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationlayoutauswahlcontroller.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationlayoutcommandcontroller.h"
#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutauswahllst.h"
#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutbackgroundauswahllst.h"
#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutborderauswahllst.h"
#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutusertemplateauswahllst.h"
#include "plugin/common/gui/konfiguration/ulayoutauswahlcanvaseditor.h"
#include "plugin/common/gui/backgrounds/ufrapluginkonfigurationbackgroundcontroller.h"
#include "plugin/common/gui/borders/ufrapluginkonfigurationbordercontroller.h"
#include "gui/explorer/uexplorerfilelist.h"
#include "gui/explorer/uexplorerfoldertree.h"
#include "plugin/common/gui/ufrapluginkonfigurationpagelst.h"
#include "plugin/common/gui/ufrapluginkonfigurationseitenanzahlauswahlcontroller.h"
#include "plugin/common/gui/ufrapluginkonfigurationstyleauswahlcontroller.h"
#include "plugin/common/gui/upluginkonfigurationwizardseitenanalyzer.h"
#include "plugin/common/gui/upluginkonfigurationwizardseitenprovider.h"
#include "plugin/common/gui/upluginproduktkombinationnavigator.h"
#include "plugin/common/model/upluginexplorerselectedfiles.h"
#include "plugin/common/model/upluginkatalogsettings.h"
#include "plugin/common/model/upluginpagekinds.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/projekt/ufrapluginkonfigurationautosavecontroller.h"
#include "plugin/common/projekt/upluginprojektchangemanager.h"
#include "plugin/common/vorlagen/upluginprojekttemplatedecorator.h"
#include "plugin/common/projekt/upluginprojektpagelayoutapplycontroller.h"
#include "business/settings/uusersettings.h"
#include "system/platform/uscreenresolution.h"
#include "system/ucursorsetter.h"
#include "system/uexception.h"
#include "system/utimerservice.h"
#include "system/uexceptionhandler.h"
#include "system/ulogfile.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QDropEvent>
#include <QImageReader>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QPainter>
#include <QScopeGuard>
#include <QTimer>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace pelvaro {

bool TFraPluginKonfiguration::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != PaintBox())
        return TFraPluginTask::eventFilter(watched, event);
    const auto files = [](const QMimeData *mime) {
        QStringList out;
        if (mime && mime->hasUrls())
            for (const QUrl &url : mime->urls())
                if (url.isLocalFile())
                    out << url.toLocalFile();
        return out;
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        m_canvasHold->Stop();
        m_canvasFinger.Cancel();
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            m_canvasPressPos = static_cast<QMouseEvent *>(event)->position().toPoint();
            if (EditorFileDragOver(m_canvasPressPos))
                m_canvasHold->Start(m_canvasFinger.Pressed(*static_cast<QMouseEvent *>(event)));
        }
        return TFraPluginTask::eventFilter(watched, event);
    case QEvent::MouseMove:
        if (m_canvasFinger.Pending()
            && (static_cast<QMouseEvent *>(event)->position().toPoint() - m_canvasPressPos).manhattanLength()
                   > TFraPluginKonfigurationPageLst::HoldTolerance) {
            m_canvasHold->Stop();
            m_canvasFinger.Cancel();
        }
        return TFraPluginTask::eventFilter(watched, event);
    case QEvent::MouseButtonRelease: {
        m_canvasHold->Stop();
        // A finger that rested for the hold's time by the display's stamps,
        // its press and lift handled one after the other by a busy station:
        // the menu opens at the lift, as the timer would have opened it.
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton
            && m_canvasFinger.Lifted(*static_cast<QMouseEvent *>(event)) && m_canvasPressPos.x() >= 0
            && !(m_editor && m_editor->PressTookHandle()) && EditorFileDragOver(m_canvasPressPos)) {
            const QPoint at = std::exchange(m_canvasPressPos, QPoint(-1, -1));
            const qint64 lifted = TFingerTime::Of(*static_cast<QMouseEvent *>(event)).value_or(TFingerTime::Now());
            QMetaObject::invokeMethod(this, [this, at, lifted] { OpenCanvasMenu(at, lifted); }, Qt::QueuedConnection);
            return TFraPluginTask::eventFilter(watched, event);
        }
        // A tap on an image area takes the picture a tap in the browser chose,
        // once the canvas has finished with the tap itself.
        const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
        const bool tap = static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && m_canvasPressPos.x() >= 0
                         && (at - m_canvasPressPos).manhattanLength() <= QApplication::startDragDistance();
        m_canvasPressPos = QPoint(-1, -1);
        if (tap && !m_browser->PickedFile().isEmpty() && EditorFileDragOver(at))
            QMetaObject::invokeMethod(
                this,
                [this, at] {
                    const QString picked = m_browser->PickedFile();
                    if (!picked.isEmpty() && EditorFileDragOver(at) && EditorFileDrop({picked}, at))
                        m_browser->TakePickedFile();
                },
                Qt::QueuedConnection);
        return TFraPluginTask::eventFilter(watched, event);
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (files(drag->mimeData()).isEmpty())
            return false;
        // The step takes the drag where it enters; only the page accepts the drop.
        if (event->type() == QEvent::DragEnter || EditorFileDragOver(drag->position().toPoint()))
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QStringList dropped = files(drop->mimeData());
        if (dropped.isEmpty())
            return false;
        if (EditorFileDrop(dropped, drop->position().toPoint()))
            drop->acceptProposedAction();
        else
            drop->ignore();
        return true;
    }
    default:
        return TFraPluginTask::eventFilter(watched, event);
    }
}

void TFraPluginKonfiguration::CanvasHeld()
{
    // The finger stayed on the page: its press ends where it began (nothing
    // moved) and the page's menu opens there, as a right click opens it.
    QWidget *box = PaintBox();
    // A finger held on a handle has taken it to size or turn the area: that
    // goes on when the finger moves, and ends as it was when it lifts.
    if (m_editor && m_editor->PressTookHandle())
        return;
    const QPoint at = m_canvasPressPos;
    m_canvasPressPos = QPoint(-1, -1);
    if (!box || at.x() < 0 || !EditorFileDragOver(at))
        return;
    const QPoint global = box->mapToGlobal(at);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(box, &release);
    OpenCanvasMenu(at, TFingerTime::Now());
}

void TFraPluginKonfiguration::OpenCanvasMenu(QPoint at, qint64 moment)
{
    QWidget *box = PaintBox();
    if (!box || !EditorFileDragOver(at))
        return;
    const QPoint global = box->mapToGlobal(at);
    // Stamped with the moment the hold became one: the paint box's bounce
    // filter measures it from the finger's press, not from when a busy
    // station handled that press (perhaps a moment ago).
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    press.setTimestamp(TFingerTime::StampFor(moment));
    QApplication::sendEvent(box, &press);
    QMouseEvent up(QEvent::MouseButtonRelease, at, global, Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    up.setTimestamp(TFingerTime::StampFor(moment));
    QApplication::sendEvent(box, &up);
}

} // namespace pelvaro
