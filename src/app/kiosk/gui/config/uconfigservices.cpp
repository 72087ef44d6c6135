/*
 * Keeps one process-wide set of replaceable functions for importing articles, choosing files and
 * folders, changing the working directory and writing a catalogue. Defaults builds the station's
 * own versions, Current hands out the set in use, and Set and Reset exchange it. RunOffUiThread is
 * independent of that set: it runs a piece of work on a second thread while the calling thread
 * waits in an event loop.
 */
#include "uconfigservices.h"

#include "business/catalogue/uartikelimporter.h"
#include "business/catalogue/uartikelkatalog.h"
#include "business/catalogue/uartikelrepository.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/ukioskusersettings.h"
#include "business/settings/uworkingdirectory.h"
#include "gui/files/ufrmfileopendialog.h"
#include "gui/umessagedlg.h"
#include "system/uexception.h"

#include <pugixml.hpp>

namespace pelvaro {

namespace {

// "artikelstamm.zip" written from a catalogue that is not published yet.
class TArtikelKatalogWriter : public TSettings
{
public:
    // Holds only a reference, so the catalogue must outlive the writer; writeArtikelKatalog
    // ensures this by saving within the same call.
    explicit TArtikelKatalogWriter(const TArtikelKatalog &katalog) : m_katalog(katalog) { m_loadOnConstruction = false; }
    // Class name and directory are the repository's, so the file lands where the repository keeps
    // its own.
    QString ClassName() const override { return QStringLiteral("TArtikelRepository"); }
    QString FileName() const override { return QStringLiteral("artikelstamm.zip"); }
    QString GetDirectory() const override { return TArtikelRepository::Instance().GetDirectory(); }
    void SaveToXml(pugi::xml_document &doc) override
    {
        pugi::xml_node root = doc.document_element();
        // An empty document has no root element yet; an existing one is reused, because XML allows
        // only one.
        if (!root)
            root = doc.append_child("artikelstamm");
        m_katalog.SaveToXml(root);
    }

private:
    const TArtikelKatalog &m_katalog;
};

TConfigServices &current()
{
    // Built at the first call, not during program start.
    static TConfigServices services = TConfigServices::Defaults();
    return services;
}

} // namespace

TConfigServices TConfigServices::Defaults()
{
    TConfigServices s;
    s.importArtikel = [](const QString &fileName, TArtikelList &articles, std::vector<TArtikelGruppe> &groups) {
        TArtikelImporter::Import(fileName, articles, groups);
    };
    s.chooseFile = [](QWidget *parent, const QString &startDir,
                      const QStringList &extensions) -> std::optional<QString> {
        TFrmFileOpenDialog dlg(parent);
        dlg.Mode = TFrmFileOpenDialog::fmFile;
        dlg.Extensions = extensions;
        dlg.ApplyOptions();
        if (!startDir.isEmpty())
            dlg.SetInitialDir(startDir);
        // Cancelling gives nullopt, so a caller can tell it apart from any chosen name.
        if (dlg.Execute() != mrOk)
            return std::nullopt;
        return dlg.GetFileName();
    };
    s.chooseFolder = [](QWidget *parent, const QString &startDir) -> std::optional<QString> {
        TFrmFileOpenDialog dlg(parent);
        dlg.Mode = TFrmFileOpenDialog::fmFolder;
        dlg.Options = TFrmFileOpenDialog::foNewFolder;
        dlg.ApplyOptions();
        if (!startDir.isEmpty())
            dlg.SetInitialDir(startDir);
        if (dlg.Execute() != mrOk)
            return std::nullopt;
        return dlg.GetDirectory();
    };
    s.changeWorkingDirectory = [](std::uint8_t mode, const TWorkingDirectoryUserSettings &target,
                                  const std::function<void(int)> &progress) {
        TApplicationWorkingDirectoryChanger changer(TKioskApplicationSettings::Instance().GetUserSettings());
        // Capturing progress by reference is enough, as the changer lives only inside this call.
        // The callback may be empty and is tested each time.
        changer.OnProgress = [&progress](TApplicationWorkingDirectoryChanger &, int percent) {
            if (progress)
                progress(percent);
        };
        // Failure comes back as a code: ceNone on success, otherwise the changer's last error.
        return changer.Execute(mode, target) ? ceNone : changer.Error();
    };
    s.writeArtikelKatalog = [](const TArtikelKatalog &katalog) {
        TArtikelKatalogWriter writer(katalog);
        writer.Save();
    };
    return s;
}

TConfigServices &TConfigServices::Current()
{
    return current();
}

void TConfigServices::Set(TConfigServices services)
{
    // Gaps are filled from the defaults, not from the set in use: after Set with only chooseFile,
    // a second Set with only chooseFolder brings back the default chooseFile.
    TConfigServices d = Defaults();
    if (!services.importArtikel)
        services.importArtikel = d.importArtikel;
    if (!services.chooseFile)
        services.chooseFile = d.chooseFile;
    if (!services.chooseFolder)
        services.chooseFolder = d.chooseFolder;
    if (!services.changeWorkingDirectory)
        services.changeWorkingDirectory = d.changeWorkingDirectory;
    if (!services.writeArtikelKatalog)
        services.writeArtikelKatalog = d.writeArtikelKatalog;
    // Assigns into the same object, so a reference obtained from Current() stays valid and sees
    // the new functions.
    current() = std::move(services);
}

void TConfigServices::Reset()
{
    current() = Defaults();
}

} // namespace pelvaro

#include <QEventLoop>
#include <QThread>
#include <exception>

namespace pelvaro {

void RunOffUiThread(const std::function<void()> &work)
{
    std::exception_ptr failure;
    QEventLoop loop;
    // The lambda captures locals by reference; that holds because wait() below ends the thread
    // before this function returns.
    QThread *thread = QThread::create([&] {
        try {
            work();
        } catch (...) {
            // An exception leaving the thread's function would end the program, so it is stored
            // and raised again on the calling thread.
            failure = std::current_exception();
        }
    });
    // Queued, so that quit runs in the loop's own thread. If the work ends just before exec()
    // starts, the call is still waiting in the queue and ends the loop at once; a direct quit() at
    // that point would be lost.
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start();
    if (!thread->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The finished signal comes shortly before the thread has really ended, and deleting a running
    // QThread aborts the program. After wait() the failure can also be read without a race.
    thread->wait();
    delete thread;
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace pelvaro
