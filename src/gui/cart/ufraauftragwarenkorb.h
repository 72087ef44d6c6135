#pragma once

// The cart: every product of the order as a tile, the editing panel below the
// strip, delete and delete-all, the price list, and the design plug-ins whose
// products come back as lines of the order. Two internal plug-in commands lead
// back into picture ordering (single images, a whole disc).

#include "gui/ufraauftragtask.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QDialog;
class QLineEdit;

namespace pelvaro {

class ITimer;
class IPluginRunner;
class TFraArtikelAuspraegungAuswahl;
class TFraArtikelBrowser;
class TFraAuftragWarenkorbController;
class TFraAuftragWarenkorbGlobalImageCache;
class TFraAuftragWarenkorbPositionEditingController;
class TFraAuftragWarenKorbPluginPanel;
class TImageListView;
class TPluginInfo;
struct TPluginPosition;

class TFraAuftragWarenkorb : public TFraAuftragTask
{
    Q_OBJECT
public:
    using TTaskEvent = std::function<void(TFraAuftragTask *sender)>;
    using TDataEvent = std::function<void(TFraAuftragTask *sender, const QString &data)>;

    explicit TFraAuftragWarenkorb(QWidget *owner = nullptr);
    ~TFraAuftragWarenkorb() override;
    QString ClassName() const override { return QStringLiteral("TFraAuftragWarenkorb"); }

    void AuftragChanged(void *sender) override;
    void ArtikelRepositoryChanged(void *sender) override;
    // The order goes (a new order): editing ends and the strip lets go of it.
    void AuftragReleasing(TAuftrag *order) override;
    void CreateSkinControls() override;
    void Initialize() override;
    void ShowTask() override;
    virtual void UpdateProduktLinie();
    virtual void UpdatePage();

    void LoadArtikelBrowser(bool selectDefault);
    // The strip reaches down to the first visible control below it: the layout
    // leaves room for the editing panel, which shows only while a line is edited.
    void FitStripToPanel();
    void UpdateLabels();
    void EditingSaved();
    void FilesDeleted();
    void btnNextClick();
    void btnPreviousClick();
    void btnPreislisteClick();
    void btnDeleteAllClick();
    // "plugin.run" with an installed plug-in; data: the command's second parameter.
    void RunPlugin(const TPluginInfo &plugin, const QString &data);
    // "plugin.run" with "INT_EINZELBILD" (kind 0) or "INT_KOMPLETTBILD" (kind 1).
    void InternalPlugin(int kind, const QString &data);
    // Asks before a whole-disc order is thrown away; a "No" ends the action silently.
    void DiscardCdOrder();

    void SetDriveLetter(QChar letter) { m_driveLetter = letter; }
    QChar DriveLetter() const { return m_driveLetter; }
    void SetImageCache(TFraAuftragWarenkorbGlobalImageCache *cache) { m_cache = cache; }
    // The folder in which the last plug-in's file browser ended.
    QString PluginBrowseDir() const { return m_browseDir; }
    // Where copies of the customer's files go; empty: the working directory's temporary folder.
    QString TempDirectory;
    // Numbers the copies of a plug-in's files; null: the settings root's counter.
    class TAuftragFilenameNummernkreis *FileCounter = nullptr;
    // Runs the price list (tests replace it); default: exec().
    std::function<void(QDialog &)> DialogRunner;

    TFraAuftragWarenkorbController *StripController() const { return m_strip.get(); }
    TFraAuftragWarenkorbPositionEditingController *EditingController() const { return m_editing.get(); }
    TFraAuftragWarenKorbPluginPanel &PluginPanel() const { return *m_pluginPanel; }

    TImageListView *sbPreview = nullptr;
    QLineEdit *edtPositionAktuellAnzahl = nullptr;
    TFraArtikelBrowser *FraPositionAktuellArtikelBrowser = nullptr;
    TFraArtikelAuspraegungAuswahl *FraPositionAktuellArtikelAuspraegung = nullptr;

    TTaskEvent OnNext;
    TTaskEvent OnPrevious;
    TDataEvent OnEinzelbild;
    TDataEvent OnKomplettbild;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    QString TempDir() const;

private:
    void PluginAfterRun();
    void ImportPluginFiles(const std::vector<class TAuftragPositionBild *> &lines);
    // The customer's message when a line a plug-in returned cannot stand in
    // one order with the order's lines or the other returned lines (product
    // line, surface); empty when they all fit.
    QString WhyPluginLinesDoNotFit(const std::vector<std::unique_ptr<TPluginPosition>> &lines) const;
    // The returned lines' files that lie in the plug-in's own temp folder.
    static QStringList PluginTempFiles(const TPluginInfo &plugin,
                                       const std::vector<std::unique_ptr<TPluginPosition>> &lines);
    static void RemoveFiles(const QStringList &files);
    void ShowMainWindow();

    std::unique_ptr<TFraAuftragWarenkorbPositionEditingController> m_editing;
    std::unique_ptr<TFraAuftragWarenkorbController> m_strip;
    std::unique_ptr<TFraAuftragWarenKorbPluginPanel> m_pluginPanel;
    std::unique_ptr<ITimer> tmPluginRunMainFormHide;
    TFraAuftragWarenkorbGlobalImageCache *m_cache = nullptr;
    QChar m_driveLetter;
    QString m_browseDir;
    QWidget *m_hiddenWindow = nullptr;
    bool m_connected = false;
    // The strip's bottom as the layout placed it (-1: not known yet).
    int m_stripLayoutBottom = -1;
};

} // namespace pelvaro
