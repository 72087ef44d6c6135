/*
 * Turns a layout file into a TSkinNode tree and picks among children meant for different screen
 * sizes. ReadFile checks and loads the file, ReadText parses it and hands the root to Convert,
 * which copies names, attributes and text into nodes of their own, so nothing points into the XML
 * document once it is gone. Each parent owns its children, and Parent is a plain back pointer
 * valid only while the tree lives. SkinEnvironment holds one process-wide resolution provider,
 * which TSkinResolutionDependentXmlNode asks when its caller passes no screen.
 */
#include "uskinlayout.h"

#include "system/uexception.h"
#include "system/platform/uscreenresolution.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <pugixml.hpp>

namespace pelvaro {

// Tells an absent attribute from an empty one, which Attribute cannot do because both read as
// empty text there.
bool TSkinNode::HasAttribute(const QString &name) const
{
    for (const auto &a : Attributes)
        if (a.first == name)
            return true;
    return false;
}

QString TSkinNode::Attribute(const QString &name) const
{
    for (const auto &a : Attributes)
        if (a.first == name)
            return a.second;
    return {};
}

const TSkinNode *TSkinNode::Child(const QString &name) const
{
    for (const auto &c : Children)
        if (c->Name == name)
            return c.get();
    return nullptr;
}

QString TSkinNode::Where() const
{
    // A node made without a reader has no File; the text then starts with the colon, as in ":0
    // <name>".
    const QString file = File ? QFileInfo(*File).fileName() : QString();
    return QStringLiteral("%1:%2 <%3>").arg(file).arg(Line).arg(Name);
}

namespace {

int LineOf(const std::vector<int> &lineStarts, std::ptrdiff_t offset)
{
    auto it = std::upper_bound(lineStarts.begin(), lineStarts.end(), static_cast<int>(offset));
    return static_cast<int>(it - lineStarts.begin());
}

// No layout comes near this; a deeper file would only exhaust the stack.
constexpr int kMaxDepth = 256;

std::unique_ptr<TSkinNode> Convert(const pugi::xml_node &node, const TSkinNode *parent,
                                   const std::shared_ptr<const QString> &file, const std::vector<int> &lineStarts,
                                   int depth = 0)
{
    // The root has depth 0, so an element with 256 ancestors still passes and one with 257 raises.
    // The limit also bounds the tree's destruction, which recurses through Children in the same
    // way.
    if (depth > kMaxDepth)
        throw Exception(Format("Skin %s is not well-formed XML: elements nested deeper than %d at line %d", *file,
                               kMaxDepth, LineOf(lineStarts, node.offset_debug())));
    auto out = std::make_unique<TSkinNode>();
    out->Name = QString::fromUtf8(node.name());
    out->File = file;
    out->Parent = parent;
    out->Line = LineOf(lineStarts, node.offset_debug());
    for (const pugi::xml_attribute &a : node.attributes())
        out->Attributes.emplace_back(QString::fromUtf8(a.name()), QString::fromUtf8(a.value()));
    for (const pugi::xml_node &c : node.children()) {
        // The child may keep out.get() as its Parent because the node sits on the heap: moving the
        // unique_ptr or growing Children does not change its address.
        if (c.type() == pugi::node_element)
            out->Children.push_back(Convert(c, out.get(), file, lineStarts, depth + 1));
        else if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            out->Text += QString::fromUtf8(c.value());
    }
    return out;
}

} // namespace

std::unique_ptr<TSkinNode> TSkinLayoutReader::ReadText(const QByteArray &xml, const QString &fileName)
{
    pugi::xml_document doc;
    const pugi::xml_parse_result result =
        doc.load_buffer(xml.constData(), static_cast<size_t>(xml.size()), pugi::parse_default, pugi::encoding_auto);
    // Built before the result is checked, since the parse error needs the line table as much as
    // Convert does. Entry 0 is there for the first line, which no newline precedes.
    std::vector<int> lineStarts{0};
    for (int i = 0; i < xml.size(); ++i)
        if (xml.at(i) == '\n')
            lineStarts.push_back(i + 1);
    if (!result) {
        throw Exception(Format("Skin %s is not well-formed XML: %s at line %d", fileName,
                               QString::fromUtf8(result.description()), LineOf(lineStarts, result.offset)));
    }
    const pugi::xml_node root = doc.document_element();
    if (!root)
        throw Exception(Format("Skin %s is not well-formed XML: no root element", fileName));
    // One shared copy of the name serves every node of the tree.
    auto file = std::make_shared<const QString>(fileName);
    return Convert(root, nullptr, file, lineStarts);
}

std::unique_ptr<TSkinNode> TSkinLayoutReader::ReadFile(const QString &path)
{
    // isFile is false for a directory too, so that is also reported as not existing.
    if (!QFileInfo(path).isFile())
        throw Exception(QStringLiteral("Skin ") + path + QStringLiteral(" does not exist"));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(Format("Skin %s could not be read: %s", path, f.errorString()));
    return ReadText(f.readAll(), path);
}

namespace SkinEnvironment {

namespace {
std::function<TScreenResolution()> &Provider()
{
    // A function-local static is constructed on first use, so a provider can be registered from
    // another file's static initialisation.
    static std::function<TScreenResolution()> p;
    return p;
}
} // namespace

// Asks again on each call: the registered provider first, then the primary screen, and 1920 x 1080
// when there is no screen. A provider set later therefore affects only choices made after it.
TScreenResolution ScreenResolution()
{
    if (Provider())
        return Provider()();
    if (QScreen *s = QGuiApplication::primaryScreen()) {
        const QSize size = s->size();
        return TScreenResolution::CreateSize(size.width(), size.height());
    }
    return TScreenResolution::CreateSize(1920, 1080);
}

void SetScreenResolutionProvider(std::function<TScreenResolution()> provider)
{
    Provider() = std::move(provider);
}

} // namespace SkinEnvironment

TSkinResolutionDependentXmlNode::TSkinResolutionDependentXmlNode(const QString &childName, bool optional,
                                                                 const TSkinNode *parent)
    : m_node(Choose(childName, optional, parent, SkinEnvironment::ScreenResolution()))
{
}

TSkinResolutionDependentXmlNode::TSkinResolutionDependentXmlNode(const QString &childName, bool optional,
                                                                 const TSkinNode *parent,
                                                                 const TScreenResolution &screen)
    : m_node(Choose(childName, optional, parent, screen))
{
}

const TSkinNode *TSkinResolutionDependentXmlNode::Choose(const QString &childName, bool optional,
                                                         const TSkinNode *parent, const TScreenResolution &screen)
{
    const TSkinNode *last = nullptr;
    if (parent) {
        for (const auto &c : parent->Children) {
            if (c->Name.compare(childName, Qt::CaseInsensitive) != 0)
                continue;
            // Remembered before the fit test, so the last child of that name is the fallback when
            // none fits.
            last = c.get();
            const TScreenResolution r(c->Attribute(QStringLiteral("resolution")));
            // Document order decides: of two children that both fit, the earlier one wins even if
            // the later is closer to the screen size.
            if (r.FitsInto(screen))
                return c.get();
        }
    }
    // A null parent counts as one without children. A child that merely does not fit never raises,
    // because last is set by then.
    if (!last && !optional)
        throw Exception(Format("No resolution node %s found in %s", childName, parent ? parent->Name : QString()));
    return last;
}

} // namespace pelvaro
