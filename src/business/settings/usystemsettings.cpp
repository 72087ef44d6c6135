/*
 * Fills the read-only system settings from an XML document and answers questions about them.
 * LoadFromXml reads the sections in turn into public lists and fields, and the lookup methods then
 * scan those lists, so their answers depend on the last load. Pairs such as quality factors are
 * kept as "name=value" texts that a lookup matches by prefix. Lists are emptied before they are
 * refilled, which ends the life of pointers and references handed out by FindServer,
 * GetFirstServer and FindImageQuality. Where entries can repeat, the scan direction decides which
 * one wins, and it differs between lookups.
 */
#include "usystemsettings.h"

#include "system/uexception.h"

#include <QFileInfo>
#include <pugixml.hpp>

namespace pelvaro {

namespace {
QString extensionOf(const QString &fileName)
{
    // The directory part is dropped first, so a dot in a folder name does not count: "v1.2/photo"
    // has no extension, while "v1.2/photo.old.JPG" gives "JPG". The result has no dot and keeps
    // its case, so callers have to compare ignoring case.
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1);
}

// Swaps the caller's two variables in place so that the shorter side comes first: 1500 x 1000
// becomes 1000 x 1500. Pass copies if the original orientation is still needed.
QString portrait(int &w, int &h)
{
    if (w > h)
        std::swap(w, h);
    return QString();
}

int intAttribute(const pugi::xml_node &node, const char *name)
{
    return TSettings::StrToInt32(TSettings::Attribute(node, QString::fromLatin1(name)));
}
} // namespace

// ---------------------------------------------------------------------------

void TSystemSettingsServer::Assign(const TSystemSettingsServer &other)
{
    Host = other.Host;
    User = other.User;
    Password = other.Password;
    FtpPort = other.FtpPort;
}

// user := before the first ":"; of the rest, password := before the first "@",
// host := behind it. Without ":" the user is empty and the whole text is parsed
// for "@"; without "@" the password is empty and the host is the whole rest.
void TSystemSettingsServer::ParseServerString(const QString &text)
{
    QString rest = text;
    // The colon is looked for before the "@", so a later colon stays in the host: "u:p@h:8080"
    // gives user "u", password "p" and host "h:8080". The password may contain ":" but ends at the
    // first "@".
    const qsizetype colon = rest.indexOf(u':');
    if (colon >= 0) {
        User = rest.left(colon);
        rest = rest.mid(colon + 1);
    } else {
        // Cleared explicitly because the object may already hold a user from an earlier parse; the
        // password below is treated the same way.
        User.clear();
    }
    const qsizetype at = rest.indexOf(u'@');
    if (at >= 0) {
        Password = rest.left(at);
        Host = rest.mid(at + 1);
    } else {
        Password.clear();
        Host = rest;
    }
}

// ---------------------------------------------------------------------------

TSystemSettings::TSystemSettings() = default;
TSystemSettings::~TSystemSettings() = default;

std::unique_ptr<TSystemSettingsUrls> TSystemSettings::CreateUrls() const
{
    return std::make_unique<TSystemSettingsUrls>();
}

TSystemSettingsUrls &TSystemSettings::Urls() const
{
    // Created on first use and not in the constructor, where a virtual call would not reach a
    // derived class's CreateUrls. The member is mutable so that const readers can trigger this.
    // The object is then kept, so a later load overwrites its fields and references to it stay
    // valid.
    if (!m_urls)
        m_urls = CreateUrls();
    return *m_urls;
}

void TSystemSettings::Save()
{
    throw Exception(QStringLiteral("TSystemSettings.Save: Unsupported Method"));
}

void TSystemSettings::LoadFromXml(pugi::xml_document &doc)
{
    const pugi::xml_node root = doc.document_element();
    Version = Attribute(root, QStringLiteral("version"));

    // Emptied first because the same object can be loaded again; otherwise the entries of the
    // previous load would remain in front of the new ones. The other lists below follow the same
    // rule.
    Files.clear();
    // pugixml lists comments and text nodes among the children as well, hence the element test
    // here and in the loops below.
    for (pugi::xml_node c = RequireChild(root, QStringLiteral("files")).first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            Files << NodeText(c);

    const pugi::xml_node internet = RequireChild(root, QStringLiteral("internet"));
    const pugi::xml_node urls = RequireChild(internet, QStringLiteral("urls"));
    TSystemSettingsUrls &u = Urls();
    u.Version = RequireChildText(urls, QStringLiteral("version"));
    u.System = RequireChildText(urls, QStringLiteral("system"));
    u.Order = RequireChildText(urls, QStringLiteral("order"));
    u.Check = RequireChildText(urls, QStringLiteral("check"));
    u.Upload = RequireChildText(urls, QStringLiteral("upload"));
    u.Articles = ReadChildText(urls, QStringLiteral("articles"), QString(), true);
    u.Bon = RequireChildText(urls, QStringLiteral("bon"));
    u.Card = RequireChildText(urls, QStringLiteral("card"));
    u.PluginDownload = ReadChildText(urls, QStringLiteral("plugindownload"), QString(), false);
    u.PluginProjectTemplate = ReadChildText(urls, QStringLiteral("pluginprojecttemplate"), QString(), false);
    u.PrepareFtp = ReadChildText(urls, QStringLiteral("prepareftp"), QString(), false);
    u.Support = ReadChildText(urls, QStringLiteral("support"), QString(), false);
    u.SupportFile = ReadChildText(urls, QStringLiteral("supportfile"), QString(), false);

    Servers.clear();
    for (pugi::xml_node c = RequireChild(internet, QStringLiteral("servers")).first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        // A new object for each element, so no value of the previous server can carry over.
        TSystemSettingsServer server;
        const QString id = Attribute(c, QStringLiteral("id"));
        // Servers without an id share the id 0, so FindServer(0) returns the last of them.
        server.Id = id.isEmpty() ? 0 : StrToInt32(id);
        server.ParseServerString(NodeText(c));
        const QString ftpPort = Attribute(c, QStringLiteral("ftpport"));
        server.FtpPort = ftpPort.isEmpty() ? 21 : StrToInt32(ftpPort);
        Servers.push_back(server);
    }

    HttpTimeout = StrToInt32(ReadChildText(internet, QStringLiteral("httptimeout"), QStringLiteral("0"), false));
    QString text;
    // The text is compared only if the element was found, so a missing element gives false
    // whatever the variable holds.
    Jpeg2000Upload = OptionalChildText(internet, QStringLiteral("uploadfileformat"), text)
        && text.compare(QStringLiteral("jp2"), Qt::CaseInsensitive) == 0;
    // An empty text selects rmImageMagick, but an unknown name makes StrToResizeMethod throw,
    // which ends the load at this point.
    Resize = StrToResizeMethod(ReadChildText(internet, QStringLiteral("resizemethod"), QString(), false));
    UploadSizeLimit = StrToInt32(ReadChildText(internet, QStringLiteral("uploadsizelimit"), QStringLiteral("0"), false));

    // The element name becomes the key: an element jpg with the text 85 is stored as "jpg=85", the
    // form GetQualityFactor searches for. The section may be absent; the list then stays empty and
    // the lookup falls back to its default.
    QualityFactors.clear();
    if (const pugi::xml_node q = root.child("qualityfactor"))
        for (pugi::xml_node c = q.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element)
                QualityFactors << NodeName(c) + u'=' + NodeText(c);

    // Document order is kept and matters here: FindImageQuality walks from the back and expects
    // the higher levels to come last.
    ImageQualities.clear();
    if (const pugi::xml_node levels = root.child("imagequalities")) {
        PELVARO_TRY
        {
            for (pugi::xml_node c = levels.first_child(); c; c = c.next_sibling()) {
                if (c.type() != pugi::node_element)
                    continue;
                TSystemSettingsImageQuality level;
                level.Title = Attribute(c, QStringLiteral("title"));
                level.Width = intAttribute(c, "width");
                level.Height = intAttribute(c, "height");
                level.FileName = Attribute(c, QStringLiteral("filename"));
                ImageQualities.push_back(level);
            }
        }
        PELVARO_RETHROW("error in %s.Load", ClassName())
    }

    SupportTopics.clear();
    if (const pugi::xml_node support = root.child("support"))
        for (pugi::xml_node g = support.first_child(); g; g = g.next_sibling())
            if (g.type() == pugi::node_element)
                LaodSupportTopicGroup(g);

    TransferSizes.clear();
    for (pugi::xml_node c = RequireChild(root, QStringLiteral("transfersizes")).first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            TransferSizes << Attribute(c, QStringLiteral("name")) + u'=' + NodeText(c);

    PluginVersions.clear();
    for (pugi::xml_node c = RequireChild(root, QStringLiteral("pluginversions")).first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        TSystemSettingsPlugin p;
        // The element name serves as the plug-in's key for GetPluginVersion; the title attribute
        // is not used for the search.
        p.Name = NodeName(c);
        p.Title = Attribute(c, QStringLiteral("title"));
        p.Description = Attribute(c, QStringLiteral("description"));
        p.CurrentVersion = Attribute(c, QStringLiteral("currVersion"));
        p.MinimumVersion = Attribute(c, QStringLiteral("minVersion"));
        p.MinimumBuild = Attribute(c, QStringLiteral("minBuild"));
        PluginVersions.push_back(p);
    }

    Dpi = StrToInt32(RequireChildText(root, QStringLiteral("dpi")));
    // Both sizes are held as double but are read through the integer conversion, so the file has
    // to give whole numbers.
    MinSize = static_cast<double>(StrToInt32(RequireChildText(root, QStringLiteral("minsize"))));
    WarnSize = static_cast<double>(StrToInt32(RequireChildText(root, QStringLiteral("warnsize"))));
    // The default is set again on each load, so a file without the element gives 40 even if an
    // earlier load had set another value. BurningFillPercent below works the same way with 97.
    ResizeMegapixelMax = 40;
    if (OptionalChildText(root, QStringLiteral("resizemegapixelmax"), text))
        ResizeMegapixelMax = StrToInt32(text);
    BurningFillPercent = 97;
    if (OptionalChildText(root, QStringLiteral("burningfillpercent"), text))
        BurningFillPercent = StrToInt32(text);
}

// Appends the topics of one group to the flat SupportTopics list and repeats the group's title in
// each entry, so the grouping can be rebuilt from the list. It does not clear the list;
// LoadFromXml does that once before the first group.
void TSystemSettings::LaodSupportTopicGroup(const pugi::xml_node &group)
{
    PELVARO_TRY
    {
        for (pugi::xml_node c = group.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element)
                continue;
            // The parent is the group element passed in, so this really checks that element's own
            // name, ignoring case. As the check sits inside the loop, a wrongly named element
            // without child elements passes unnoticed.
            const QString parentName = NodeName(c.parent());
            if (parentName.compare(QStringLiteral("group"), Qt::CaseInsensitive) != 0)
                throw Exception(Format("%s.Load: topic parent is supposed to be group and is %s", ClassName(), parentName));
            SupportTopics.push_back({Attribute(c, QStringLiteral("title")), Attribute(group, QStringLiteral("title"))});
        }
    }
    PELVARO_RETHROW("%s.LaodSupportTopicGroup", ClassName())
}

const TSystemSettingsServer &TSystemSettings::GetFirstServer() const
{
    // front() on an empty vector is undefined behaviour, so the empty case has to be turned into
    // an exception first.
    if (Servers.empty())
        throw Exception(QStringLiteral("List index out of bounds (0)"));
    return Servers.front();
}

const TSystemSettingsServer *TSystemSettings::FindServer(int id) const
{
    // The loop goes on after a hit, so with duplicate ids the last entry wins. The pointer refers
    // into Servers and is valid only until that vector changes.
    const TSystemSettingsServer *found = nullptr;
    for (const auto &s : Servers)
        if (s.Id == id)
            found = &s;
    return found;
}

bool TSystemSettings::IsSupportedFile(const QString &fileName) const
{
    const QString ext = extensionOf(fileName);
    // Names without a dot, or ending in one, are rejected before the list is searched. Otherwise
    // "photo.JPG" is accepted if Files holds "jpg"; the entries must be written without a dot.
    if (ext.isEmpty())
        return false;
    for (const QString &f : Files)
        if (f.compare(ext, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

int TSystemSettings::GetQualityFactor(const QString &fileName) const
{
    QString ext = extensionOf(fileName);
    // Both spellings share the "jpg" entry. "photo.JPEG" becomes "jpg", the prefix is "jpg=", and
    // the entry "jpg=85" yields 85. A factor stored under "jpeg" is therefore not consulted.
    if (ext.compare(QStringLiteral("jpeg"), Qt::CaseInsensitive) == 0)
        ext = QStringLiteral("jpg");
    // The "=" belongs to the prefix so that a short extension cannot match a longer key: "jp="
    // does not fit "jpg=85". The first matching entry wins.
    const QString prefix = ext + u'=';
    for (const QString &pair : QualityFactors)
        if (pair.startsWith(prefix, Qt::CaseInsensitive))
            return StrToInt32(pair.mid(prefix.size()));
    // Quality used for extensions without an entry, including file names that have no extension.
    return 90;
}

QString TSystemSettings::GetPluginVersion(const QString &pluginName, int kind) const
{
    // The first entry with the name wins. The kind is checked only after a name has matched, so an
    // unknown plug-in gives an empty string even for an invalid kind, while a known one throws.
    for (const auto &p : PluginVersions) {
        if (p.Name.compare(pluginName, Qt::CaseInsensitive) != 0)
            continue;
        switch (kind) {
        case 0:
            return p.CurrentVersion;
        case 1:
            return p.MinimumVersion;
        case 2:
            return p.MinimumBuild;
        default:
            throw Exception(Format("GetPluginVersion: VersionType %d not known", kind));
        }
    }
    return QString();
}

QString TSystemSettings::ResizeMethodToStr(std::uint8_t method)
{
    // Values outside the enum are written as "imagemagick" and do not raise an error, unlike
    // unknown texts in StrToResizeMethod. The three names must stay the same in both methods so
    // that a value survives the round trip.
    switch (method) {
    case rmStretchBlt:
        return QStringLiteral("stretchblt");
    case rmBitmap32:
        return QStringLiteral("bitmap32");
    default:
        return QStringLiteral("imagemagick");
    }
}

std::uint8_t TSystemSettings::StrToResizeMethod(const QString &text)
{
    const QString t = text.toLower();
    if (t.isEmpty() || t == u"imagemagick")
        return rmImageMagick;
    if (t == u"stretchblt")
        return rmStretchBlt;
    if (t == u"bitmap32")
        return rmBitmap32;
    throw Exception(Format("Invalid ResizeMethod %s", text));
}

const TSystemSettingsImageQuality *TSystemSettings::FindImageQuality(int width, int height) const
{
    // Image and level are both turned to portrait, so orientation plays no part. With levels 600 x
    // 800 and 1200 x 1600, an image of 1500 x 1000 becomes 1000 x 1500; it misses the second level
    // because 1000 < 1200 and gets the first.
    portrait(width, height);
    for (auto it = ImageQualities.rbegin(); it != ImageQualities.rend(); ++it) {
        // Copies, because portrait changes its arguments and the stored level must keep its own
        // orientation.
        int w = it->Width;
        int h = it->Height;
        portrait(w, h);
        if (width >= w && height >= h)
            return &*it;
    }
    return nullptr;
}

} // namespace pelvaro
