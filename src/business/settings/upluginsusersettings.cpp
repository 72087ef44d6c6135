/*
 * Moves the plug-in settings between XML and memory and tells whether they were changed.
 * TPluginsUserSettings passes each child element to the object that understands it: the plug-in
 * entries, the advanced mode and the explorer. After a load or a save, ResetModified copies all
 * three into reference objects, and IsModified later compares the live values with those copies.
 * Callers can therefore edit an entry directly through the pointer from FindPluginSetting or
 * GetPluginSetting, and the change is still noticed.
 */
#include "upluginsusersettings.h"

#include "usettings.h"
#include "system/uexception.h"

#include <pugixml.hpp>

namespace pelvaro {

namespace {
using S = TSettings;

QString lower(const QString &s)
{
    return s.toLower();
}
} // namespace

// ---------------------------------------------------------------------------
// One plug-in entry

std::unique_ptr<IXmlObject> TPluginConcreteUserSettings::NewObject() const
{
    return std::make_unique<TPluginConcreteUserSettings>();
}

void TPluginConcreteUserSettings::Initialize()
{
    WorkingDirectory = TWorkingDirectoryUserSettings();
    Options.clear();
}

// Options are held as "name=value" strings. The '=' belongs to the search prefix, so asking for
// "Size" does not hit "SizeMax=3". The name is matched ignoring case, and the value is everything
// after the first '=', so "Mode=a=b" yields "a=b". An unknown name gives a null string.
QString TPluginConcreteUserSettings::OptionValue(const QString &name) const
{
    const QString prefix = name + u'=';
    for (const QString &pair : Options)
        if (pair.startsWith(prefix, Qt::CaseInsensitive))
            return pair.mid(prefix.size());
    return QString();
}

// An empty value deletes the option, so no option with an empty value is stored. A replaced option
// keeps its position but takes the new spelling of its name: setting "SIZE" to 5 over "size=3"
// leaves "SIZE=5".
void TPluginConcreteUserSettings::SetOption(const QString &name, const QString &value)
{
    const QString prefix = name + u'=';
    for (qsizetype i = 0; i < Options.size(); ++i) {
        if (Options[i].startsWith(prefix, Qt::CaseInsensitive)) {
            if (value.isEmpty())
                Options.removeAt(i);
            else
                Options[i] = prefix + value;
            // Leaving at once matters after removeAt, which shifts the following entries down by
            // one.
            return;
        }
    }
    if (!value.isEmpty())
        Options << prefix + value;
}

void TPluginConcreteUserSettings::LoadFromXml(const pugi::xml_node &node)
{
    PELVARO_TRY
    {
        Id = S::Attribute(node, QStringLiteral("id"));
        WorkingDirectory.SetText(S::RequireChildText(node, QStringLiteral("workingdirectory")));
        QString text;
        LastProjectNumber = 0;
        if (S::OptionalChildText(node, QStringLiteral("lastprojectnumber"), text))
            LastProjectNumber = S::StrToInt32(text);
        UpdatedProjectTemplateDefinition = QDateTime();
        if (S::OptionalChildText(node, QStringLiteral("updatedProjectTemplateDefinition"), text))
            UpdatedProjectTemplateDefinition = S::StrToDateTime(text);
        Options.clear();
        if (const pugi::xml_node options = node.child("options")) {
            // Each option goes through SetOption, so a name that occurs twice ends up once with
            // the later value: "a" = 1 followed by "A" = 2 leaves "A=2". An option with empty text
            // removes an earlier one of that name.
            for (pugi::xml_node option = options.first_child(); option; option = option.next_sibling()) {
                // Comments and text between the elements are nodes as well and carry no option.
                if (option.type() != pugi::node_element)
                    continue;
                SetOption(S::Attribute(option, QStringLiteral("name")), S::NodeText(option));
            }
        }
    }
    PELVARO_RETHROW("%s.Load", ClassName())
}

void TPluginConcreteUserSettings::SaveToXml(const pugi::xml_node &node) const
{
    // The template date and the options element are written only when there is something to store.
    // Loading resets both fields before looking for them, so an omitted element comes back as a
    // null date or an empty list.
    PELVARO_TRY
    {
        S::SetAttribute(node, QStringLiteral("id"), Id);
        WorkingDirectory.SaveToXml(S::AppendChildText(node, QStringLiteral("workingdirectory"), QString()));
        S::AppendChildText(node, QStringLiteral("lastprojectnumber"), QString::number(LastProjectNumber));
        if (UpdatedProjectTemplateDefinition.isValid())
            S::AppendChildText(node, QStringLiteral("updatedProjectTemplateDefinition"),
                               S::DateTimeToStr(UpdatedProjectTemplateDefinition));
        if (!Options.isEmpty()) {
            const pugi::xml_node options = S::AppendChildText(node, QStringLiteral("options"), QString());
            for (const QString &pair : Options) {
                // Splits at the first '=', the counterpart of OptionValue: "a=b=c" becomes the
                // name "a" with the text "b=c".
                const qsizetype eq = pair.indexOf(u'=');
                const pugi::xml_node option =
                    S::AppendChildText(options, QStringLiteral("option"), eq < 0 ? QString() : pair.mid(eq + 1));
                S::SetAttribute(option, QStringLiteral("name"), eq < 0 ? pair : pair.left(eq));
            }
        }
    }
    PELVARO_RETHROW("%s.Save", ClassName())
}

void TPluginConcreteUserSettings::Assign(const IXmlObject &other)
{
    // The cast to a reference throws std::bad_cast when other is of another type, before any field
    // has been changed.
    const auto &o = dynamic_cast<const TPluginConcreteUserSettings &>(other);
    Id = o.Id;
    LastProjectNumber = o.LastProjectNumber;
    WorkingDirectory.Assign(o.WorkingDirectory);
    UpdatedProjectTemplateDefinition = o.UpdatedProjectTemplateDefinition;
    Options = o.Options;
}

bool TPluginConcreteUserSettings::Equals(const IXmlObject &other) const
{
    // The pointer cast gives null for another type, which counts as unequal instead of throwing.
    // The option lists are compared in order and with case, so the same options in another order
    // count as a difference.
    const auto *o = dynamic_cast<const TPluginConcreteUserSettings *>(&other);
    return o && Id == o->Id && LastProjectNumber == o->LastProjectNumber
        && WorkingDirectory.Equals(o->WorkingDirectory)
        && UpdatedProjectTemplateDefinition == o->UpdatedProjectTemplateDefinition && Options == o->Options;
}

// ---------------------------------------------------------------------------
// Advanced mode and explorer

void TPluginsUserSettingsAdvancedMode::LoadFromXml(const pugi::xml_node &node)
{
    // "active" and the whole grid are required. A missing "imageareaseparation" leaves the current
    // value in place, unlike the two switches at the end of the explorer's load, which fall back
    // to true.
    PELVARO_TRY
    {
        Active = S::StrToBool(S::RequireChildText(node, QStringLiteral("active")));
        QString text;
        if (S::OptionalChildText(node, QStringLiteral("imageareaseparation"), text))
            ImageAreaSeparation = S::StrToBool(text);
        const pugi::xml_node grid = S::RequireChild(node, QStringLiteral("grid"));
        GridActive = S::StrToBool(S::RequireChildText(grid, QStringLiteral("active")));
        GridVisible = S::StrToBool(S::RequireChildText(grid, QStringLiteral("visible")));
    }
    PELVARO_RETHROW("%s.Load", QStringLiteral("TPluginsUserSettingsAdvancedMode"))
}

void TPluginsUserSettingsAdvancedMode::SaveToXml(const pugi::xml_node &node) const
{
    PELVARO_TRY
    {
        S::AppendChildText(node, QStringLiteral("active"), S::BoolToStr(Active));
        S::AppendChildText(node, QStringLiteral("imageareaseparation"), S::BoolToStr(ImageAreaSeparation));
        const pugi::xml_node grid = S::AppendChildText(node, QStringLiteral("grid"), QString());
        S::AppendChildText(grid, QStringLiteral("active"), S::BoolToStr(GridActive));
        S::AppendChildText(grid, QStringLiteral("visible"), S::BoolToStr(GridVisible));
    }
    PELVARO_RETHROW("%s.Save", QStringLiteral("TPluginsUserSettingsAdvancedMode"))
}

void TPluginsUserSettingsExplorer::LoadFromXml(const pugi::xml_node &node)
{
    // Values are compared in lower case, so the mixed-case "exifCaptureDate" that SaveToXml writes
    // is recognised again. An unknown value throws, while a missing sort direction or display
    // keeps the present setting.
    PELVARO_TRY
    {
        const QString sorting = S::RequireChildText(node, QStringLiteral("sorting"));
        const QString s = lower(sorting);
        if (s == u"filename")
            Sorting = 0;
        else if (s == u"filedate")
            Sorting = 1;
        else if (s == u"exifcapturedate")
            Sorting = 2;
        else
            throw Exception(Format("Value %s is not a valid sorting", sorting));

        QString text;
        if (S::OptionalChildText(node, QStringLiteral("sortdirection"), text)) {
            const QString d = lower(text);
            if (d == u"ascending")
                SortDirection = 0;
            else if (d == u"descending")
                SortDirection = 1;
            else
                throw Exception(Format("Value %s is not a valid sort direction", text));
        }
        if (S::OptionalChildText(node, QStringLiteral("display"), text)) {
            const QString d = lower(text);
            if (d == u"thumbssmall")
                Display = 0;
            else if (d == u"thumbsmedium")
                Display = 1;
            else if (d == u"thumbslarge")
                Display = 2;
            else if (d == u"details")
                Display = 3;
            else
                throw Exception(Format("Value %s not a valid display type", text));
        } else if (S::OptionalChildText(node, QStringLiteral("thumbsize"), text)) {
            // Reached only when "display" is missing, so that element wins if both exist. There is
            // no word for the details view here, so the result is 0 to 2.
            const QString d = lower(text);
            if (d == u"small")
                Display = 0;
            else if (d == u"medium")
                Display = 1;
            else if (d == u"large")
                Display = 2;
            else
                throw Exception(Format("Value %s not a valid thumbsize", text));
        }
        PreviewOnHover = true;
        if (S::OptionalChildText(node, QStringLiteral("previewOnHover"), text))
            PreviewOnHover = S::StrToBool(text);
        ImageSelectionSynchronization = true;
        if (S::OptionalChildText(node, QStringLiteral("imageSelectionSynchronization"), text))
            ImageSelectionSynchronization = S::StrToBool(text);
    }
    PELVARO_RETHROW("%s.Load", QStringLiteral("TPluginsUserSettingsExplorer"))
}

void TPluginsUserSettingsExplorer::SaveToXml(const pugi::xml_node &node) const
{
    // The position of each word in these tables is the number LoadFromXml assigns to it, so both
    // must change together. The remainder keeps a value past the end inside its table: a Sorting
    // of 4 would be written as "filedate".
    PELVARO_TRY
    {
        static const char *const sortings[] = {"filename", "filedate", "exifCaptureDate"};
        static const char *const directions[] = {"ascending", "descending"};
        static const char *const thumbs[] = {"small", "medium", "large", "medium"};
        static const char *const displays[] = {"thumbsSmall", "thumbsMedium", "thumbsLarge", "details"};
        S::AppendChildText(node, QStringLiteral("sorting"), QString::fromLatin1(sortings[Sorting % 3]));
        S::AppendChildText(node, QStringLiteral("sortdirection"), QString::fromLatin1(directions[SortDirection % 2]));
        S::AppendChildText(node, QStringLiteral("thumbs"), QString::fromLatin1(thumbs[Display % 4]));
        S::AppendChildText(node, QStringLiteral("display"), QString::fromLatin1(displays[Display % 4]));
        S::AppendChildText(node, QStringLiteral("previewOnHover"), S::BoolToStr(PreviewOnHover));
        S::AppendChildText(node, QStringLiteral("imageSelectionSynchronization"),
                           S::BoolToStr(ImageSelectionSynchronization));
    }
    PELVARO_RETHROW("%s.Save", QStringLiteral("TPluginsUserSettingsExplorer"))
}

// ---------------------------------------------------------------------------
// The plug-ins element

TPluginsUserSettings::TPluginsUserSettings()
    : m_entries(std::make_unique<TPluginConcreteUserSettings>()),
      m_referenceEntries(std::make_unique<TPluginConcreteUserSettings>())
{
}

TPluginsUserSettings::~TPluginsUserSettings() = default;

// The list takes over the entry; the returned pointer does not own it and must not be deleted by
// the caller.
TPluginConcreteUserSettings *TPluginsUserSettings::Add(std::unique_ptr<TPluginConcreteUserSettings> entry)
{
    return static_cast<TPluginConcreteUserSettings *>(m_entries.Add(std::move(entry)));
}

// Ids are compared ignoring case and the first match wins. A missing id gives nullptr here,
// whereas GetPluginSetting throws, so use this one when the entry may be absent.
TPluginConcreteUserSettings *TPluginsUserSettings::FindPluginSetting(const QString &id) const
{
    for (int i = 0; i < m_entries.Count(); ++i) {
        auto *entry = Entry(i);
        if (entry->Id.compare(id, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return nullptr;
}

TPluginConcreteUserSettings *TPluginsUserSettings::GetPluginSetting(const QString &id) const
{
    if (auto *entry = FindPluginSetting(id))
        return entry;
    throw Exception(Format("%s.GetPluginSetting: Pluginsetting for id %s not found", ClassName(), id));
}

void TPluginsUserSettings::LoadFromXml(const pugi::xml_node &node)
{
    m_entries.LoadFromXml(node, QStringLiteral("plugin"), false);
    // A missing "advancedMode" or "explorer" is accepted and leaves the values that object already
    // holds.
    if (const pugi::xml_node advanced = node.child("advancedMode"))
        AdvancedMode.LoadFromXml(advanced);
    if (const pugi::xml_node explorer = node.child("explorer"))
        Explorer.LoadFromXml(explorer);
    // Must come last, so that the loaded values become the reference. If a part throws, this is
    // skipped and the old reference stays.
    ResetModified();
}

void TPluginsUserSettings::SaveToXml(const pugi::xml_node &node)
{
    // An xml_node is only a handle, so the copy changes the same document while allowing the calls
    // that modify it. The old children go first; otherwise a second save would append every
    // plug-in again.
    pugi::xml_node n = node;
    while (n.first_child())
        n.remove_child(n.first_child());
    for (int i = 0; i < m_entries.Count(); ++i)
        Entry(i)->SaveToXml(n.append_child("plugin"));
    AdvancedMode.SaveToXml(n.append_child("advancedMode"));
    Explorer.SaveToXml(n.append_child("explorer"));
    ResetModified();
}

void TPluginsUserSettings::ResetModified()
{
    // Copies the values, so later edits to the live objects do not reach the reference.
    m_referenceAdvancedMode.Assign(AdvancedMode);
    m_referenceExplorer.Assign(Explorer);
    m_referenceEntries.Assign(m_entries);
    Modified = false;
}

bool TPluginsUserSettings::IsModified() const
{
    // An edit that is undone by hand counts as unmodified again, because values are compared.
    // Setting Modified overrides this and reports a change until the next load, save or reset.
    return Modified || !(m_referenceAdvancedMode == AdvancedMode) || !(m_referenceExplorer == Explorer)
        || !m_referenceEntries.Equals(m_entries);
}

} // namespace pelvaro
