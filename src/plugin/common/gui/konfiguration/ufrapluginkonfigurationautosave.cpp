// The design step's saving: the autosave glue and the project saved at the
// customer's word (TFraPluginKonfiguration, ufrapluginkonfiguration.h).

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

// Brings the design step's state up to date and hands it on for saving, along two paths. Forced
// and timed autosaves both end in AutoSave, which refreshes the definition and passes it to the
// autosave controller with the pages, the wizard data and the project. A save at the customer's
// word goes through SaveProjekt to a service callback, either directly or after ConfirmSave has
// asked. AutoSave does not write back an open layout editor itself, so its callers here do that
// first.
void TFraPluginKonfiguration::AutoSave(bool force)
{
    // The Id is tested before UpdateDefinition runs, so a definition without one is neither
    // refreshed nor saved.
    if (!m_project || !WizardData || m_definition->Id.isEmpty())
        return;
    UpdateDefinition();
    m_autoSave->Execute(*m_definition, m_pages, *WizardData, *m_project, force);
}

// Returns false if the save was put off or there is no project. True means only that the request
// reached AutoSave, which can still return early without wizard data or a definition Id.
bool TFraPluginKonfiguration::AutoSaveNow()
{
    // During a rebuild m_pages may be incomplete, so the request is kept as a flag rather than
    // carried out. Several requests in one rebuild leave just the one flag set.
    if (m_rebuilding) {
        m_autoSaveWhenRebuilt = true;
        LogInfo(QStringLiteral("The pages are being rebuilt; the autosave follows once they are whole"));
        return false;
    }
    if (!m_project)
        return false;
    if (GetActiveLayoutEditor())
        m_editor->SaveToLayout();
    AutoSave(true);
    return true;
}

// Unlike AutoSaveNow, a call during a rebuild is dropped without setting m_autoSaveWhenRebuilt. A
// hidden step is skipped too, and the save is not forced.
void TFraPluginKonfiguration::TimedAutoSave()
{
    if (m_rebuilding || !m_project || !isVisible())
        return;
    if (GetActiveLayoutEditor())
        m_editor->SaveToLayout();
    AutoSave(false);
}

// Returning normally lets the caller go on, whether nothing had changed, the project was saved or
// the answer was No. Cancel leaves by exception instead.
void TFraPluginKonfiguration::ConfirmSave(const QString &question)
{
    if (!m_project || m_definition->Id.isEmpty() || !Services.SaveProjekt)
        return;
    // This has to come before the comparison below, or edits still held in the open editor would
    // not count as changes.
    if (GetActiveLayoutEditor())
        m_editor->SaveToLayout();
    // Either source of change is enough: with unchanged pages but modified wizard data the
    // question is still asked. Missing wizard data counts as unmodified.
    if (!m_changes->HasChanged(*m_definition, m_pages) && !(WizardData && WizardData->IsModified()))
        return;
    const int answer = MessageDlg(question, TMsgDlgType::Confirmation, mbYes | mbNo | mbCancel);
    // EAbort unwinds through the caller, so the steps it had planned after this call do not run.
    if (answer == mrCancel)
        throw EAbort(QStringLiteral("Saving aborted"));
    if (answer == mrYes)
        SaveProjekt(false);
}

void TFraPluginKonfiguration::SaveProjekt(bool explicitSave)
{
    UpdateDefinition();
    if (GetActiveLayoutEditor())
        m_editor->SaveToLayout();
    // The preview follows the editor's write-back and precedes the callback, so it is already done
    // when the project is saved. It is made even if no callback is set.
    SavePreviewImage();
    if (Services.SaveProjekt)
        Services.SaveProjekt(*this, explicitSave);
}

} // namespace pelvaro
