#include "upluginprojektpagelayout.h"

#include "plugin/common/model/upluginvaluetext.h"
#include "plugin/common/model/urtfcodec.h"
#include "system/files/ufiletools.h"
#include "system/uexception.h"

#include <QFile>
#include <QFileInfo>
#include <QRectF>
#include <QRegularExpression>
#include <QScopeGuard>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string_view>
#include <fcntl.h>
#include <pugixml.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace pelvaro {

namespace V = PluginValueText;
using ST = TPluginProjektPageLayoutSideType;
using SideMode = TPluginProjektPageLayoutSideMode;

namespace {

QString WithDelimiter(const QString &folder)
{
    if (folder.isEmpty() || folder.endsWith(u'/') || folder.endsWith(u'\\'))
        return folder;
    return folder + u'/';
}

// Calls f for each element among the node's children. Every child but a
// comment counts as an entry, and more than kMaxEntries raise "Too many
// entries in %s (more than %d)" before f sees the one too many.
template <class F>
void ForEachChild(const pugi::xml_node &node, const char *what, F f)
{
    // A text standing first in the element is kept as the element's value
    // (ParseLayout) and counts as the entry it would otherwise be.
    auto tooMany = [what] {
        return Exception(Format("Too many entries in %s (more than %d)", QString::fromUtf8(what),
                                TPluginProjektPageLayout::kMaxEntries));
    };
    if (V::RecordsReadable()) {
        const V::TXmlNodeRecord *record = V::RecordOf(node);
        if (!record)
            return;
        int count = record->Value && *record->Value ? 1 : 0;
        for (V::TXmlNodeRecord *child = record->FirstChild; child; child = child->NextSibling) {
            const pugi::xml_node_type type = V::RecordType(child);
            if (type == pugi::node_comment)
                continue;
            if (++count > TPluginProjektPageLayout::kMaxEntries)
                throw tooMany();
            if (type == pugi::node_element)
                f(V::NodeOf(child));
        }
        return;
    }
    int count = *node.value() ? 1 : 0;
    for (pugi::xml_node child = node.first_child(); V::Exists(child); child = child.next_sibling()) {
        const pugi::xml_node_type type = child.type();
        if (type == pugi::node_comment)
            continue;
        if (++count > TPluginProjektPageLayout::kMaxEntries)
            throw tooMany();
        if (type == pugi::node_element)
            f(child);
    }
}

// Refuses elements nested deeper than a settings file may nest them. pugixml
// walks the tree itself and shows us each node with its depth (the document
// element 0): cheaper than stepping from node to node through its calls. An
// element's leading text, kept as its value, stands one level below it.
class TLayoutDepthCheck : public pugi::xml_tree_walker
{
public:
    bool TooDeep = false;
    bool for_each(pugi::xml_node &node) override
    {
        const int level = depth();
        TooDeep = level > TSettings::MaxDepth
            || (level == TSettings::MaxDepth && node.type() == pugi::node_element && *node.value());
        return !TooDeep;
    }
};

// The same walk over the records in place (the document element at depth 0).
bool TooDeepRecords(const V::TXmlNodeRecord *document)
{
    const V::TXmlNodeRecord *node = document->FirstChild;
    int level = 0;
    while (node) {
        if (level >= TSettings::MaxDepth
            && (level > TSettings::MaxDepth
                || (V::RecordType(node) == pugi::node_element && node->Value && *node->Value)))
            return true;
        if (node->FirstChild) {
            node = node->FirstChild;
            ++level;
            continue;
        }
        while (!node->NextSibling) {
            node = node->Parent;
            if (node == document)
                return false;
            --level;
        }
        node = node->NextSibling;
    }
    return false;
}

void CheckDepth(pugi::xml_document &doc)
{
    bool tooDeep = false;
    if (V::RecordsReadable()) {
        tooDeep = TooDeepRecords(V::RecordOf(doc));
    } else {
        TLayoutDepthCheck check;
        doc.traverse(check);
        tooDeep = check.TooDeep;
    }
    if (tooDeep)
        throw Exception(Format("XML parse error: elements nested deeper than %d", TSettings::MaxDepth));
}

// Parses a layout file. Line ends are kept as they stand so a text area's rich
// text comes back byte for byte; files in an 8-bit encoding go through the
// settings parser, which converts them. UTF-8 files are parsed in place: the
// document points into the bytes, which must outlive it. A text that stands
// first in its element becomes the element's value instead of a node of its
// own (about a third fewer nodes); the readers take an element's text with
// child_value(), which finds it either way. Answers whether the document was
// parsed in place; bytes then ends in V::kReadSlack zero bytes after the file's.
bool ParseLayout(pugi::xml_document &doc, QByteArray &bytes)
{
    static const QRegularExpression declared(QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([^\"']*)[\"']"),
                                             QRegularExpression::CaseInsensitiveOption);
    // Only a prolog that names an encoding needs the expression, and the
    // expression looks no further than the first ">" of the first 256 bytes.
    char head[256];
    qsizetype n = std::min<qsizetype>(bytes.size(), sizeof head);
    if (const void *end = std::memchr(bytes.constData(), '>', static_cast<size_t>(n)))
        n = static_cast<const char *>(end) - bytes.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes[i];
        head[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
    }
    if (std::string_view(head, static_cast<size_t>(n)).find("encoding") != std::string_view::npos) {
        const auto m = declared.match(QString::fromLatin1(bytes.left(256)));
        if (m.hasMatch() && !m.captured(1).startsWith(QLatin1String("utf"), Qt::CaseInsensitive)) {
            TSettings::ParseDocument(doc, bytes);
            return false;
        }
    }
    const unsigned options = (pugi::parse_default & ~pugi::parse_eol) | pugi::parse_comments
        | pugi::parse_declaration | pugi::parse_doctype | pugi::parse_pi | pugi::parse_embed_pcdata;
    const qsizetype size = bytes.size();
    bytes.resize(size + static_cast<qsizetype>(V::kReadSlack), '\0');
    const pugi::xml_parse_result result =
        doc.load_buffer_inplace(bytes.data(), static_cast<size_t>(size), options, pugi::encoding_auto);
    if (!result)
        throw Exception(Format("XML parse error: %s at offset %d", QString::fromUtf8(result.description()),
                               static_cast<long long>(result.offset)));
    if (!doc.document_element())
        throw Exception(QStringLiteral("XML parse error: no document element"));
    CheckDepth(doc);
    return true;
}

// The bytes of a layout file into bytes, at most the limit. A template has
// hundreds of them, so the file is read with one open, one size query and one
// read, into the buffer of the file before when it is large enough.
void ReadLayoutFile(int folder, const QString &fileName, qsizetype nameStart, QByteArray &bytes)
{
    // The name as QFile::encodeName gives it: an ASCII name byte for byte
    // (what UTF-8 gives), without a buffer of its own when it is short. In an
    // open folder only the name in it is looked up.
    char shortPath[512];
    const char *path = shortPath;
    QByteArray longPath;
    const qsizetype length = fileName.size() - nameStart;
    const char16_t *chars = reinterpret_cast<const char16_t *>(fileName.constData()) + nameStart;
    qsizetype ascii = 0;
    if (length < qsizetype(sizeof shortPath))
        while (ascii < length && chars[ascii] < 0x80 && chars[ascii] != 0) {
            shortPath[ascii] = static_cast<char>(chars[ascii]);
            ++ascii;
        }
    if (ascii == length && length < qsizetype(sizeof shortPath)) {
        shortPath[length] = 0;
    } else {
        longPath = QFile::encodeName(fileName.mid(nameStart));
        path = longPath.constData();
    }
    // Not blocking: a pipe in place of a file must not hold the load.
    const int fd = ::openat(folder, path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw EInOutError(Format("Cannot open %s: %s", fileName, QString::fromLocal8Bit(std::strerror(errno))));
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw EInOutError(Format("Cannot read %s: %s", fileName, QString::fromLocal8Bit(std::strerror(errno))));
    if (!S_ISREG(st.st_mode))
        throw EInOutError(Format("Cannot open %s: not a regular file", fileName));
    if (st.st_size > TPluginProjektPageLayout::kMaxFileBytes)
        throw Exception(Format("File is larger than %d bytes", TPluginProjektPageLayout::kMaxFileBytes));
    // What the file holds, and what it grew by meanwhile, up to one byte over
    // the limit (a read of the whole limit would reserve it for every page).
    bytes.resize(static_cast<qsizetype>(st.st_size) + 1);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > TPluginProjektPageLayout::kMaxFileBytes)
                break;
            bytes.resize(std::min<qsizetype>(bytes.size() * 2, TPluginProjektPageLayout::kMaxFileBytes + 1));
        }
        const qsizetype asked = bytes.size() - filled;
        const ssize_t n = ::read(fd, bytes.data() + filled, static_cast<size_t>(asked));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw EInOutError(Format("Cannot read %s: %s", fileName, QString::fromLocal8Bit(std::strerror(errno))));
        filled += n;
        // A regular file gives less than asked for only at its end (the one
        // byte more asked for than its size tells it has not grown): no
        // further read to learn that.
        if (n < asked)
            break;
    }
    bytes.truncate(filled);
    if (bytes.size() > TPluginProjektPageLayout::kMaxFileBytes)
        throw Exception(Format("File is larger than %d bytes", TPluginProjektPageLayout::kMaxFileBytes));
}

// More than half of the area's width left of the spread's middle.
bool OnFirstPage(const TPluginProjektPageLayoutArea &a, int middle)
{
    if (a.Left >= middle)
        return false;
    if (static_cast<qint64>(a.Left) + a.Width < middle)
        return true;
    return a.Width != 0 && (static_cast<double>(middle) - a.Left) / a.Width * 100.0 > 50.0;
}

} // namespace

TPluginProjektPageLayoutSideType GetFirstSideType(SideMode mode)
{
    return mode == SideMode::smDouble ? ST::stLeft : ST::stSingle;
}

QList<ST> GetSideTypes(SideMode mode)
{
    if (mode == SideMode::smDouble)
        return {ST::stLeft, ST::stRight};
    return {ST::stSingle};
}

// --- background and side -----------------------------------------------------

namespace {

// An attribute's text; an absent one reads as the empty text.
QString LayoutText(const char *value)
{
    return V::SharedText(value ? value : "");
}

} // namespace

void TPluginProjektPageLayoutBackground::LoadFromXml(const pugi::xml_node &node)
{
    static constexpr std::string_view names[] = {"id",           "filename",           "filenamePreview",
                                                 "filenameOverlay", "textBgColor",     "textSelectionColor",
                                                 "textDefaultColor", "originalSize",   "doublesided"};
    enum { bId, bFileName, bPreview, bOverlay, bTextBgColor, bSelectionColor, bDefaultColor, bOriginalSize, bDoubleSided };
    const char *found[std::size(names)];
    V::FindAttributes(node, names, std::size(names), found);
    Id = LayoutText(found[bId]);
    FileName = LayoutText(found[bFileName]);
    FilenamePreview = LayoutText(found[bPreview]);
    FilenameOverlay = LayoutText(found[bOverlay]);
    if (!found[bTextBgColor])
        throw Exception(QStringLiteral("Attribute textBgColor not found in background"));
    TextBgColor = V::ReadColor(found[bTextBgColor]);
    auto color = [&found](int i) {
        const char *t = found[i];
        return !t || *t == 0 ? TColor(0) : V::ReadColor(t);
    };
    auto flag = [&found](int i) {
        const char *t = found[i];
        return t && *t != 0 && V::ReadBool(t);
    };
    TextSelectionColor = color(bSelectionColor);
    TextDefaultColor = color(bDefaultColor);
    OriginalSize = flag(bOriginalSize);
    DoubleSided = flag(bDoubleSided);
}

void TPluginProjektPageLayoutBackground::SaveToXml(const pugi::xml_node &node) const
{
    V::SetAttribute(node, "filename", FileName);
    V::SetAttribute(node, "id", Id);
    V::SetAttribute(node, "filenamePreview", FilenamePreview);
    V::SetAttribute(node, "textBgColor", V::WriteColor(TextBgColor));
    V::SetAttribute(node, "textSelectionColor", V::WriteColor(TextSelectionColor));
    V::SetAttribute(node, "originalSize", V::WriteBool(OriginalSize));
    V::SetAttribute(node, "textDefaultColor", V::WriteColor(TextDefaultColor));
    V::SetAttribute(node, "doublesided", V::WriteBool(DoubleSided));
    V::SetAttribute(node, "filenameOverlay", FilenameOverlay);
}

ST TPluginProjektPageLayoutSide::StringToSideType(const QString &text)
{
    if (text.compare(QLatin1String("left"), Qt::CaseInsensitive) == 0)
        return ST::stLeft;
    if (text.compare(QLatin1String("right"), Qt::CaseInsensitive) == 0)
        return ST::stRight;
    return ST::stSingle;
}

QString TPluginProjektPageLayoutSide::SideTypeToString(ST type)
{
    switch (type) {
    case ST::stLeft: return QStringLiteral("left");
    case ST::stRight: return QStringLiteral("right");
    default: return QStringLiteral("single");
    }
}

void TPluginProjektPageLayoutSide::LoadFromXml(const pugi::xml_node &node)
{
    // In the order the attributes are written.
    static constexpr std::string_view names[] = {"background", "enabled", "type", "layoutid", "userTemplateId"};
    enum { sBackground, sEnabled, sType, sLayoutId, sUserTemplateId };
    const char *found[std::size(names)];
    V::FindAttributes(node, names, std::size(names), found);
    const char *type = found[sType] ? found[sType] : "";
    if (V::Inline::SameWord(type, "left"))
        SideType = ST::stLeft;
    else if (V::Inline::SameWord(type, "right"))
        SideType = ST::stRight;
    else
        SideType = ST::stSingle;
    Enabled = !found[sEnabled] || V::ReadBool(found[sEnabled]);
    Background.Clear();
    Background.Id = LayoutText(found[sBackground]);
    LayoutId = LayoutText(found[sLayoutId]);
    UserTemplateId = LayoutText(found[sUserTemplateId]);
}

void TPluginProjektPageLayoutSide::SaveToXml(const pugi::xml_node &node) const
{
    V::SetAttribute(node, "background", Background.Id);
    V::SetAttribute(node, "enabled", V::WriteBoolNum(Enabled));
    V::SetAttribute(node, "type", SideTypeToString(SideType));
    V::SetAttribute(node, "layoutid", LayoutId);
    V::SetAttribute(node, "userTemplateId", UserTemplateId);
    V::SetAttribute(node, "ressourcePath", RessourcePath);
}

void TPluginProjektPageLayoutSide::Assign(const TPluginProjektPageLayoutSide &s)
{
    Background = s.Background;
    SideType = s.SideType;
    Enabled = s.Enabled;
    LayoutId = s.LayoutId;
    UserTemplateId = s.UserTemplateId;
    RessourcePath = s.RessourcePath;
}

void TPluginProjektPageLayoutSide::SetBackground(const TPluginProjektPageLayoutBackground *background)
{
    if (background)
        Background = *background;
    else
        Background.Clear();
}

namespace {

// The existing file of that name below the folder, its case ignored; empty when none.
QString ExistingFile(const QString &folder, const QString &name)
{
    if (folder.isEmpty())
        return QFileInfo(name).isFile() ? name : QString();
    const QString found = TFileTools::FindFileIgnoringCase(folder, name);
    return !found.isEmpty() && QFileInfo(found).isFile() ? found : QString();
}

// The name with the text put in front of its extension.
QString WithInfix(const QString &name, const QString &infix)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    if (dot <= slash)
        return name + infix;
    return name.left(dot) + infix + name.mid(dot);
}

} // namespace

QString TPluginProjektPageLayoutSide::ResolveFilename(const QString &fileName, bool tryVariants) const
{
    const QString folder = WithDelimiter(RessourcePath.isEmpty() ? Layout->Directory : RessourcePath);
    if (fileName.isEmpty())
        return folder;
    QString name = fileName;
    QString result = ExistingFile(folder, name);
    if (result.isEmpty())
        result = folder + name;
    if (Layout->FilenamePageExt) {
        const QString paged = WithInfix(name, u'_' + QStringLiteral("%1").arg(Layout->PageNumber, 2, 10, QLatin1Char('0')));
        if (const QString found = ExistingFile(folder, paged); !found.isEmpty()) {
            name = paged;
            result = found;
        }
    }
    if (tryVariants)
        for (const QString &variant : Layout->FilenameVariants)
            if (const QString found = ExistingFile(folder, WithInfix(name, variant)); !found.isEmpty())
                return found;
    return result;
}

QString TPluginProjektPageLayoutSide::GetBackgroundFilename() const
{
    return ResolveFilename(Background.FileName, true);
}

QString TPluginProjektPageLayoutSide::GetOverlayFilename() const
{
    return ResolveFilename(Background.FilenameOverlay, true);
}

QString TPluginProjektPageLayoutSide::GetPreviewFilename() const
{
    return ResolveFilename(Background.FilenamePreview.isEmpty() ? Background.FileName : Background.FilenamePreview, true);
}

bool TPluginProjektPageLayoutSide::HasBackgroundArea() const
{
    for (const auto &a : Layout->Areas)
        if (a->OwnerSide == SideType)
            if (auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(a.get()); image && image->IsBackground())
                return true;
    return false;
}

// --- the layout --------------------------------------------------------------

TPluginProjektPageLayout::TPluginProjektPageLayout()
{
    // The prototypes only make new areas: every layout shares the same two.
    static const std::shared_ptr<const TPluginProjektPageLayoutArea> image =
        std::make_shared<TPluginProjektPageLayoutImageArea>();
    static const std::shared_ptr<const TPluginProjektPageLayoutArea> text =
        std::make_shared<TPluginProjektPageLayoutTextArea>();
    Sides.reserve(2);
    Sides.push_back(std::make_unique<TPluginProjektPageLayoutSide>(this, ST::stSingle));
    AreaMappings.reserve(2);
    AreaMappings.push_back({QStringLiteral("imagearea"), image});
    AreaMappings.push_back({QStringLiteral("textarea"), text});
}

TPluginProjektPageLayout::~TPluginProjektPageLayout() = default;

std::unique_ptr<TPluginProjektPageLayout> TPluginProjektPageLayout::Create() const
{
    return std::make_unique<TPluginProjektPageLayout>();
}

void TPluginProjektPageLayout::Clear()
{
    Assign(*Create());
}

void TPluginProjektPageLayout::Hook(TPluginProjektPageLayoutArea &area)
{
    area.OnChange = [this](TPluginProjektPageLayoutArea &a) { UpdateAreaOwnerSide(a); };
}

namespace {

// " (area n on page p, file)": where the area read from a project's page file
// "NN.xml" (its NNth layout, from 0) stands for the customer, who counts the
// pages from 1: NN + 1, or 2 NN + 1 and 2 NN + 2 for a spread.
QString AreaPlace(const QString &loadedFrom, int area, bool spread)
{
    QString where = Format(" (area %d", area);
    bool number = false;
    const int n = loadedFrom.isEmpty() ? -1 : QFileInfo(loadedFrom).completeBaseName().toInt(&number);
    if (number && n >= 0 && n <= TPluginProjektPageLayout::kMaxEntries)
        where += spread ? Format(" on page %d or %d", 2 * n + 1, 2 * n + 2) : Format(" on page %d", n + 1);
    if (!loadedFrom.isEmpty())
        where += Format(", %s", loadedFrom);
    return where + u')';
}

} // namespace

void TPluginProjektPageLayout::LoadFromXml(pugi::xml_document &doc)
{
    const pugi::xml_node root = doc.document_element();
    static constexpr std::string_view attributeNames[] = {
        "id",         "name",        "filenamePageExt",        "vieworientation",
        "styleid",    "autofillid",  "autofillFilenameAsText", "autofillImageAsBackground"};
    enum { rId, rName, rPageExt, rOrientation, rStyleId, rAutofillId, rFilenameAsText, rImageAsBackground };
    const char *attributes[std::size(attributeNames)];
    V::FindAttributes(root, attributeNames, std::size(attributeNames), attributes);
    Id = LayoutText(attributes[rId]);
    Name = LayoutText(attributes[rName]);
    if (attributes[rPageExt] && *attributes[rPageExt])
        FilenamePageExt = V::ReadBool(attributes[rPageExt]);
    ViewOrientation = attributes[rOrientation] && V::Inline::SameWord(attributes[rOrientation], "portrait")
        ? TViewOrientation::voPortrait
        : TViewOrientation::voLandscape;
    StyleId = LayoutText(attributes[rStyleId]);
    AutofillId = LayoutText(attributes[rAutofillId]);
    if (attributes[rFilenameAsText] && *attributes[rFilenameAsText])
        AutofillFilenameAsText = V::ReadBool(attributes[rFilenameAsText]);
    if (attributes[rImageAsBackground])
        AutofillImageAsBackground = V::ReadBool(attributes[rImageAsBackground]);

    static constexpr std::string_view childNames[] = {"areas", "backgrounds", "sideOffsets", "sides"};
    enum { cAreas, cBackgrounds, cSideOffsets, cSides };
    pugi::xml_node children[std::size(childNames)];
    V::FindChildren(root, childNames, std::size(childNames), children);

    if (!V::Exists(children[cAreas]))
        V::RequireChild(root, "areas");
    // Room for the areas of most layouts at once.
    Areas.reserve(Areas.size() + 8);
    ForEachChild(children[cAreas], "areas", [this, &children](const pugi::xml_node &n) {
        const TPluginProjektPageLayoutArea *prototype = AreaClassOfElement(n.name());
        if (!prototype)
            return;
        std::unique_ptr<TPluginProjektPageLayoutArea> area = prototype->Create();
        try {
            area->LoadFromXml(n);
        } catch (const EAbort &) {
            throw;
        } catch (const std::exception &e) {
            // named as the customer counts: the area and its page
            int sides = 0;
            if (V::Exists(children[cSides]))
                ForEachChild(children[cSides], "sides", [&sides](const pugi::xml_node &) { ++sides; });
            const int index = static_cast<int>(Areas.size()) + 1;
            throw Exception(ExceptionChainText(e) + AreaPlace(LoadedFrom, index, sides == 2));
        }
        if (ViewOrientation == TViewOrientation::voPortrait)
            area->Transpose();
        area->ListIndex = static_cast<int>(Areas.size()) + 1;
        Hook(*area);
        Areas.push_back(std::move(area));
    });

    if (!V::Exists(children[cBackgrounds]))
        V::RequireChild(root, "backgrounds");
    const pugi::xml_node backgrounds = children[cBackgrounds];
    CustomPreviewFilename = V::Attribute(backgrounds, "customPreviewFilename");
    Backgrounds.reserve(Backgrounds.size() + 2);
    ForEachChild(backgrounds, "backgrounds", [this](const pugi::xml_node &n) {
        TPluginProjektPageLayoutBackground background;
        background.LoadFromXml(n);
        Backgrounds.push_back(std::move(background));
    });

    if (const pugi::xml_node offsets = children[cSideOffsets]; V::Exists(offsets))
        SideOffset.LoadFromXml(offsets);
    else
        SideOffset.Clear();

    if (const pugi::xml_node sides = children[cSides]; V::Exists(sides)) {
        // The side a new layout starts with is taken again, as a new one, for
        // the first side of the file.
        std::unique_ptr<TPluginProjektPageLayoutSide> spare;
        if (!Sides.empty())
            spare = std::move(Sides.front());
        Sides.clear();
        ForEachChild(sides, "sides", [this, &spare](const pugi::xml_node &n) {
            std::unique_ptr<TPluginProjektPageLayoutSide> side;
            if (spare) {
                side = std::move(spare);
                *side = TPluginProjektPageLayoutSide(this, ST::stSingle);
            } else {
                side = std::make_unique<TPluginProjektPageLayoutSide>(this, ST::stSingle);
            }
            side->LoadFromXml(n);
            if (const TPluginProjektPageLayoutBackground *bg = FindBackground(side->Background.Id))
                side->Background = *bg;
            Sides.push_back(std::move(side));
        });
        GetSided();
    }
}

namespace {

// What drawing an area for one page side costs at the finish.
struct TAreaDemand
{
    qint64 Pixels = 0;     // pixels drawn for the side
    qint64 Characters = 0; // characters its text may lay out
};

// The rectangle a turned area covers (about the centre of its unturned
// bounds): a turned piece is drawn through a picture of that size.
QRectF TurnedBounds(const TPluginProjektPageLayoutArea &area)
{
    const QRectF rect(area.Left, area.Top, std::max(area.Width, 0), std::max(area.Height, 0));
    if (area.Rotation % 360 == 0)
        return rect;
    const double angle = area.Rotation * 3.14159265358979323846 / 180.0;
    const double c = std::fabs(std::cos(angle));
    const double s = std::fabs(std::sin(angle));
    const double w = c * rect.width() + s * rect.height();
    const double h = s * rect.width() + c * rect.height();
    return QRectF(rect.center().x() - w / 2, rect.center().y() - h / 2, w, h);
}

// Whole pixels (a quarter turn's bounds are the area's, not a pixel more).
qint64 PixelsOf(const QRectF &rect)
{
    const auto whole = [](double v) { return static_cast<qint64>(std::ceil(std::max(v, 0.0) - 1e-6)); };
    return whole(rect.width()) * whole(rect.height());
}

// An area drawn for a side whose turned bounds meet it. A text is drawn
// whole (twice when it stands at the bottom or in the middle: a second
// picture of its size), whatever alignment the customer picks; a picture
// unturned only as far as the side shows it, and once more for its frame,
// which the customer may add to any picture; other kinds (a calendar) once.
// A turned piece costs its turned bounds. A picture no side shows (shown
// false) costs its bounds whole as well: the editor lays it out and loads its
// picture at its size like any other, wherever it lies.
TAreaDemand DemandOf(const TPluginProjektPageLayoutArea &area, const QRectF &bounds, const QRectF &side, bool shown)
{
    TAreaDemand demand;
    const bool turned = area.Rotation % 360 != 0;
    if (const auto *text = dynamic_cast<const TPluginProjektPageLayoutTextArea *>(&area)) {
        demand.Pixels = 2 * PixelsOf(bounds);
        demand.Characters = std::min<qint64>(text->Text.size(), RtfCodec::kMaxLaidOutCharacters);
    } else if (dynamic_cast<const TPluginProjektPageLayoutImageArea *>(&area)) {
        demand.Pixels = 2 * PixelsOf(turned || !shown ? bounds : bounds.intersected(side));
    } else {
        demand.Pixels = PixelsOf(bounds);
    }
    return demand;
}

} // namespace

std::optional<TAreaBudgetFault> AreaBudgetFault(const std::vector<const TPluginProjektPageLayoutArea *> &areaList,
                                                bool spread, int pageWidth, int pageHeight)
{
    using Layout = TPluginProjektPageLayout;
    const auto outOfRange = [](int value, int page) {
        const qint64 limit = qint64(page) * Layout::kMaxAreaPages;
        return page > 0 && (value < -limit || value > limit);
    };

    // Each side is drawn on its own with every area that reaches it: an
    // area over the fold is drawn for both sides.
    const int sideCount = spread ? 2 : 1;
    const QRectF sides[2] = {QRectF(0, 0, std::max(pageWidth, 0), std::max(pageHeight, 0)),
                             QRectF(std::max(pageWidth, 0), 0, std::max(pageWidth, 0), std::max(pageHeight, 0))};
    const bool sized = pageWidth > 0 && pageHeight > 0;
    const qint64 pixelBudget = qint64(std::max(pageWidth, 0)) * std::max(pageHeight, 0) * Layout::kMaxAreaPixelPages;
    qint64 areas[2] = {0, 0};
    qint64 pixels[2] = {0, 0};
    qint64 characters[2] = {0, 0};
    for (std::size_t i = 0; i < areaList.size(); ++i) {
        const TPluginProjektPageLayoutArea &area = *areaList[i];
        const int index = static_cast<int>(i);
        const int owner = spread && area.OwnerSide == ST::stRight ? 1 : 0;
        if (outOfRange(area.Width, pageWidth))
            return TAreaBudgetFault{TAreaBudgetFault::bfAreaWidth, index, owner, area.Width,
                                    qint64(pageWidth) * Layout::kMaxAreaPages};
        if (outOfRange(area.Height, pageHeight))
            return TAreaBudgetFault{TAreaBudgetFault::bfAreaHeight, index, owner, area.Height,
                                    qint64(pageHeight) * Layout::kMaxAreaPages};
        const QRectF bounds = TurnedBounds(area);
        bool meets[2] = {false, false};
        for (int side = 0; side < sideCount; ++side)
            meets[side] = sized && bounds.intersects(sides[side]);
        for (int side = 0; side < sideCount; ++side) {
            // an area no side shows is still one of its owner's in the
            // editor, which lays it out (a text whole) like any other
            if (!meets[side] && (meets[0] || meets[1] || side != owner))
                continue;
            if (++areas[side] > Layout::kMaxSideAreas)
                return TAreaBudgetFault{TAreaBudgetFault::bfAreaCount, index, side, areas[side], Layout::kMaxSideAreas};
            const TAreaDemand demand = DemandOf(area, bounds, sides[side], meets[0] || meets[1]);
            pixels[side] += demand.Pixels;
            characters[side] += demand.Characters;
            if (pixels[side] > pixelBudget)
                return TAreaBudgetFault{TAreaBudgetFault::bfPixels, index, side, pixels[side], pixelBudget};
            if (characters[side] > Layout::kMaxSideTextCharacters)
                return TAreaBudgetFault{TAreaBudgetFault::bfCharacters, index, side, characters[side],
                                        Layout::kMaxSideTextCharacters};
        }
    }
    return std::nullopt;
}

std::optional<TAreaBudgetFault> AreaBudgetFault(const TPluginProjektPageLayout &layout, int pageWidth, int pageHeight)
{
    std::vector<const TPluginProjektPageLayoutArea *> areas;
    areas.reserve(layout.Areas.size());
    for (const auto &area : layout.Areas)
        areas.push_back(area.get());
    return AreaBudgetFault(areas, layout.Sides.size() == 2, pageWidth, pageHeight);
}

void TPluginProjektPageLayout::CheckAreaSizes(int pageWidth, int pageHeight) const
{
    const std::optional<TAreaBudgetFault> fault = AreaBudgetFault(*this, pageWidth, pageHeight);
    if (!fault)
        return;
    // A project's page file "NN.xml" holds its NNth layout (from 0): the
    // pages the customer counts (from 1) are NN + 1, or 2 NN + 1 and 2 NN + 2
    // for a spread.
    const bool spread = Sides.size() == 2;
    int fileNumber = -1;
    if (!LoadedFrom.isEmpty()) {
        bool number = false;
        const int n = QFileInfo(LoadedFrom).completeBaseName().toInt(&number);
        if (number && n >= 0 && n <= kMaxEntries)
            fileNumber = n;
    }
    // The message names the area, the page it is on and the file the layout came from.
    QString where = Format(" (area %d", fault->AreaIndex + 1);
    if (fileNumber >= 0)
        where += Format(" on page %d", spread ? 2 * fileNumber + fault->Side + 1 : fileNumber + 1);
    if (!LoadedFrom.isEmpty())
        where += Format(", %s", LoadedFrom);
    where += u')';
    const auto value = static_cast<long long>(fault->Value);
    const auto limit = static_cast<long long>(fault->Limit);
    switch (fault->Kind) {
    case TAreaBudgetFault::bfAreaWidth:
    case TAreaBudgetFault::bfAreaHeight:
        throw Exception(Format("Value %d of %s is out of range (%d..%d)", value,
                               QString::fromLatin1(fault->Kind == TAreaBudgetFault::bfAreaWidth ? "width" : "height"),
                               -limit, limit)
                        + where);
    case TAreaBudgetFault::bfAreaCount:
        throw Exception(Format("Value %d of the areas on a page is out of range (0..%d)", value, limit) + where);
    case TAreaBudgetFault::bfPixels:
        throw Exception(Format("Value %d of the pixels a page's areas ask for is out of range (0..%d: %d pages)", value,
                               limit, kMaxAreaPixelPages)
                        + where);
    case TAreaBudgetFault::bfCharacters:
        throw Exception(Format("Value %d of the characters a page's texts may lay out is out of range (0..%d)", value,
                               limit)
                        + where);
    }
}

void TPluginProjektPageLayout::SaveToXml(const pugi::xml_node &root) const
{
    V::SetAttribute(root, "id", Id);
    V::SetAttribute(root, "name", Name);
    V::SetAttribute(root, "filenamePageExt", V::WriteBoolNum(FilenamePageExt));
    V::SetAttribute(root, "vieworientation", ViewOrientation == TViewOrientation::voPortrait
                                                 ? QStringLiteral("portrait")
                                                 : QStringLiteral("landscape"));
    V::SetAttribute(root, "styleid", StyleId);
    V::SetAttribute(root, "autofillid", AutofillId);
    V::SetAttribute(root, "autofillFilenameAsText", V::WriteBool(AutofillFilenameAsText));
    V::SetAttribute(root, "autofillImageAsBackground", V::WriteBool(AutofillImageAsBackground));

    pugi::xml_node areas = V::AddText(root, "areas", QString());
    for (const auto &area : Areas) {
        const QString name = GetAreaClassId(*area);
        std::unique_ptr<TPluginProjektPageLayoutArea> copy = area->Create();
        copy->Assign(*area);
        if (ViewOrientation == TViewOrientation::voPortrait)
            copy->Transpose();
        copy->SaveToXml(areas.append_child(name.toUtf8().constData()));
    }
    pugi::xml_node backgrounds = V::AddText(root, "backgrounds", QString());
    if (!CustomPreviewFilename.isEmpty())
        V::SetAttribute(backgrounds, "customPreviewFilename", CustomPreviewFilename);
    for (const auto &background : Backgrounds)
        background.SaveToXml(backgrounds.append_child("background"));
    if (SideOffset.IsStored())
        SideOffset.SaveToXml(V::AddText(root, "sideOffsets", QString()));
    pugi::xml_node sides = V::AddText(root, "sides", QString());
    for (const auto &side : Sides)
        side->SaveToXml(sides.append_child("side"));
}

namespace {

// The read buffer of this thread's last layout file, kept for the next one
// (the layouts of a template are alike in size) unless it grew large.
struct TLayoutReadBuffer
{
    QByteArray Bytes;
    bool InUse = false;
};
thread_local TLayoutReadBuffer t_layoutReadBuffer;
constexpr qsizetype kKeptReadBuffer = 1024 * 1024;

} // namespace

void TPluginProjektPageLayout::Load(const QString &fileName)
{
    LoadInFolder(AT_FDCWD, fileName, 0);
}

void TPluginProjektPageLayout::LoadInFolder(int folder, const QString &fileName, qsizetype nameStart)
{
    LoadWithBuffer(fileName, folder, nameStart, nullptr);
}

void TPluginProjektPageLayout::LoadRead(const QString &fileName, QByteArrayView bytes)
{
    LoadWithBuffer(fileName, AT_FDCWD, 0, &bytes);
}

// The file read (read: the bytes the caller has, copied) into this thread's
// read buffer, parsed there.
void TPluginProjektPageLayout::LoadWithBuffer(const QString &fileName, int folder, qsizetype nameStart,
                                              const QByteArrayView *read)
{
    try {
        QByteArray bytes;
        // A load within a load (a product's reader) reads into a buffer of its own.
        const bool borrowed = !t_layoutReadBuffer.InUse;
        if (borrowed) {
            bytes = std::move(t_layoutReadBuffer.Bytes);
            t_layoutReadBuffer.InUse = true;
        }
        const auto giveBack = qScopeGuard([&bytes, borrowed] {
            if (!borrowed)
                return;
            t_layoutReadBuffer.InUse = false;
            if (bytes.capacity() <= kKeptReadBuffer)
                t_layoutReadBuffer.Bytes = std::move(bytes);
        });
        if (read) {
            bytes.resize(read->size());
            if (!read->isEmpty())
                std::memcpy(bytes.data(), read->data(), static_cast<size_t>(read->size()));
        } else
            ReadLayoutFile(folder, fileName, nameStart, bytes);
        LoadedFrom = fileName;
        LoadBytes(fileName, bytes);
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &e) {
        throw CreateFmt("%s.Load(%s)", e, ClassName(), fileName);
    }
}

void TPluginProjektPageLayout::LoadBytes(const QString &fileName, QByteArray &bytes)
{
    pugi::xml_document doc; // parsed in place: after the bytes, so it goes first
    if (ParseLayout(doc, bytes)) {
        const V::TReadableRange inPlace(bytes.constData(), static_cast<std::size_t>(bytes.size()) - V::kReadSlack);
        LoadFromXml(doc);
    } else {
        LoadFromXml(doc);
    }
    // The file was opened by this name: an absolute one starts with "/".
    // The layouts of one folder share the text of their folder.
    if (fileName.startsWith(u'/')) {
        thread_local QString lastDirectory;
        const QStringView folder = QStringView(fileName).left(fileName.lastIndexOf(u'/') + 1);
        if (folder != lastDirectory)
            lastDirectory = folder.toString();
        Directory = lastDirectory;
    } else {
        Directory = WithDelimiter(QFileInfo(fileName).absolutePath());
    }
}

QString TPluginProjektPageLayout::PageFileName(int pageNumber)
{
    return QStringLiteral("%1.xml").arg(pageNumber, 2, 10, QLatin1Char('0'));
}

void TPluginProjektPageLayout::Save(const QString &folder) const
{
    pugi::xml_document doc;
    doc.append_child(pugi::node_declaration).append_attribute("version").set_value("1.0");
    SaveToXml(doc.append_child("pagelayout"));
    TFileTools::WriteFileAtomic(WithDelimiter(folder) + PageFileName(PageNumber), TSettings::SerializeDocument(doc));
}

void TPluginProjektPageLayout::Assign(const TPluginProjektPageLayout &s)
{
    Id = s.Id;
    Name = s.Name;
    ViewOrientation = s.ViewOrientation;
    FilenamePageExt = s.FilenamePageExt;
    StyleId = s.StyleId;
    AutofillId = s.AutofillId;
    AutofillFilenameAsText = s.AutofillFilenameAsText;
    AutofillImageAsBackground = s.AutofillImageAsBackground;
    FilenameVariants = s.FilenameVariants;
    PageNumber = s.PageNumber;
    PageWidth = s.PageWidth;
    SideOffset = s.SideOffset;
    std::vector<std::unique_ptr<TPluginProjektPageLayoutArea>> areas;
    for (const auto &area : s.Areas) {
        std::unique_ptr<TPluginProjektPageLayoutArea> copy = area->Create();
        copy->Assign(*area);
        Hook(*copy);
        areas.push_back(std::move(copy));
    }
    Areas = std::move(areas);
    CustomPreviewFilename = s.CustomPreviewFilename;
    Backgrounds = s.Backgrounds;
    std::vector<std::unique_ptr<TPluginProjektPageLayoutSide>> sides;
    for (const auto &side : s.Sides) {
        auto copy = std::make_unique<TPluginProjektPageLayoutSide>(this, side->SideType);
        copy->Assign(*side);
        sides.push_back(std::move(copy));
    }
    Sides = std::move(sides);
    Directory = s.Directory;
}

bool TPluginProjektPageLayout::HasContent() const
{
    for (const auto &area : Areas) {
        if (!area->HasContent())
            continue;
        if (dynamic_cast<const TPluginProjektPageLayoutTextArea *>(area.get()))
            return true;
        if (auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(area.get()); image && !image->IsBackground())
            return true;
    }
    return false;
}

TPluginProjektPageLayoutBackground *TPluginProjektPageLayout::FindBackground(const QString &id) const
{
    // Ids read from one file mostly share their characters: the same ones are equal at once.
    for (const auto &background : Backgrounds)
        if ((background.Id.constData() == id.constData() && background.Id.size() == id.size()) || background.Id == id)
            return const_cast<TPluginProjektPageLayoutBackground *>(&background);
    return nullptr;
}

void TPluginProjektPageLayout::ApplyOwnerSideRule(TPluginProjektPageLayoutArea &area) const
{
    if (GetSided() == SideMode::smSingle) {
        area.OwnerSide = ST::stSingle;
        return;
    }
    const bool leftEnabled = GetSide(ST::stLeft)->Enabled;
    area.OwnerSide = OnFirstPage(area, PageWidth) && leftEnabled ? ST::stLeft : ST::stRight;
}

TPluginProjektPageLayoutArea *TPluginProjektPageLayout::AddArea(std::unique_ptr<TPluginProjektPageLayoutArea> area,
                                                                bool ownerSide)
{
    if (ownerSide)
        ApplyOwnerSideRule(*area);
    Hook(*area);
    TPluginProjektPageLayoutArea *raw = area.get();
    TPluginProjektPageLayoutAreaAdder::Execute(std::move(area), Areas);
    return raw;
}

void TPluginProjektPageLayout::MoveArea(TPluginProjektPageLayoutArea *area, int index)
{
    auto it = std::find_if(Areas.begin(), Areas.end(), [area](const auto &a) { return a.get() == area; });
    if (it == Areas.end())
        return;
    std::unique_ptr<TPluginProjektPageLayoutArea> owned = std::move(*it);
    Areas.erase(it);
    index = std::clamp(index, 0, static_cast<int>(Areas.size()));
    Areas.insert(Areas.begin() + index, std::move(owned));
}

int TPluginProjektPageLayout::RemoveArea(TPluginProjektPageLayoutArea *area)
{
    auto it = std::find_if(Areas.begin(), Areas.end(), [area](const auto &a) { return a.get() == area; });
    if (it == Areas.end())
        return -1;
    const int index = static_cast<int>(it - Areas.begin());
    Areas.erase(it);
    return index;
}

SideMode TPluginProjektPageLayout::GetSided() const
{
    if (Sides.size() == 1 && Sides[0]->SideType == ST::stSingle)
        return SideMode::smSingle;
    if (Sides.size() == 2 && Sides[0]->SideType == ST::stLeft && Sides[1]->SideType == ST::stRight)
        return SideMode::smDouble;
    throw Exception(Format("%s.GetSided: Invalid Sided State (SideList.Count=%d, SideType1=%d,SideType2=%d)",
                           ClassName(), static_cast<int>(Sides.size()),
                           Sides.size() > 0 ? static_cast<int>(Sides[0]->SideType) : -1,
                           Sides.size() > 1 ? static_cast<int>(Sides[1]->SideType) : -1));
}

void TPluginProjektPageLayout::SetSided(SideMode mode)
{
    if (mode == GetSided())
        return;
    Sides.clear();
    for (ST type : GetSideTypes(mode)) {
        auto side = std::make_unique<TPluginProjektPageLayoutSide>(this, type);
        if (!Backgrounds.empty())
            side->Background = Backgrounds.front();
        Sides.push_back(std::move(side));
    }
}

TPluginProjektPageLayoutSide *TPluginProjektPageLayout::GetSide(ST type) const
{
    const SideMode mode = GetSided();
    if ((type == ST::stSingle && mode == SideMode::smSingle) || (type == ST::stLeft && mode == SideMode::smDouble))
        return Sides[0].get();
    if (type == ST::stRight && mode == SideMode::smDouble)
        return Sides[1].get();
    static const char *const types[] = {"stSingle", "stLeft", "stRight"};
    throw Exception(Format("%s.GetSide: Invalid combination of SideType %s and SideMode %s", ClassName(),
                           QString::fromUtf8(types[static_cast<int>(type)]),
                           mode == SideMode::smDouble ? QStringLiteral("smDouble") : QStringLiteral("smSingle")));
}

ST TPluginProjektPageLayout::GetOppositeSideType(ST type) const
{
    if (GetSided() == SideMode::smDouble) {
        if (type == ST::stLeft)
            return ST::stRight;
        if (type == ST::stRight)
            return ST::stLeft;
    }
    throw Exception(Format("%s.GetOppositeSideType: Invalid sidetype %d for getting opposite side", ClassName(),
                           static_cast<int>(type)));
}

QList<TPluginProjektPageLayoutArea *> TPluginProjektPageLayout::GetAreasOfSides(const std::set<ST> &types) const
{
    QList<TPluginProjektPageLayoutArea *> list;
    for (const auto &area : Areas)
        if (types.count(area->OwnerSide))
            list << area.get();
    return list;
}

void TPluginProjektPageLayout::UpdateAreaOwnerSide(TPluginProjektPageLayoutArea &area)
{
    ApplyOwnerSideRule(area);
}

bool TPluginProjektPageLayout::HasPageOfInterest(TPageOfInterest poi) const
{
    return std::any_of(Areas.begin(), Areas.end(), [poi](const auto &a) { return a->PageOfInterest == poi; });
}

bool TPluginProjektPageLayout::ContainsImageFile(const QString &fileName) const
{
    for (const auto &area : Areas) {
        auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(area.get());
        if (!image)
            continue;
        const QString &f = image->FileName;
        const int slash = std::max(f.lastIndexOf(u'/'), f.lastIndexOf(u'\\'));
        if (f.mid(slash + 1).compare(fileName, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void TPluginProjektPageLayout::EqualizeBgColors()
{
    TPluginProjektPageLayoutBgColorEqualizer::Execute(*this);
}

int TPluginProjektPageLayout::GetAreaCount(const QString &areaClassName, bool anyPageOnly) const
{
    int count = 0;
    for (const auto &area : Areas) {
        if (area->ClassName() != areaClassName)
            continue;
        if (anyPageOnly && area->PageOfInterest != TPageOfInterest::poiAny)
            continue;
        if (auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(area.get()); image && image->IsBackground())
            continue;
        ++count;
    }
    return count;
}

const TPluginProjektPageLayoutAreaMapping *TPluginProjektPageLayout::FindAreaMapping(const QString &elementName,
                                                                                     const QString &className) const
{
    const TPluginProjektPageLayoutAreaMapping *found = nullptr;
    for (const auto &m : AreaMappings) {
        if ((!elementName.isEmpty() && m.ElementName.compare(elementName, Qt::CaseInsensitive) == 0)
            || (!className.isEmpty() && m.AreaClass->ClassName().compare(className, Qt::CaseInsensitive) == 0))
            found = &m;
    }
    return found;
}

const TPluginProjektPageLayoutArea *TPluginProjektPageLayout::AreaClassOfElement(const char *name) const
{
    // The last mapping of that name wins, as in FindAreaMapping. The name as
    // registered (ASCII) is compared byte for byte first; a name whose first
    // letter differs in more than its case is passed over at once.
    const auto first = static_cast<unsigned char>(*name);
    for (auto m = AreaMappings.rbegin(); m != AreaMappings.rend(); ++m) {
        const qsizetype length = m->ElementName.size();
        const char16_t *chars = reinterpret_cast<const char16_t *>(m->ElementName.constData());
        if (length > 0 && first < 0x80 && chars[0] < 0x80 && (first | 0x20) != (chars[0] | 0x20))
            continue;
        qsizetype i = 0;
        while (i < length && name[i] != 0 && chars[i] < 0x80 && static_cast<unsigned char>(name[i]) == chars[i])
            ++i;
        if ((i == length && name[i] == 0) || V::SameWord(name, m->ElementName))
            return m->AreaClass.get();
    }
    return nullptr;
}

std::shared_ptr<const TPluginProjektPageLayoutArea> TPluginProjektPageLayout::GetAreaClass(const QString &elementName) const
{
    const TPluginProjektPageLayoutAreaMapping *m = FindAreaMapping(elementName, QString());
    return m ? m->AreaClass : nullptr;
}

QString TPluginProjektPageLayout::GetAreaClassId(const TPluginProjektPageLayoutArea &area) const
{
    const TPluginProjektPageLayoutAreaMapping *m = FindAreaMapping(QString(), area.ClassName());
    if (!m)
        throw Exception(Format("%s.GetAreaClassId: could not find classid for Class %s", ClassName(), area.ClassName()));
    return m->ElementName;
}

void TPluginProjektPageLayout::RegisterAreaClass(const QString &elementName,
                                                 std::shared_ptr<const TPluginProjektPageLayoutArea> areaClass)
{
    std::erase_if(AreaMappings, [&elementName](const auto &m) { return m.ElementName == elementName; });
    AreaMappings.push_back({elementName, std::move(areaClass)});
}

bool TPluginProjektPageLayout::HasDisabledSide() const
{
    if (GetSided() == SideMode::smSingle)
        return !Sides[0]->Enabled;
    return !(Sides[0]->Enabled && Sides[1]->Enabled);
}

// --- adder and equaliser -----------------------------------------------------

void TPluginProjektPageLayoutAreaAdder::Execute(std::unique_ptr<TPluginProjektPageLayoutArea> area,
                                                std::vector<std::unique_ptr<TPluginProjektPageLayoutArea>> &areas)
{
    auto isBackground = [](const TPluginProjektPageLayoutArea *a) {
        auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(a);
        return image && image->IsBackground();
    };
    if (isBackground(area.get())) {
        auto it = std::find_if(areas.begin(), areas.end(), [&](const auto &a) { return !isBackground(a.get()); });
        areas.insert(it, std::move(area));
    } else {
        areas.push_back(std::move(area));
    }
    for (std::size_t i = 0; i < areas.size(); ++i)
        areas[i]->ListIndex = static_cast<int>(i);
}

TPluginProjektPageLayoutImageArea *TPluginProjektPageLayoutBgColorEqualizer::FindBackgroundArea(
    const TPluginProjektPageLayout &layout, ST type)
{
    for (const auto &area : layout.Areas)
        if (auto *image = dynamic_cast<TPluginProjektPageLayoutImageArea *>(area.get());
            image && image->IsBackground() && image->OwnerSide == type)
            return image;
    return nullptr;
}

TColor TPluginProjektPageLayoutBgColorEqualizer::GetBackgroundColor(const TPluginProjektPageLayout &layout, ST type)
{
    const TPluginProjektPageLayoutImageArea *area = FindBackgroundArea(layout, type);
    if (area && area->Color != clWhite)
        return area->Color;
    return layout.GetSide(type)->Background.TextBgColor;
}

void TPluginProjektPageLayoutBgColorEqualizer::EqualizeSide(TPluginProjektPageLayout &layout, ST type)
{
    const TColor color = GetBackgroundColor(layout, type);
    for (const auto &area : layout.Areas)
        if (area->OwnerSide == type)
            area->Color = color;
}

void TPluginProjektPageLayoutBgColorEqualizer::Execute(TPluginProjektPageLayout &layout)
{
    PELVARO_TRY
    {
        const SideMode mode = layout.GetSided();
        EqualizeSide(layout, GetFirstSideType(mode));
        if (mode == SideMode::smDouble)
            EqualizeSide(layout, ST::stRight);
    }
    PELVARO_RETHROW("%s.Execute", QStringLiteral("TPluginProjektPageLayoutBgColorEqualizer"))
}

} // namespace pelvaro
