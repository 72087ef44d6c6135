/*
 * Reads and writes the few values that describe a user template, and derives the paths of its
 * other files from the template folder. Load puts the archive path into a variable of this file,
 * where FileName finds it while TSettings::Load runs. SaveToDirectory builds the document in
 * memory and hands it to PluginConfigArchive. Both path variables are shared by all objects of the
 * class.
 */
#include "upluginprojektusertemplate.h"

#include "plugin/common/model/upluginconfigarchive.h"
#include "plugin/common/model/upluginvaluetext.h"
#include "system/uexception.h"

#include <pugixml.hpp>

namespace pelvaro {

namespace V = PluginValueText;

namespace {

QString g_templateLoadPath;
QString g_templateSavePath;

QString InFolder(const QString &folder, const char *name)
{
    if (folder.endsWith(u'/') || folder.endsWith(u'\\'))
        return folder + QString::fromUtf8(name);
    return folder + u'/' + QString::fromUtf8(name);
}

} // namespace

TPluginProjektUserTemplate::TPluginProjektUserTemplate()
{
    // No folder is known yet, and FileName raises while both paths are empty.
    m_loadOnConstruction = false;
}

QString TPluginProjektUserTemplate::FileName() const
{
    if (!g_templateLoadPath.isEmpty())
        return g_templateLoadPath;
    if (!g_templateSavePath.isEmpty())
        return g_templateSavePath;
    throw Exception(Format("%s.GetFileName: Undefined operation", ClassName()));
}

void TPluginProjektUserTemplate::LoadFromXml(pugi::xml_document &doc)
{
    const pugi::xml_node root = doc.document_element();
    // All three texts are read before a member changes, so if one of them raises, the object keeps
    // its old values.
    const QString projectTemplate = V::RequireText(root, "projectTemplate");
    const QString sided = V::RequireText(root, "sided");
    const QString side = V::RequireText(root, "side");
    ProjectTemplate = projectTemplate;
    Sided = sided.compare(QLatin1String("double"), Qt::CaseInsensitive) == 0;
    // An unknown side is not rejected but becomes stSingle, just as any text but "double" leaves
    // Sided false.
    if (side.compare(QLatin1String("left"), Qt::CaseInsensitive) == 0)
        Side = TPluginProjektPageLayoutSideType::stLeft;
    else if (side.compare(QLatin1String("right"), Qt::CaseInsensitive) == 0)
        Side = TPluginProjektPageLayoutSideType::stRight;
    else
        Side = TPluginProjektPageLayoutSideType::stSingle;
}

void TPluginProjektUserTemplate::SaveToXml(pugi::xml_document &doc)
{
    const pugi::xml_node root = doc.document_element();
    V::AddText(root, "projectTemplate", ProjectTemplate);
    V::AddText(root, "sided", Sided ? QStringLiteral("double") : QStringLiteral("single"));
    // Indexed by the enum's value, so the order must follow TPluginProjektPageLayoutSideType:
    // stRight is 2 and gives "right". A new enumerator needs a text here and a case in
    // LoadFromXml.
    static const char *const sides[] = {"single", "left", "right"};
    V::AddText(root, "side", QString::fromUtf8(sides[static_cast<int>(Side)]));
}

void TPluginProjektUserTemplate::Save()
{
    throw Exception(Format("%s.Save: Operation not supported", ClassName()));
}

void TPluginProjektUserTemplate::Load(const QString &folder)
{
    try {
        g_templateLoadPath = PluginConfigArchive::PathIn(folder);
        TSettings::Load();
        // Set only after the load succeeded; a failed one keeps the old folder.
        Directory = folder;
        g_templateLoadPath.clear();
    } catch (const EAbort &) {
        // A path left behind would make FileName answer with this folder after the load, ahead of
        // any save path.
        g_templateLoadPath.clear();
        throw;
    } catch (const std::exception &e) {
        g_templateLoadPath.clear();
        throw CreateFmt("%s.Load(%s)", e, ClassName(), folder);
    }
}

void TPluginProjektUserTemplate::SaveToDirectory(const QString &folder)
{
    pugi::xml_document doc;
    PluginConfigArchive::NewDocument(doc, "usertemplate");
    // Needs the root element from NewDocument, since the values are appended below it.
    SaveToXml(doc);
    PluginConfigArchive::Save(folder, doc, g_templateSavePath);
    Directory = folder;
}

void TPluginProjektUserTemplate::Assign(const TPluginProjektUserTemplate &other)
{
    Directory = other.Directory;
    ProjectTemplate = other.ProjectTemplate;
    Sided = other.Sided;
    Side = other.Side;
}

QString TPluginProjektUserTemplate::GetPreviewFileName() const
{
    return InFolder(Directory, "preview.png");
}

QString TPluginProjektUserTemplate::GetLayoutFileName() const
{
    return InFolder(Directory, "00.xml");
}

QString TPluginProjektUserTemplate::GetName() const
{
    QString folder = Directory;
    // Trailing separators go first, or the name would come out empty. For "a/b\c/" the text
    // becomes "a/b\c", the later separator is at 3, and "c" remains. Without any separator cut is
    // -1 and the whole text is the name.
    while (folder.endsWith(u'/') || folder.endsWith(u'\\'))
        folder.chop(1);
    const int cut = std::max(folder.lastIndexOf(u'/'), folder.lastIndexOf(u'\\'));
    return folder.mid(cut + 1);
}

} // namespace pelvaro
