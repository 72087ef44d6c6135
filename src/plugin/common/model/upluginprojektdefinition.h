#pragma once

// The template of one design product: a template folder with "config.zip" (the
// password archive holding "config.xml") and its page layouts; the same class is
// the definition a saved project keeps in its save folder.
//
// Loading refuses what the station could not use safely: a preview factor below
// 1 (a full-screen factor of 0 means none), and a template name or category id
// that is not one plain folder name (they become folders that clean-ups empty).

#include "business/settings/usettings.h"
#include "business/settings/uxmlobjectlist.h"
#include "system/ucolor.h"
#include "plugin/common/model/upluginprojekttypes.h"
#include "system/platform/uscreenresolution.h"

#include <QDateTime>
#include <QPoint>
#include <QStringList>
#include <memory>
#include <vector>

namespace pelvaro {

class TPluginProjektPageLayout;

class TPluginProjektDefinitionPreviewRatio
{
public:
    TPluginProjektDefinitionPreviewRatio() = default;
    // A non-empty resolution text is parsed (raises on a bad one).
    TPluginProjektDefinitionPreviewRatio(const QString &resolution, int factor);
    void Assign(const TPluginProjektDefinitionPreviewRatio &other) { *this = other; }
    bool HasFullScreenFactor() const { return FullScreenFactor != 0; }
    void LoadFromXml(const pugi::xml_node &node);
    void SaveToXml(const pugi::xml_node &node) const;

    TScreenResolution Resolution; // 0x0: fits every screen
    int Factor = 0;
    int FullScreenFactor = 0; // 0: none
};

class TPluginProjektDefinitionDefaultLayout
{
public:
    void Assign(const TPluginProjektDefinitionDefaultLayout &other) { *this = other; }
    void Clear() { *this = TPluginProjektDefinitionDefaultLayout(); }
    void LoadFromXml(const pugi::xml_node &node);
    void SaveToXml(const pugi::xml_node &node) const;

    QString FirstPageId;
    bool FirstPageLocked = false;
    QString AnyPageId;
    bool AnyPageLocked = false;
};

class TPluginProjektDefinitionAutoSizeMode : public IXmlObject
{
public:
    std::unique_ptr<IXmlObject> NewObject() const override;
    QString ClassName() const override { return QStringLiteral("TPluginProjektDefinitionAutoSizeMode"); }
    // The expert mark is written as userinteraction="expert", so a saved project keeps it.
    void SaveToXml(const pugi::xml_node &node) const override;
    void LoadFromXml(const pugi::xml_node &node) override;
    void Initialize() override {}
    void Assign(const IXmlObject &other) override;
    bool Equals(const IXmlObject &other) const override;

    TAutoSizeMode Mode = TAutoSizeMode::asmFitToWindow;
    bool Expert = false;
};

class TPluginProjektDefinitionSideOffset
{
public:
    void Assign(const TPluginProjektDefinitionSideOffset &other) { *this = other; }
    void Clear() { *this = TPluginProjektDefinitionSideOffset(); }
    bool IsSet() const { return OddX != 0 || EvenX != 0; }
    // Worth writing: an offset, or the override mark alone.
    bool IsStored() const { return IsSet() || Override; }
    void LoadFromXml(const pugi::xml_node &node);
    void SaveToXml(const pugi::xml_node &node) const;

    int OddX = 0;
    int EvenX = 0;
    bool Override = false;
};

struct TPluginProjektDefinitionAutofillImageNumber
{
    int Value = 0;
    bool FilenameAsText = false;
};

class TPluginProjektDefinitionAutofillOptions
{
public:
    void Assign(const TPluginProjektDefinitionAutofillOptions &other) { *this = other; }
    void Clear() { *this = TPluginProjektDefinitionAutofillOptions(); }
    bool HasNumbers() const { return !Numbers.empty(); }
    // Worth writing: numbers, or the shuffling switch alone.
    bool IsStored() const { return HasNumbers() || LayoutShufflingDisabled; }
    void LoadFromXml(const pugi::xml_node &node);
    void SaveToXml(const pugi::xml_node &node) const;

    std::vector<TPluginProjektDefinitionAutofillImageNumber> Numbers;
    bool LayoutShufflingDisabled = false;
};

class TPluginProjektDefinitionSaved
{
public:
    void Assign(const TPluginProjektDefinitionSaved &other) { *this = other; }
    void Clear() { *this = TPluginProjektDefinitionSaved(); }
    bool IsSaved() const { return !SaveId.isEmpty(); }

    QDateTime SaveTime; // null: never
    QString SavedName;
    QString SaveId;
};

class TPluginProduktLayoutStyle : public IXmlObject
{
public:
    TPluginProduktLayoutStyle() = default;
    TPluginProduktLayoutStyle(QString id, QString title) : Id(std::move(id)), Title(std::move(title)) {}
    std::unique_ptr<IXmlObject> NewObject() const override;
    QString ClassName() const override { return QStringLiteral("TPluginProduktLayoutStyle"); }
    void SaveToXml(const pugi::xml_node &node) const override;
    void LoadFromXml(const pugi::xml_node &node) override;
    void Initialize() override {}
    void Assign(const IXmlObject &other) override;
    bool Equals(const IXmlObject &other) const override;

    QString Id;
    QString Title;
    bool UserTemplateStyle = false;
};

class TPluginProjektPageOverlayElement
{
public:
    void Assign(const TPluginProjektPageOverlayElement &other) { *this = other; }
    bool IsHorizontal() const { return Height < Width; }
    void LoadFromXml(const pugi::xml_node &node);
    void SaveToXml(const pugi::xml_node &node) const;

    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    int Thick = 0;
    TColor Color = 0;
    QString RenderIf; // empty: always drawn
};

class TPluginProjektDefinition : public TSettings
{
public:
    TPluginProjektDefinition();
    ~TPluginProjektDefinition() override;

    QString ClassName() const override { return QStringLiteral("TPluginProjektDefinition"); }
    // The archive of the Load or SaveToDirectory in progress; raises
    // "%s.GetFileName: Undefined operation" outside them.
    QString FileName() const override;
    QString GetDirectory() const override { return QString(); }
    void LoadFromXml(pugi::xml_document &doc) override;
    // Raises "%s.Save: Operation not supported": definitions are saved into a folder.
    void Save() override;
    void SaveToXml(pugi::xml_document &doc) override;
    // A fresh definition of the same class (products return their own).
    virtual std::unique_ptr<TPluginProjektDefinition> Create() const;
    virtual void Assign(const TPluginProjektDefinition &source);
    virtual void AssignDescription(const TPluginProjektDefinition &source);

    using TSettings::Load;
    // Reads "config.zip" of the folder and its page layouts; failures become
    // "%s.Load(%s,%s)".
    void Load(const QString &folder, bool flag);
    // Every ".xml" file of the folder and its sub-folders but the folder's own
    // "config.xml", in name order, as layouts of PageLayoutClass.
    void LoadPageLayouts(const QString &folder);
    // Sets the layout's page width to Width and appends it.
    void AddPageLayout(std::unique_ptr<TPluginProjektPageLayout> layout);
    // Exact id, case matters; nullptr when none.
    TPluginProjektPageLayout *FindPageLayout(const QString &id) const;
    // Writes "config.zip" into the folder (replacing it atomically; no plain
    // "config.xml" is ever left). Layouts are saved one by one, not here.
    // Without flush the archive is not flushed: for a staging folder that its
    // writer flushes as a whole before it is swapped in.
    void SaveToDirectory(const QString &folder, bool saveLayouts, bool flush = true);
    void Clear();

    int GetSidesPerPage() const { return Sided == TPluginProjektPageLayoutSideMode::smDouble ? 2 : 1; }
    int GetPreviewFactor(const TScreenResolution &screen, bool fullScreen) const;
    QPoint GetMargin(bool divide, int factor) const;
    static QString GetNewProjectName();
    TPluginProduktLayoutStyle *FindStyle(const QString &id) const;
    void AddStyle(std::unique_ptr<TPluginProduktLayoutStyle> style);
    TPluginProjektDefinitionAutoSizeMode *FindAutoSizeMode(bool expert) const;
    bool HasConditionalOverlayElements() const;

    // True when the text can name one folder inside another: not empty, not "."
    // or "..", no separator ("/" or "\") and no control character.
    static bool IsPlainFolderName(const QString &name);

    std::vector<TPluginProjektDefinitionPreviewRatio> PreviewRatios;
    TXmlObjectList AutoSizeModes;
    int Height = 0;
    int Width = 0;
    TPluginProjektDefinitionDefaultLayout DefaultLayout;
    QString Id;
    QString Description;
    QString Name;
    QString Directory;
    TXmlObjectList Styles;
    TPluginProjektPageLayoutSideMode Sided = TPluginProjektPageLayoutSideMode::smSingle;
    QString KonfigurationSkinFile;
    bool LocalRendering = false;
    TPluginProjektDefinitionSideOffset SideOffset;
    TPluginProjektDefinitionAutofillOptions AutofillOptions;
    TPluginProjektDefinitionSaved Saved;
    int MarginHorizontal = 0;
    int MarginVertical = 0;
    bool UpgradedOnLoad = false;
    QStringList Sheets;
    std::vector<TPluginProjektPageOverlayElement> OverlayElements;
    QString VollbildVorschauSkinFile;
    QString ProduktKategorie;
    int Dpi = 300;
    QString SheetUnit;
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> PageLayouts;
    // A layout of the class this definition creates (a product's definition sets its own).
    std::shared_ptr<const TPluginProjektPageLayout> PageLayoutClass;

    // Limits of a template the station takes.
    static constexpr int kMaxDpi = 4800;
    static constexpr int kMaxPageSide = 32768;
    static constexpr int kMaxListEntries = 10000;
    // All page layouts of a folder together.
    static constexpr qint64 kMaxLayoutBytes = 512LL * 1024 * 1024;

private:
    void ReadFactors(const pugi::xml_node &root);
    void CheckLoaded() const;
};

} // namespace pelvaro
