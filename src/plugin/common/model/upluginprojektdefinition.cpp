/*
 * Reads, copies and writes a template's definition: page size, preview factors, styles, options
 * and page layouts. Load puts the archive path into a file-level variable that FileName returns to
 * the settings base class, then reads the folder's layout files against the page size just loaded.
 * SaveToDirectory goes the other way through SaveToXml and PluginConfigArchive, without the
 * layouts. Assign copies everything including the layouts, and Clear is an Assign from a new
 * object. The two path variables are shared by all definitions, so loads and saves must not
 * overlap.
 */
#include "upluginprojektdefinition.h"

#include "plugin/common/model/upluginconfigarchive.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginvaluetext.h"
#include "system/files/uziparchive.h"
#include "system/uexception.h"
#include "system/uplatform.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <algorithm>
#include <iterator>
#include <pugixml.hpp>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelvaro {

namespace V = PluginValueText;

namespace {

// The archive of the one Load or SaveToDirectory running (user-interface thread only).
QString g_loadPath;
// Filled and emptied by PluginConfigArchive::Save, which gets it by reference; Load looks after
// g_loadPath itself.
QString g_savePath;

// An element's children that count as entries: everything but comments.
void ForEachEntry(const pugi::xml_node &node, const char *what,
                  const std::function<void(const pugi::xml_node &)> &f)
{
    V::ForEachEntry(node, what, TPluginProjektDefinition::kMaxListEntries, V::TEntryKind::AllButComments, f);
}

} // namespace

// --- small classes -----------------------------------------------------------

TPluginProjektDefinitionPreviewRatio::TPluginProjektDefinitionPreviewRatio(const QString &resolution, int factor)
    : Factor(factor)
{
    // An empty text is not parsed and leaves the resolution at its default.
    if (!resolution.isEmpty())
        Resolution.SetAsString(resolution);
}

void TPluginProjektDefinitionPreviewRatio::LoadFromXml(const pugi::xml_node &node)
{
    const QString resolution = V::Attribute(node, "resolution");
    // Reset first, so that a node without the attribute does not keep the resolution of an earlier
    // read.
    Resolution = TScreenResolution();
    if (!resolution.isEmpty())
        Resolution.SetAsString(resolution);
    if (V::HasAttribute(node, "fullscreen")) {
        FullScreenFactor = V::ReadInt(V::Attribute(node, "fullscreen"));
        // The screens divide by it; 0 means none.
        if (FullScreenFactor < 0)
            throw Exception(Format("Full-screen factor %d is below 1", FullScreenFactor));
    }
    // The factor is the element's own text: resolution="1024x768" with the text 4 gives factor 4
    // for that resolution.
    Factor = V::ReadInt(V::Text(node));
    if (Factor < 1)
        throw Exception(Format("Preview factor %d is below 1", Factor));
}

void TPluginProjektDefinitionPreviewRatio::SaveToXml(const pugi::xml_node &node) const
{
    // Left out when both sides are 0, the state of a ratio that names no resolution; 1280 by 800
    // is written as "1280x800".
    if (Resolution.Width() != 0 || Resolution.Height() != 0)
        V::SetAttribute(node, "resolution", QStringLiteral("%1x%2").arg(Resolution.Width()).arg(Resolution.Height()));
    if (FullScreenFactor != 0)
        V::SetAttribute(node, "fullscreen", V::WriteInt(FullScreenFactor));
    // A pugixml node is only a handle. The copy refers to the same element, so setting its text
    // changes the document in spite of the const parameter.
    pugi::xml_node n = node;
    n.text().set(V::WriteInt(Factor).toUtf8().constData());
}

void TPluginProjektDefinitionDefaultLayout::LoadFromXml(const pugi::xml_node &node)
{
    // Needed because the code below sets fields only for what it finds: a missing child or an
    // empty locked text leaves them as they are.
    Clear();
    if (pugi::xml_node first = node.child("firstPage")) {
        FirstPageId = V::Attribute(first, "id");
        if (!V::Attribute(first, "locked").isEmpty())
            FirstPageLocked = V::ReadBool(V::Attribute(first, "locked"));
    }
    if (pugi::xml_node any = node.child("anyPage")) {
        AnyPageId = V::Attribute(any, "id");
        if (!V::Attribute(any, "locked").isEmpty())
            AnyPageLocked = V::ReadBool(V::Attribute(any, "locked"));
    }
}

void TPluginProjektDefinitionDefaultLayout::SaveToXml(const pugi::xml_node &node) const
{
    pugi::xml_node n = node;
    // A page without a layout id gets no element at all, so its locked flag is not stored either.
    // The flag is written only when true; its absence reads back as the cleared state.
    auto write = [&n](const char *name, const QString &id, bool locked) {
        if (id.isEmpty())
            return;
        pugi::xml_node c = n.append_child(name);
        V::SetAttribute(c, "id", id);
        if (locked)
            V::SetAttribute(c, "locked", V::WriteBool(true));
    };
    write("firstPage", FirstPageId, FirstPageLocked);
    write("anyPage", AnyPageId, AnyPageLocked);
}

std::unique_ptr<IXmlObject> TPluginProjektDefinitionAutoSizeMode::NewObject() const
{
    // Gives an object with default values, not a copy of this one; Assign carries the values over.
    return std::make_unique<TPluginProjektDefinitionAutoSizeMode>();
}

void TPluginProjektDefinitionAutoSizeMode::SaveToXml(const pugi::xml_node &node) const
{
    // The mode is stored by name, so its number in the enum does not matter to the files. A new
    // mode raises here until it has a name in this method and in LoadFromXml.
    PELVARO_TRY
    {
        QString text;
        switch (Mode) {
        case TAutoSizeMode::asmFitToWindow: text = QStringLiteral("asmFitToWindow"); break;
        case TAutoSizeMode::asmFillWindow: text = QStringLiteral("asmFillWindow"); break;
        default: throw Exception(Format("Unsupported enum %d for saving", static_cast<int>(Mode)));
        }
        pugi::xml_node n = node;
        n.text().set(text.toUtf8().constData());
        if (Expert)
            V::SetAttribute(node, "userinteraction", QStringLiteral("expert"));
    }
    PELVARO_RETHROW("%s.Save", ClassName())
}

// Mode names are compared without regard to case, and any other text, also an empty one, raises.
// Expert is only ever switched on here, so the method counts on a new object, such as the
// definition creates for each entry.
void TPluginProjektDefinitionAutoSizeMode::LoadFromXml(const pugi::xml_node &node)
{
    PELVARO_TRY
    {
        const QString text = V::Text(node);
        if (text.compare(QLatin1String("asmFitToWindow"), Qt::CaseInsensitive) == 0)
            Mode = TAutoSizeMode::asmFitToWindow;
        else if (text.compare(QLatin1String("asmFillWindow"), Qt::CaseInsensitive) == 0)
            Mode = TAutoSizeMode::asmFillWindow;
        else
            throw Exception(Format("Unsupported value %s for autosizemode", text));
        if (V::HasAttribute(node, "userinteraction")
            && V::Attribute(node, "userinteraction").compare(QLatin1String("expert"), Qt::CaseInsensitive) == 0)
            Expert = true;
    }
    PELVARO_RETHROW("%s.Load", ClassName())
}

void TPluginProjektDefinitionAutoSizeMode::Assign(const IXmlObject &other)
{
    // Casting to a reference throws std::bad_cast when the other object is of a different class.
    // Equals casts a pointer instead and simply answers false.
    const auto &o = dynamic_cast<const TPluginProjektDefinitionAutoSizeMode &>(other);
    Mode = o.Mode;
    Expert = o.Expert;
}

bool TPluginProjektDefinitionAutoSizeMode::Equals(const IXmlObject &other) const
{
    const auto *o = dynamic_cast<const TPluginProjektDefinitionAutoSizeMode *>(&other);
    return o && o->Mode == Mode && o->Expert == Expert;
}

void TPluginProjektDefinitionSideOffset::LoadFromXml(const pugi::xml_node &node)
{
    // For a missing attribute pugixml returns an empty string, not null, so the first character
    // can be read without a test.
    const char *override = node.attribute("override").value();
    if (*override)
        Override = V::ReadBool(override);
    // The positions count: found[0] belongs to "oddX" and found[1] to "evenX". A further name has
    // to go at the end or the indexes below shift.
    static constexpr std::string_view names[] = {"oddX", "evenX"};
    pugi::xml_node found[std::size(names)];
    V::FindChildren(node, names, std::size(names), found);
    if (const char *odd = V::OptionalRaw(found[0]))
        OddX = V::ReadInt(odd);
    if (const char *even = V::OptionalRaw(found[1]))
        EvenX = V::ReadInt(even);
}

void TPluginProjektDefinitionSideOffset::SaveToXml(const pugi::xml_node &node) const
{
    // Only values that differ from false and 0 are written, so a missing attribute or child stands
    // for these.
    if (Override)
        V::SetAttribute(node, "override", V::WriteBool(true));
    if (OddX != 0)
        V::AddText(node, "oddX", V::WriteInt(OddX));
    if (EvenX != 0)
        V::AddText(node, "evenX", V::WriteInt(EvenX));
}

void TPluginProjektDefinitionAutofillOptions::LoadFromXml(const pugi::xml_node &node)
{
    // Numbers are appended below; without this a second read would add to the first.
    Clear();
    if (pugi::xml_node numbers = node.child("numbers")) {
        ForEachEntry(numbers, "numbers", [this](const pugi::xml_node &n) {
            TPluginProjektDefinitionAutofillImageNumber number;
            number.Value = V::ReadInt(V::Attribute(n, "value"));
            const QString asText = V::Attribute(n, "filenameAsText");
            // An empty text counts as false and never reaches ReadBool. The value attribute has no
            // such fallback.
            number.FilenameAsText = !asText.isEmpty() && V::ReadBool(asText);
            Numbers.push_back(number);
        });
    }
    V::OptionalBool(node, "layoutShufflingDisabled", LayoutShufflingDisabled);
}

void TPluginProjektDefinitionAutofillOptions::SaveToXml(const pugi::xml_node &node) const
{
    if (HasNumbers()) {
        // The empty text only serves to create the container element, whose node AddText returns
        // for the entries.
        pugi::xml_node numbers = V::AddText(node, "numbers", QString());
        for (const auto &number : Numbers) {
            pugi::xml_node n = numbers.append_child("number");
            V::SetAttribute(n, "value", V::WriteInt(number.Value));
            V::SetAttribute(n, "filenameAsText", V::WriteBool(number.FilenameAsText));
        }
    }
    // Written in both states, unlike the side offsets, which leave out their defaults.
    V::AddText(node, "layoutShufflingDisabled", V::WriteBool(LayoutShufflingDisabled));
}

std::unique_ptr<IXmlObject> TPluginProduktLayoutStyle::NewObject() const
{
    return std::make_unique<TPluginProduktLayoutStyle>();
}

void TPluginProduktLayoutStyle::SaveToXml(const pugi::xml_node &node) const
{
    V::SetAttribute(node, "id", Id);
    V::SetAttribute(node, "title", Title);
}

void TPluginProduktLayoutStyle::LoadFromXml(const pugi::xml_node &node)
{
    Id = V::Attribute(node, "id");
    Title = V::Attribute(node, "title");
    // The flag has no attribute in the file: SaveToXml does not write it, and a style that is read
    // starts without it.
    UserTemplateStyle = false;
}

void TPluginProduktLayoutStyle::Assign(const IXmlObject &other)
{
    const auto &o = dynamic_cast<const TPluginProduktLayoutStyle &>(other);
    Id = o.Id;
    Title = o.Title;
    UserTemplateStyle = o.UserTemplateStyle;
}

bool TPluginProduktLayoutStyle::Equals(const IXmlObject &other) const
{
    const auto *o = dynamic_cast<const TPluginProduktLayoutStyle *>(&other);
    // The flag takes part in the comparison, so a marked style differs from the same style read
    // back from a file.
    return o && o->Id == Id && o->Title == Title && o->UserTemplateStyle == UserTemplateStyle;
}

void TPluginProjektPageOverlayElement::LoadFromXml(const pugi::xml_node &node)
{
    // Position, size and colour must be present, while the thickness and the condition may be
    // missing. The condition is kept as text and not evaluated here.
    PELVARO_TRY
    {
        Left = V::RequireInt(node, "left");
        Top = V::RequireInt(node, "top");
        Width = V::RequireInt(node, "width");
        Height = V::RequireInt(node, "height");
        V::OptionalInt(node, "thick", Thick);
        Color = V::RequireColor(node, "color");
        if (V::HasAttribute(node, "renderIf"))
            RenderIf = V::Attribute(node, "renderIf");
    }
    PELVARO_RETHROW("%s.LoadFromXml", QStringLiteral("TPluginProjektPageOverlayElement"))
}

void TPluginProjektPageOverlayElement::SaveToXml(const pugi::xml_node &node) const
{
    // A fixed text that LoadFromXml does not read back.
    V::SetAttribute(node, "style", QStringLiteral("line"));
    if (!RenderIf.isEmpty())
        V::SetAttribute(node, "renderIf", RenderIf);
    V::AddText(node, "left", V::WriteInt(Left));
    V::AddText(node, "top", V::WriteInt(Top));
    V::AddText(node, "width", V::WriteInt(Width));
    V::AddText(node, "height", V::WriteInt(Height));
    V::AddText(node, "thick", V::WriteInt(Thick));
    V::AddText(node, "color", V::WriteColor(Color));
}

// --- the definition ----------------------------------------------------------

TPluginProjektDefinition::TPluginProjektDefinition()
    : AutoSizeModes(std::make_unique<TPluginProjektDefinitionAutoSizeMode>()),
      Styles(std::make_unique<TPluginProduktLayoutStyle>()),
      PageLayoutClass(std::make_shared<TPluginProjektPageLayout>())
{
    // The object starts empty: its archive is known only once Load is given a folder, and until
    // then FileName raises.
    m_loadOnConstruction = false;
}

TPluginProjektDefinition::~TPluginProjektDefinition() = default;

QString TPluginProjektDefinition::FileName() const
{
    // The load path comes first. Both are empty outside Load and SaveToDirectory, and a call at
    // such a time raises.
    if (!g_loadPath.isEmpty())
        return g_loadPath;
    if (!g_savePath.isEmpty())
        return g_savePath;
    throw Exception(Format("%s.GetFileName: Undefined operation", ClassName()));
}

std::unique_ptr<TPluginProjektDefinition> TPluginProjektDefinition::Create() const
{
    return std::make_unique<TPluginProjektDefinition>();
}

void TPluginProjektDefinition::Clear()
{
    // Resets by copying a new definition, so the reset covers exactly what Assign copies: a member
    // left out there keeps its old value here too.
    Assign(*Create());
}

bool TPluginProjektDefinition::IsPlainFolderName(const QString &name)
{
    // These names would stand for the parent folder, the folder itself or no sub-folder at all.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // Both kinds of slash and the control characters are refused. "A4 quer" and ".x" pass, "a/b"
    // does not.
    for (QChar c : name)
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    return true;
}

void TPluginProjektDefinition::ReadFactors(const pugi::xml_node &root)
{
    // The list element wins over the single "faktor" even when it has no entries. The list then
    // stays empty and GetPreviewFactor answers 10.
    PreviewRatios.clear();
    if (pugi::xml_node factors = root.child("faktoren")) {
        ForEachEntry(factors, "faktoren", [this](const pugi::xml_node &n) {
            TPluginProjektDefinitionPreviewRatio ratio;
            ratio.LoadFromXml(n);
            PreviewRatios.push_back(ratio);
        });
        return;
    }
    // The single form becomes a list of one ratio that names no resolution. As the only entry it
    // is chosen for every screen size.
    TPluginProjektDefinitionPreviewRatio ratio;
    ratio.Factor = V::ReadInt(V::RequireText(root, "faktor"));
    if (ratio.Factor < 1)
        throw Exception(Format("Preview factor %d is below 1", ratio.Factor));
    PreviewRatios.push_back(ratio);
}

void TPluginProjektDefinition::LoadFromXml(pugi::xml_document &doc)
{
    const pugi::xml_node root = doc.document_element();
    // Members are assigned as they are read, so an exception further down leaves a mixture of new
    // and old values.
    Id = V::Attribute(root, "id");
    Name = V::Attribute(root, "name");
    // An empty name is accepted; anything else has to work as one folder name.
    if (!Name.isEmpty() && !IsPlainFolderName(Name))
        throw Exception(Format("Template name '%s' is not a plain folder name", Name));
    Description = V::RequireText(root, "description");
    V::OptionalText(root, "produktKategorie", ProduktKategorie);
    if (!ProduktKategorie.isEmpty() && !IsPlainFolderName(ProduktKategorie))
        throw Exception(Format("Category id '%s' is not a plain folder name", ProduktKategorie));
    ReadFactors(root);
    DefaultLayout.LoadFromXml(V::RequireChild(root, "defaultlayout"));
    Width = V::ReadIntInRange(V::RequireText(root, "width"), "width", 1, kMaxPageSide);
    Height = V::ReadIntInRange(V::RequireText(root, "height"), "height", 1, kMaxPageSide);
    // Only "double", in any case, selects double-sided pages; every other text means single-sided.
    Sided = V::RequireText(root, "sided").compare(QLatin1String("double"), Qt::CaseInsensitive) == 0
        ? TPluginProjektPageLayoutSideMode::smDouble
        : TPluginProjektPageLayoutSideMode::smSingle;
    // Set first, so that a file without "dpi" gets 300 and not the value of an earlier load. The
    // margins below follow the same pattern.
    Dpi = 300;
    QString text;
    if (V::OptionalText(root, "dpi", text))
        Dpi = V::ReadIntInRange(text, "dpi", 1, kMaxDpi);
    LocalRendering = false;
    V::OptionalBool(root, "localrendering", LocalRendering);
    V::OptionalText(root, "konfigurationskinfile", KonfigurationSkinFile);
    V::OptionalText(root, "vollbildvorschauskinfile", VollbildVorschauSkinFile);
    if (pugi::xml_node modes = root.child("autoSizeModes")) {
        // Emptied only when the file brings its own list; without the element the modes already in
        // the object stay.
        AutoSizeModes.Clear();
        ForEachEntry(modes, "autoSizeModes", [this](const pugi::xml_node &n) {
            // ForEachEntry leaves out nothing but comments, so stray text between the elements
            // arrives here as well and must not be read as a mode.
            if (n.type() != pugi::node_element)
                return;
            auto mode = std::make_unique<TPluginProjektDefinitionAutoSizeMode>();
            mode->LoadFromXml(n);
            AutoSizeModes.Add(std::move(mode));
        });
    }
    if (pugi::xml_node offsets = root.child("sideOffsets"))
        SideOffset.LoadFromXml(offsets);
    else
        SideOffset.Clear();
    AutofillOptions.Clear();
    if (pugi::xml_node autofill = root.child("autofillOptions"))
        AutofillOptions.LoadFromXml(autofill);
    if (pugi::xml_node sheets = root.child("sheets")) {
        Sheets.clear();
        if (V::HasAttribute(sheets, "unit"))
            SheetUnit = V::Attribute(sheets, "unit");
        ForEachEntry(sheets, "sheets", [this](const pugi::xml_node &n) { Sheets << V::Text(n); });
    }
    MarginHorizontal = 0;
    MarginVertical = 0;
    if (pugi::xml_node margin = root.child("margin")) {
        V::OptionalInt(margin, "horizontal", MarginHorizontal);
        V::OptionalInt(margin, "vertical", MarginVertical);
    }
    // Unlike the lists above, the styles element is mandatory, so the old styles go in any case.
    Styles.Clear();
    ForEachEntry(V::RequireChild(root, "styles"), "styles", [this](const pugi::xml_node &n) {
        auto style = std::make_unique<TPluginProduktLayoutStyle>();
        style->LoadFromXml(n);
        Styles.Add(std::move(style));
    });
    if (pugi::xml_node overlay = root.child("overlayElements")) {
        OverlayElements.clear();
        ForEachEntry(overlay, "overlayElements", [this](const pugi::xml_node &n) {
            TPluginProjektPageOverlayElement element;
            element.LoadFromXml(n);
            OverlayElements.push_back(element);
        });
    }
}

void TPluginProjektDefinition::SaveToXml(pugi::xml_document &doc)
{
    // The root element has to exist already; SaveToDirectory creates it with NewDocument before
    // calling this.
    pugi::xml_node root = doc.document_element();
    V::SetAttribute(root, "id", Id);
    V::SetAttribute(root, "name", Name);
    V::AddText(root, "description", Description);
    if (!ProduktKategorie.isEmpty())
        V::AddText(root, "produktKategorie", ProduktKategorie);
    V::AddText(root, "width", V::WriteInt(Width));
    V::AddText(root, "height", V::WriteInt(Height));
    // Always the list form, also for a definition read from a single "faktor". An empty list gives
    // an empty element, which ReadFactors accepts.
    pugi::xml_node factors = root.append_child("faktoren");
    for (const auto &ratio : PreviewRatios)
        ratio.SaveToXml(factors.append_child("faktor"));
    V::AddText(root, "dpi", V::WriteInt(Dpi));
    DefaultLayout.SaveToXml(root.append_child("defaultlayout"));
    V::AddText(root, "sided",
               Sided == TPluginProjektPageLayoutSideMode::smDouble ? QStringLiteral("double") : QStringLiteral("single"));
    if (AutoSizeModes.Count() > 0)
        AutoSizeModes.SaveToXml(root.append_child("autoSizeModes"), QStringLiteral("autoSizeMode"));
    if (SideOffset.IsStored())
        SideOffset.SaveToXml(root.append_child("sideOffsets"));
    if (AutofillOptions.IsStored())
        AutofillOptions.SaveToXml(root.append_child("autofillOptions"));
    if (!Sheets.isEmpty()) {
        pugi::xml_node sheets = root.append_child("sheets");
        if (!SheetUnit.isEmpty())
            V::SetAttribute(sheets, "unit", SheetUnit);
        for (const QString &sheet : Sheets)
            V::AddText(sheets, "sheet", sheet);
    }
    pugi::xml_node margin = root.append_child("margin");
    V::AddText(margin, "horizontal", V::WriteInt(MarginHorizontal));
    V::AddText(margin, "vertical", V::WriteInt(MarginVertical));
    // Written only when true, which fits LoadFromXml starting from false.
    if (LocalRendering)
        V::AddText(root, "localrendering", V::WriteBool(true));
    V::AddText(root, "konfigurationskinfile", KonfigurationSkinFile);
    V::AddText(root, "vollbildvorschauskinfile", VollbildVorschauSkinFile);
    Styles.SaveToXml(root.append_child("styles"), QStringLiteral("style"));
    if (!OverlayElements.empty()) {
        pugi::xml_node overlay = root.append_child("overlayElements");
        for (const auto &element : OverlayElements)
            element.SaveToXml(overlay.append_child("element"));
    }
}

void TPluginProjektDefinition::Save()
{
    // A save needs a target folder, which this signature cannot give; SaveToDirectory is the way
    // to write.
    throw Exception(Format("%s.Save: Operation not supported", ClassName()));
}

void TPluginProjektDefinition::Load(const QString &folder, bool flag)
{
    try {
        // Has to be set before the settings are loaded, because FileName returns it as the archive
        // to read. Each way out of this method empties it again.
        g_loadPath = PluginConfigArchive::PathIn(folder);
        TSettings::Load();
        // Comes after the settings because AddPageLayout checks each layout against Width and
        // Height.
        LoadPageLayouts(folder);
        // Set only after everything has been read. SaveToDirectory takes an empty Directory as a
        // sign that nothing was loaded.
        Directory = folder;
        g_loadPath.clear();
    } catch (const EAbort &) {
        g_loadPath.clear();
        // An abort goes on unwrapped and so keeps its type; other failures get the class, folder
        // and flag added to their message.
        throw;
    } catch (const std::exception &e) {
        g_loadPath.clear();
        throw CreateFmt("%s.Load(%s,%s)", e, ClassName(), folder, flag);
    }
}

void TPluginProjektDefinition::SaveToDirectory(const QString &folder, bool saveLayouts, bool flush)
{
    // Keeps a definition that was never loaded from being written as a template full of defaults.
    if (Directory.isEmpty())
        throw Exception(QStringLiteral("Error saving ProjektDefinition: Definition not even loaded"));
    if (saveLayouts)
        throw Exception(QStringLiteral("SaveLayouts not yet supported"));
    pugi::xml_document doc;
    PluginConfigArchive::NewDocument(doc, "template");
    SaveToXml(doc);
    // While this runs, g_savePath holds the archive path and FileName can answer with it.
    PluginConfigArchive::Save(folder, doc, g_savePath, flush);
}

void TPluginProjektDefinition::Assign(const TPluginProjektDefinition &s)
{
    Id = s.Id;
    Name = s.Name;
    Description = s.Description;
    Dpi = s.Dpi;
    ProduktKategorie = s.ProduktKategorie;
    Width = s.Width;
    Height = s.Height;
    DefaultLayout.Assign(s.DefaultLayout);
    Directory = s.Directory;
    UpgradedOnLoad = s.UpgradedOnLoad;
    Saved.Assign(s.Saved);
    PreviewRatios = s.PreviewRatios;
    AutoSizeModes.Assign(s.AutoSizeModes);
    Sided = s.Sided;
    SideOffset.Assign(s.SideOffset);
    SheetUnit = s.SheetUnit;
    Sheets = s.Sheets;
    MarginHorizontal = s.MarginHorizontal;
    MarginVertical = s.MarginVertical;
    LocalRendering = s.LocalRendering;
    KonfigurationSkinFile = s.KonfigurationSkinFile;
    VollbildVorschauSkinFile = s.VollbildVorschauSkinFile;
    Styles.Assign(s.Styles);
    OverlayElements = s.OverlayElements;
    AutofillOptions.Assign(s.AutofillOptions);
    // Must come before the layouts, since the copies below are created by this object. It is
    // shared with the source, not cloned.
    PageLayoutClass = s.PageLayoutClass;
    // Built aside and moved in at the end, so a copy that fails leaves the old layouts in place,
    // although the fields above have changed by then.
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> layouts;
    for (const auto &layout : s.PageLayouts) {
        std::unique_ptr<TPluginProjektPageLayout> copy = PageLayoutClass->Create();
        copy->Assign(*layout);
        layouts.push_back(std::move(copy));
    }
    PageLayouts = std::move(layouts);
}

namespace {

// The files of a folder and its sub-folders whose relative path ends in ".xml"
// (any case) other than "config.xml" at the top, with their sizes, found with
// one stat each: hidden ones too, symbolic links to files as the files they
// point to, linked folders not entered, unreadable folders passed over. Path
// is the prefix followed by the file's path relative to the folder.
struct TLayoutFileEntry
{
    // Carries the prefix given to the walk, so the part relative to the folder starts at the
    // prefix length.
    QString Path;
    qint64 Size = 0;
};

// The prefix and a file name as QFile::decodeName gives it, in one text; ASCII
// names (the lab's) are taken byte for byte, which is what the UTF-8 decoding
// would give.
QString PathOfFile(const QString &prefix, const char *name, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(name[i]) >= 0x80)
            return prefix + QFile::decodeName(QByteArray(name, static_cast<qsizetype>(length)));
    QString path;
    path.reserve(prefix.size() + static_cast<qsizetype>(length));
    path += prefix;
    path += QLatin1StringView(name, static_cast<qsizetype>(length));
    return path;
}

// Walks the tree with a list of pending folders instead of recursion, so deep nesting costs no
// stack. Files reach the callback in the order the system lists them, which is not defined;
// LoadPageLayouts sorts them afterwards.
template <class F>
void ForEachLayoutFile(const QString &folder, const QString &prefix, F f)
{
    const int root = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened yields no files and no error.
    if (root < 0)
        return;
    const auto closeRoot = qScopeGuard([root] { ::close(root); });
    std::vector<QByteArray> pending{QByteArray()}; // relative folders still to read
    while (!pending.empty()) {
        const QByteArray relative = std::move(pending.back());
        pending.pop_back();
        // The empty path stands for the top folder. It is read through a duplicate, because
        // closedir closes the descriptor it was given while root is still needed to open the
        // sub-folders. O_NOFOLLOW refuses a folder that has been replaced by a link since it was
        // listed.
        const int fd = relative.isEmpty()
            ? ::dup(root)
            : ::openat(root, relative.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        DIR *dir = ::fdopendir(fd);
        // fdopendir takes over the descriptor only when it succeeds; after a failure it still has
        // to be closed here.
        if (!dir) {
            ::close(fd);
            continue;
        }
        const auto closeDir = qScopeGuard([dir] { ::closedir(dir); });
        while (const dirent *entry = ::readdir(dir)) {
            const char *name = entry->d_name;
            // Without this the walk would enter "." again and again and climb out through "..".
            // Other names with a leading dot go on.
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            struct stat st {};
            // Some file systems report no entry type. Only then is a stat spent on the question,
            // and it does not follow links, so a link to a folder is not entered.
            if (entry->d_type == DT_DIR
                || (entry->d_type == DT_UNKNOWN && ::fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) == 0
                    && S_ISDIR(st.st_mode))) {
                // Kept relative to the top folder, since openat starts from root: "b" found in "a"
                // becomes "a/b".
                pending.push_back(relative.isEmpty() ? QByteArray(name) : relative + '/' + name);
                continue;
            }
            // Entries of unknown type stay in; the stat at the end decides whether they are
            // regular files.
            if (entry->d_type != DT_REG && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
                continue;
            const std::size_t length = std::strlen(name);
            // The length test keeps the pointer inside the name. "a.XML" passes, and "xml" is too
            // short.
            if (length < 4 || qstrnicmp(name + length - 4, ".xml", 4) != 0)
                continue;
            // Only the top folder's config.xml is left out; "sub/config.xml" counts as a layout.
            if (relative.isEmpty() && qstricmp(name, "config.xml") == 0)
                continue;
            // Following a link: what it points to counts.
            if (::fstatat(dirfd(dir), name, &st, 0) != 0 || !S_ISREG(st.st_mode))
                continue;
            // With the prefix "/t/", the file "b.xml" in the sub-folder "a" is handed over as
            // "/t/a/b.xml".
            f(TLayoutFileEntry{relative.isEmpty() ? PathOfFile(prefix, name, length)
                                                  : prefix + QFile::decodeName(relative + '/' + name),
                               static_cast<qint64>(st.st_size)});
        }
    }
}

} // namespace

void TPluginProjektDefinition::LoadPageLayouts(const QString &folder)
{
    PageLayouts.clear();
    // The prefix has to end in a slash, because its length is used below as the start of the
    // relative names.
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    // Paths of one prefix: in the order of the names relative to the folder.
    QStringList paths;
    qint64 total = 0;
    // An exception from this callback ends the walk early, and the scope guards there close the
    // open folders on the way out.
    ForEachLayoutFile(folder, prefix, [&](TLayoutFileEntry &&file) {
        // The list holds the files accepted so far, so exactly kMaxListEntries are allowed and the
        // next one raises.
        if (paths.size() >= kMaxListEntries)
            throw Exception(Format("Too many page layouts in %s (more than %d)", folder, kMaxListEntries));
        // Sizes first: what the layouts would take in memory is refused before any is read.
        total += file.Size;
        // The limit applies to the running sum of all files, not to a single one.
        if (total > kMaxLayoutBytes)
            throw Exception(Format("Page layouts in %s are larger than %d bytes together", folder, kMaxLayoutBytes));
        paths << std::move(file.Path);
    });
    // All paths begin with the same prefix, so comparing can start behind it: at index 3 for
    // "/t/".
    const qsizetype common = prefix.size();
    // In the order of the names' UTF-16 code units (as QStringView compares),
    // compared in place: the names are short and mostly differ late.
    std::sort(paths.begin(), paths.end(), [common](const QString &a, const QString &b) {
        const char16_t *x = reinterpret_cast<const char16_t *>(a.constData());
        const char16_t *y = reinterpret_cast<const char16_t *>(b.constData());
        // Code units decide, not the rules of a language: "B.xml" comes before "a.xml" (0x42
        // against 0x61), and "a.xml" before "ab.xml" because the dot is smaller than "b".
        const qsizetype end = std::min(a.size(), b.size());
        for (qsizetype i = common; i < end; ++i)
            if (x[i] != y[i])
                return x[i] < y[i];
        // Reached when one name is the beginning of the other: "a.xml" goes before "a.xml.xml".
        return a.size() < b.size();
    });
    PageLayouts.reserve(static_cast<std::size_t>(paths.size()));
    // The files are opened in the folder held open: only their names in it are looked up.
    const int root = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The open may have failed, in which case there is nothing to close and the loop below loads
    // each file by its full path.
    const auto closeRoot = qScopeGuard([root] {
        if (root >= 0)
            ::close(root);
    });
    for (const QString &path : paths) {
        // The object in PageLayoutClass decides which type of layout is created, so a different
        // one there changes what is read.
        std::unique_ptr<TPluginProjektPageLayout> layout = PageLayoutClass->Create();
        if (root >= 0)
            layout->LoadInFolder(root, path, common);
        else
            layout->Load(path);
        AddPageLayout(std::move(layout));
    }
}

void TPluginProjektDefinition::AddPageLayout(std::unique_ptr<TPluginProjektPageLayout> layout)
{
    // Checked before the layout joins the list: if this raises, the parameter still owns the
    // layout and frees it. Width and Height must be set by then.
    layout->CheckAreaSizes(Width, Height);
    layout->PageWidth = Width;
    PageLayouts.push_back(std::move(layout));
}

TPluginProjektPageLayout *TPluginProjektDefinition::FindPageLayout(const QString &id) const
{
    // The first layout with exactly this id wins, and duplicates behind it are not found. The
    // definition keeps ownership, so the pointer ends with the next load or Assign.
    for (const auto &layout : PageLayouts)
        if (layout->Id == id)
            return layout.get();
    return nullptr;
}

void TPluginProjektDefinition::AssignDescription(const TPluginProjektDefinition &source)
{
    // Takes over just these two texts; id, name, size and layouts stay as they are.
    Description = source.Description;
    ProduktKategorie = source.ProduktKategorie;
}

int TPluginProjektDefinition::GetPreviewFactor(const TScreenResolution &screen, bool fullScreen) const
{
    // The fallback for an empty list, which an empty "faktoren" element leaves behind.
    if (PreviewRatios.empty())
        return 10;
    // The first ratio that fits the screen in both directions wins, so larger resolutions must
    // come first. With 1920x1080 giving 3 and 1024x768 giving 5, a 1280x1024 screen gets 5. An
    // 800x600 screen fits neither and also gets 5, from the last entry.
    const TPluginProjektDefinitionPreviewRatio *chosen = &PreviewRatios.back();
    for (const auto &ratio : PreviewRatios) {
        if (ratio.Resolution.Width() <= screen.Width() && ratio.Resolution.Height() <= screen.Height()) {
            chosen = &ratio;
            break;
        }
    }
    // A full-screen factor of 0 means none was given, so the normal factor serves there too.
    return fullScreen && chosen->FullScreenFactor != 0 ? chosen->FullScreenFactor : chosen->Factor;
}

QPoint TPluginProjektDefinition::GetMargin(bool divide, int factor) const
{
    // A factor of 0 gives the undivided margin instead of a division by zero. The division drops
    // the remainder: a margin of 25 with factor 10 becomes 2.
    if (divide && factor != 0)
        return QPoint(MarginHorizontal / factor, MarginVertical / factor);
    return QPoint(MarginHorizontal, MarginVertical);
}

QString TPluginProjektDefinition::GetNewProjectName()
{
    // The name carries day, month, hour and minute only, so two calls within the same minute give
    // the same text.
    return QStringLiteral(".Neues Projekt ") + Services::Now().toString(QStringLiteral("dd.MM HH:mm"));
}

TPluginProduktLayoutStyle *TPluginProjektDefinition::FindStyle(const QString &id) const
{
    // The ids are compared exactly and the first match wins. The style stays owned by the list,
    // and null means that there is none.
    for (int i = 0; i < Styles.Count(); ++i)
        if (auto *style = Styles.ItemAs<TPluginProduktLayoutStyle>(i); style->Id == id)
            return style;
    return nullptr;
}

void TPluginProjektDefinition::AddStyle(std::unique_ptr<TPluginProduktLayoutStyle> style)
{
    Styles.Add(std::move(style));
}

TPluginProjektDefinitionAutoSizeMode *TPluginProjektDefinition::FindAutoSizeMode(bool expert) const
{
    // Looks for the first mode whose Expert flag equals the argument, so false finds a normal mode
    // and not just any mode.
    for (int i = 0; i < AutoSizeModes.Count(); ++i)
        if (auto *mode = AutoSizeModes.ItemAs<TPluginProjektDefinitionAutoSizeMode>(i); mode->Expert == expert)
            return mode;
    return nullptr;
}

bool TPluginProjektDefinition::HasConditionalOverlayElements() const
{
    // Only asks whether a condition text exists; whether it holds is not decided here.
    for (const auto &element : OverlayElements)
        if (!element.RenderIf.isEmpty())
            return true;
    return false;
}

} // namespace pelvaro
