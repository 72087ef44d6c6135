/*
 * Merges what installed packages bring into a product definition or a border repository. The
 * abstract base scans the folder with a crawler and passes the entries one by one to the virtual
 * ProcessTemplateEntry, along with a name list shared by the whole run. The public Execute of a
 * derived class first stores its target in a member, since that hook has no parameter for it, and
 * then starts the base run. Styles travel through a settings reader that works on one template
 * folder at a time. A separate class at the end prunes page layout backgrounds whose files are
 * absent.
 */
#include "upluginprojekttemplatedecorator.h"

#include "plugin/common/borders/uimageborder.h"
#include "plugin/common/borders/uimageborderrepository.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "system/ulogfile.h"
#include "upluginprojekttemplatecrawler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <algorithm>
#include <cstring>
#include <pugixml.hpp>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace pelvaro {

TPluginProjektTemplateAbstractDecorator::TPluginProjektTemplateAbstractDecorator(const QString &folder)
    : m_folder(folder.isEmpty() ? TPluginApplicationSettings::Instance().GetProjectTemplateDirectory() : folder)
{
    // Later code appends names directly to m_folder, so the separator has to be there.
    if (!m_folder.endsWith(u'/'))
        m_folder += u'/';
}

TPluginProjektTemplateAbstractDecorator::~TPluginProjektTemplateAbstractDecorator() = default;

void TPluginProjektTemplateAbstractDecorator::ProcessTemplateEntry(TPluginProjektTemplateEntry &, QStringList &) {}

void TPluginProjektTemplateAbstractDecorator::Execute()
{
    try {
        if (!QFileInfo(m_folder).isDir())
            return;
        // The crawler owns the entries and dies with this run, so a ProcessTemplateEntry override
        // must copy what it wants to keep.
        TPluginProjektTemplateCrawler crawler;
        crawler.Execute(m_folder);
        QStringList names;
        for (const auto &entry : crawler.Entries())
            ProcessTemplateEntry(*entry, names);
    } catch (const std::exception &e) {
        // ClassName is virtual, so the message names the derived decorator that was running.
        throw CreateFmt("%s.Execute", e, ClassName());
    }
}

// --- styles and page layouts -------------------------------------------------------

void TPluginProjektDefinitionThemeLayoutDecorator::Execute(TPluginProjektDefinition &definition)
{
    m_definition = &definition;
    // Ids left from an earlier run would make the same layouts look like duplicates and keep them
    // out of the next definition.
    m_seen.clear();
    TPluginProjektTemplateAbstractDecorator::Execute();
    m_definition = nullptr;
}

void TPluginProjektDefinitionThemeLayoutDecorator::ProcessTemplateEntry(TPluginProjektTemplateEntry &entry,
                                                                        QStringList &names)
{
    if (!entry.HasTemplates())
        return;
    for (const QString &templateId : entry.TemplateIds) {
        // Ids are compared without regard to case, and the loop goes on after a match, so folders
        // "T1" and "t1" in one package both contribute to template "t1".
        if (templateId.compare(m_definition->Id, Qt::CaseInsensitive) != 0)
            continue;
        const QString templateFolder = entry.PackageFolder() + u'/' + templateId;
        try {
            LoadThemeStyles(templateFolder);
            LoadThemeLayouts(entry, templateFolder, names);
        } catch (const std::exception &e) {
            // Unreadable styles and layouts are already handled inside the two calls. What still
            // arrives here, such as a failure while adding to the definition, ends the run, and
            // the base Execute wraps it once more.
            throw CreateFmt("%s.LoadThemeLayouts(AEntry %s, ATemplateId %s)", e, ClassName(), entry.Name, templateId);
        }
    }
}

void TPluginProjektDefinitionThemeLayoutDecorator::LoadThemeStyles(const QString &templateFolder)
{
    // A package without styles for this template is no fault.
    if (!QFileInfo(templateFolder + QStringLiteral("/config.zip")).isFile())
        return;
    TPluginProjektDefinitionThemeLayoutExtendedInformation info;
    try {
        info.LoadFromDirectory(templateFolder);
    } catch (const std::exception &e) {
        // Without its styles the package still brings its layouts.
        LogWarning(Format("%s: no styles from %s: %s", ClassName(), templateFolder, ExceptionChainText(e)));
        return;
    }
    for (const auto &style : info.Styles) {
        // The look-up asks the definition itself, so its own styles win over those of a package,
        // and a style added from an earlier package wins over a later one.
        if (m_definition->FindStyle(style->Id))
            continue;
        // The reader owns its styles and is destroyed on return, so the definition gets a copy of
        // its own.
        auto copy = std::make_unique<TPluginProduktLayoutStyle>();
        copy->Assign(*style);
        m_definition->AddStyle(std::move(copy));
    }
}

namespace {

// The layout files of a template folder, sorted by name: its regular files (and
// links to them), hidden ones too, whose name ends in ".xml" in any case, other
// than "config.xml". Read with one pass over the folder and a stat only for
// links and entries of unknown kind.
QStringList ThemeLayoutFiles(const QString &folder)
{
    // Unlike the entry's Build, this looks only at files directly in the folder, not in
    // sub-folders. A folder that cannot be opened gives an empty list.
    QStringList files;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return files;
    // The guard closes the handle on every way out, including an exception while the list grows.
    const auto closeDir = qScopeGuard([dir] { ::closedir(dir); });
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        const std::size_t length = std::strlen(name);
        // The length test comes first because the suffix pointer would otherwise start before the
        // name: for "a.x" it would lie one byte too early.
        if (length < 4 || qstrnicmp(name + length - 4, ".xml", 4) != 0 || qstricmp(name, "config.xml") == 0)
            continue;
        if (entry->d_type != DT_REG) {
            struct stat st {};
            // Some file systems report no entry type, so those entries need a stat as links do.
            // With flags 0 the call follows a link, so a link to a folder or to a missing target
            // is dropped.
            if ((entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
                || ::fstatat(dirfd(dir), name, &st, 0) != 0 || !S_ISREG(st.st_mode))
                continue;
        }
        files << QFile::decodeName(name);
    }
    // The order decides which layout wins when two files of one folder carry the same id: with
    // "a.xml" and "b.xml" it is the one from "a.xml". The comparison is by character code, so
    // "B.xml" comes before "a.xml".
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

void TPluginProjektDefinitionThemeLayoutDecorator::LoadThemeLayouts(const TPluginProjektTemplateEntry &entry,
                                                                    const QString &templateFolder, QStringList &names)
{
    const QStringList files = ThemeLayoutFiles(templateFolder);
    m_seen.reserve(m_seen.size() + files.size());
    for (const QString &file : files) {
        // A definition can supply a factory for its own page layout class; without one the plain
        // class is used.
        std::unique_ptr<TPluginProjektPageLayout> layout =
            m_definition->PageLayoutClass ? m_definition->PageLayoutClass->Create()
                                          : std::make_unique<TPluginProjektPageLayout>();
        try {
            layout->Load(templateFolder + u'/' + file);
            // The check runs before the id is recorded. A layout rejected here does not occupy its
            // id, so a later file or package can still supply it.
            layout->CheckAreaSizes(m_definition->Width, m_definition->Height);
        } catch (const std::exception &e) {
            LogWarning(Format("%s: layout %s of package %s skipped: %s", ClassName(), file, entry.Name,
                              ExceptionChainText(e)));
            continue;
        }
        // The first layout of an id wins: one look-up tells whether it is new.
        const qsizetype known = m_seen.size();
        // Lower case makes "Cover" and "cover" one id. Inserting a known id leaves the size
        // unchanged, which the next test uses.
        m_seen.insert(layout->Id.toLower());
        if (m_seen.size() == known)
            continue;
        // The id has to be read before the move below, which leaves the layout pointer null.
        names << layout->Id;
        m_definition->AddPageLayout(std::move(layout));
    }
}

// --- borders -------------------------------------------------------------------------

void TPluginImageBorderThemeLayoutDecorator::Execute(TImageBorderRepository *repository)
{
    m_repository = repository ? repository : &TImageBorderRepository::Instance();
    try {
        // Removal comes before the folder scan, so borders of a package deleted since the last run
        // disappear even if the folder itself is gone. It has its own error wrapper because it
        // runs outside the base Execute.
        m_repository->RemoveAddedBorders();
    } catch (const std::exception &e) {
        throw CreateFmt("%s.Execute", e, ClassName());
    }
    TPluginProjektTemplateAbstractDecorator::Execute();
    m_repository = nullptr;
}

void TPluginImageBorderThemeLayoutDecorator::ProcessTemplateEntry(TPluginProjektTemplateEntry &entry,
                                                                  QStringList &names)
{
    const QString folder = entry.PackageFolder() + QStringLiteral("/borders");
    if (!entry.HasBorders() || !QFileInfo(folder).isDir())
        return;
    try {
        // The package's borders are loaded into a temporary repository first, so they can be
        // checked for duplicates before anything reaches the target.
        TImageBorderRepository package(folder);
        package.LoadFromDirectory(folder);
        QStringList added;
        for (const auto &border : package.GetBorders(true)) {
            // The first list holds ids from earlier packages, the second those already taken from
            // this one, so a repeated id is skipped in both cases.
            if (names.contains(border->Id, Qt::CaseInsensitive) || added.contains(border->Id, Qt::CaseInsensitive))
                continue;
            // The temporary repository goes away at the end of this block, so the target receives
            // its own copy.
            auto copy = std::make_unique<TImageBorder>();
            copy->Assign(*border);
            m_repository->AddBorder(std::move(copy));
            added << border->Id;
        }
        names << added;
    } catch (const std::exception &e) {
        LogWarning(Format("%s.ProcessTemplateEntry: borders of package %s skipped: %s", ClassName(), entry.Name,
                          ExceptionChainText(e)));
    }
}

// --- styles of a package --------------------------------------------------------------

TPluginProjektDefinitionThemeLayoutExtendedInformation::TPluginProjektDefinitionThemeLayoutExtendedInformation()
{
    // No path is known at construction, and FileName raises until LoadFromDirectory has set one.
    m_loadOnConstruction = false;
}

TPluginProjektDefinitionThemeLayoutExtendedInformation::~TPluginProjektDefinitionThemeLayoutExtendedInformation() =
    default;

QString TPluginProjektDefinitionThemeLayoutExtendedInformation::FileName() const
{
    if (m_fileName.isEmpty())
        throw Exception(Format("%s.GetFilename: Load operation not defined", ClassName()));
    return m_fileName;
}

void TPluginProjektDefinitionThemeLayoutExtendedInformation::LoadFromXml(pugi::xml_document &doc)
{
    TSettings::LoadFromXml(doc);
    // Clearing first makes a repeated load replace the styles instead of appending to them.
    Styles.clear();
    // Without a "styles" element pugixml returns an empty node, the loop does not run and the list
    // stays empty.
    const pugi::xml_node styles = doc.document_element().child("styles");
    for (const pugi::xml_node &node : styles.children()) {
        if (node.type() != pugi::node_element)
            continue;
        auto style = std::make_unique<TPluginProduktLayoutStyle>();
        style->LoadFromXml(node);
        Styles.push_back(std::move(style));
    }
}

void TPluginProjektDefinitionThemeLayoutExtendedInformation::SaveToXml(pugi::xml_document &)
{
    throw Exception(Format("%s.Save: Unsupported method", ClassName()));
}

void TPluginProjektDefinitionThemeLayoutExtendedInformation::LoadFromDirectory(const QString &folder)
{
    // The path must be set before Load, because FileName raises while it is empty. It is cleared
    // again after success and after failure, so the object never keeps a stale path.
    m_fileName = (folder.endsWith(u'/') ? folder : folder + u'/') + QStringLiteral("config.zip");
    try {
        if (!QFileInfo(m_fileName).isFile())
            throw EInOutError(Format("%s not found", m_fileName));
        Load();
    } catch (...) {
        m_fileName.clear();
        throw;
    }
    m_fileName.clear();
}

// --- backgrounds --------------------------------------------------------------------------

void TPluginProjektDefinitionBackgroundAutoConfiguration::Execute(TPluginProjektDefinition &definition,
                                                                  const QString &templateFolder)
{
    try {
        const QString folder = templateFolder.endsWith(u'/') ? templateFolder : templateFolder + u'/';
        for (const auto &layout : definition.PageLayouts) {
            auto &backgrounds = layout->Backgrounds;
            // Walking backwards means an erase shifts only elements already visited. The test
            // compares before it decrements: three backgrounds are visited as 2, 1, 0, and an
            // empty list ends at once without the unsigned index being used.
            for (auto it = backgrounds.size(); it-- > 0;) {
                const TPluginProjektPageLayoutBackground &b = backgrounds[it];
                // The empty checks are needed because the folder plus an empty name is the folder
                // itself, which exists and would pass as a present file.
                const bool present = !b.FileName.isEmpty() && !b.FilenamePreview.isEmpty()
                    && QFileInfo::exists(folder + b.FileName) && QFileInfo::exists(folder + b.FilenamePreview);
                if (!present)
                    backgrounds.erase(backgrounds.begin() + static_cast<std::ptrdiff_t>(it));
            }
        }
    } catch (const std::exception &e) {
        throw CreateFmt("%s.Execute", e, ClassName());
    }
}

} // namespace pelvaro
