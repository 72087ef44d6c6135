#include "ufrapluginkonfigurationautosavecontroller.h"

#include "business/workdir/uautosavepictures.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/engine/upluginkonfigurationwizarddata.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "plugin/common/projekt/upluginprojektsavecontroller.h"
#include "plugin/common/projekt/upluginprojektworkingimages.h"
#include "system/files/ufiletools.h"
#include "system/uplatform.h"
#include "system/uexception.h"
#include "system/ulogfile.h"
#include "system/utimerservice.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QWidget>

namespace pelvaro {

TFraPluginKonfigurationAutoSaveController::TFraPluginKonfigurationAutoSaveController(int intervalMinutes)
    : m_interval(intervalMinutes)
{
}

TFraPluginKonfigurationAutoSaveController::~TFraPluginKonfigurationAutoSaveController() = default;

void TFraPluginKonfigurationAutoSaveController::Execute(
    const TPluginProjektDefinition &definition, const std::vector<std::unique_ptr<TPluginProjektPageLayout>> &layouts,
    TPluginKonfigurationWizardData &wizardData, const TPluginKonfigurationWizardProjectData &projectData, bool forced)
{
    const QDateTime now = Services::Now();
    if (!forced) {
        if (m_interval <= 0)
            return;
        if (m_lastAutoSave.isValid() && m_lastAutoSave.secsTo(now) / 60 < m_interval)
            return;
    }
    const QDateTime previous = m_lastAutoSave;
    PELVARO_TRY
    {
        try {
            m_lastAutoSave = now;
            TPluginApplicationSettings &root = TPluginApplicationSettings::Instance();
            TPluginProjektSaveController saver;
            saver.SaveDir = projectData.GetTempDir();
            saver.WorkingRootDir = QFileInfo(QDir::cleanPath(root.GetTempDirectory())).path() + u'/';
            saver.CopyImages = false;
            std::unique_ptr<IPluginProgress> status = ProgressWindow ? ProgressWindow() : nullptr;
            if (status)
                status->ShowStatus(QStringLiteral("Autosave"), QString());
            std::unique_ptr<TPluginProjektDefinition> copy = definition.Create();
            copy->Assign(definition);
            const QString name = definition.Saved.IsSaved() ? definition.Saved.SavedName : QString();
            // What the last autosave's record vouched for follows into the new one.
            std::vector<AutosavePictures::TPicture> vouched;
            AutosavePictures::Read(saver.SaveDir + QStringLiteral("/autosave"), vouched);
            // The customer's pictures it was made from, by which the station
            // tells the customer after an abnormal end: the record goes into
            // the new folder before that takes the old one's place.
            QStringList originals, working;
            for (const auto &layout : layouts)
                for (const auto &area : layout->Areas)
                    if (const auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(area.get())) {
                        originals << image->FileNameOriginal;
                        working << image->FileName;
                    }
            const QStringList excluded{root.GetPluginDirectory(), saver.WorkingRootDir};
            saver.BeforeSwap = [&](const QString &staging) {
                AutosavePictures::Write(staging, originals, excluded, vouched);
                if (OnStep)
                    OnStep(asStaged);
            };
            saver.Execute(*copy, projectData.Category, layouts, QStringLiteral("autosave"), name, [&status](int percent) {
                if (status)
                    status->SetProgress(percent);
            });
            status.reset();
            // The working images it names stay until an autosave no longer names them.
            PluginWorkingImages::AutosaveNames(saver.SaveDir + QStringLiteral("/autosave"), working);
            if (OnStep)
                OnStep(asSwapped);

            // The new environment copy is written (atomically) before the
            // other copies go, so a crash in between leaves one to recover from.
            const QString autosave = root.GetAutosaveDirectory();
            TFileTools::ForceDirectories(autosave);
            QString written;
            if (wizardData.ChosenKategorie && wizardData.ChosenKategorie->IsCombination()) {
                written = wizardData.EnvironmentFilename.isEmpty()
                    ? QStringLiteral("autosave.env")
                    : QFileInfo(wizardData.EnvironmentFilename).fileName();
                wizardData.SaveProjectEnvironment(autosave, written, true);
            }
            const QFileInfoList files = QDir(autosave).entryInfoList(QDir::Files | QDir::Hidden);
            for (const QFileInfo &file : files) {
                if (file.suffix().compare(QLatin1String("env"), Qt::CaseInsensitive) == 0 && file.fileName() != written
                    && !TFileTools::DeleteFile(file.absoluteFilePath()))
                    throw Exception(Format("Could not delete %s", file.absoluteFilePath()));
            }
            if (OnStep)
                OnStep(asEnvironment);
        } catch (...) {
            // A forced save that failed is due again at once. A timed one
            // waits its interval from this try: a full disk does not bring
            // the whole save back at every tick.
            if (forced)
                m_lastAutoSave = previous;
            throw;
        }
    }
    PELVARO_RETHROW("%s.Execute", ClassName())
}

void TFraPluginKonfigurationAutoSaveController::Reset()
{
    PELVARO_TRY
    {
        m_lastAutoSave = Services::Now();
        // No autosave names a working image any more: what waited for one goes.
        PluginWorkingImages::AutosaveGone();
        TPluginApplicationSettings &root = TPluginApplicationSettings::Instance();
        const QString autosave = root.GetAutosaveDirectory();
        if (QFileInfo(autosave).isDir() && !TFileTools::DeleteDirectory(autosave))
            throw Exception(Format("Could not delete %s", autosave));
        const QString temp = root.GetTempDirectory();
        if (!QFileInfo(temp).isDir())
            return;
        // Folders named "autosave" anywhere below temp (links are not followed),
        // and the leftovers of an autosave cut off inside its save, which a
        // later recovery would otherwise offer or put back.
        const QString id = QStringLiteral("autosave");
        const QString old = TPluginProjektSaveController::OldName(id);
        const QString staging = TPluginProjektSaveController::StagingName(id);
        QStringList found;
        QDirIterator it(temp, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString dir = it.next();
            if (it.fileInfo().isSymLink())
                continue;
            const QString name = it.fileName();
            if (name.compare(id, Qt::CaseInsensitive) == 0 || name == old || name == staging)
                found << dir;
        }
        for (const QString &dir : found) {
            if (QFileInfo(dir).isDir() && !TFileTools::DeleteDirectory(dir))
                throw Exception(Format("Could not delete %s", dir));
        }
    }
    PELVARO_RETHROW("%s.Reset", ClassName())
}

bool TFraPluginKonfigurationAutoSaveController::IsDue() const
{
    // Before the first autosave the interval runs from the timer's start;
    // after a tick that failed, from that tick.
    QDateTime since = m_lastAutoSave.isValid() ? m_lastAutoSave : m_timerStarted;
    if (m_tickFailed.isValid() && (!since.isValid() || m_tickFailed > since))
        since = m_tickFailed;
    return m_interval > 0 && (!since.isValid() || since.secsTo(Services::Now()) / 60 >= m_interval);
}

void TFraPluginKonfigurationAutoSaveController::StartTimer(std::function<void()> tick, std::function<bool()> mayRun)
{
    m_timer = Services::CreateTimer();
    m_timerStarted = Services::Now();
    ITimer *timer = m_timer.get();
    m_timer->SetOnTimer([this, timer, tick = std::move(tick), mayRun = std::move(mayRun)] {
        if (!IsDue()) {
            if (timer->Interval() != TickMs)
                timer->Start(TickMs);
            return;
        }
        // A dialog open or a finger on the page: asked again in a moment.
        if (mayRun ? !mayRun() : !IsIdle()) {
            if (timer->Interval() != RetryMs)
                timer->Start(RetryMs);
            return;
        }
        if (timer->Interval() != TickMs)
            timer->Start(TickMs);
        try {
            tick();
        } catch (const std::exception &e) {
            // Tried again once the interval has passed, not at every tick.
            m_tickFailed = Services::Now();
            LogWarning(QStringLiteral("Autosave failed: ") + ExceptionChainText(e));
        }
    });
    m_timer->Start(TickMs);
}

void TFraPluginKonfigurationAutoSaveController::StopTimer() { m_timer.reset(); }

bool TFraPluginKonfigurationAutoSaveController::IsIdle(const QWidget *page)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return true;
    const QWidget *modal = QApplication::activeModalWidget();
    if (modal && !(page && modal == page->window()))
        return false;
    return !QApplication::activePopupWidget() && QGuiApplication::mouseButtons() == Qt::NoButton;
}

} // namespace pelvaro
