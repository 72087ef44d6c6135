#pragma once

// The skin layout as a plain description tree. The reader parses a layout file
// once (the XML library stays inside the .cpp) and keeps, for every element, its
// name, attributes in document order, text, line and file, so that errors can
// name where a broken element stands. Nothing here creates controls.

#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace pelvaro {

class TScreenResolution;

class TSkinNode
{
public:
    QString Name;
    QString Text;  // the element's own text (its text children joined)
    int Line = 0;
    std::shared_ptr<const QString> File;
    std::vector<std::pair<QString, QString>> Attributes;
    std::vector<std::unique_ptr<TSkinNode>> Children; // element children only
    const TSkinNode *Parent = nullptr;

    // Attribute names are case-sensitive; an absent attribute reads as empty text.
    bool HasAttribute(const QString &name) const;
    QString Attribute(const QString &name) const;
    // First direct child of exactly that name, or nullptr.
    const TSkinNode *Child(const QString &name) const;
    // "<file>:<line> <name>" for error texts.
    QString Where() const;
};

class TSkinLayoutReader
{
public:
    // Raises "Skin <path> does not exist" for a missing file and the parser's
    // error with file and line for a file that is not well-formed XML.
    static std::unique_ptr<TSkinNode> ReadFile(const QString &path);
    static std::unique_ptr<TSkinNode> ReadText(const QByteArray &xml, const QString &fileName = QString());
};

// The screen resolution that chooses among resolution-dependent children. The
// settings register the station's (and the command line's) with the engine; until
// then the primary screen's size is used.
namespace SkinEnvironment {
TScreenResolution ScreenResolution();
void SetScreenResolutionProvider(std::function<TScreenResolution()> provider);
} // namespace SkinEnvironment

// Picks the resolution-dependent child of that name (ignoring case): the first
// whose "resolution" fits into the screen resolution, else the last one. Raises
// "No resolution node %s found in %s" when there is none and optional is false.
class TSkinResolutionDependentXmlNode
{
public:
    TSkinResolutionDependentXmlNode(const QString &childName, bool optional, const TSkinNode *parent);
    TSkinResolutionDependentXmlNode(const QString &childName, bool optional, const TSkinNode *parent,
                                    const TScreenResolution &screen);
    const TSkinNode *Node() const { return m_node; }

    static const TSkinNode *Choose(const QString &childName, bool optional, const TSkinNode *parent,
                                   const TScreenResolution &screen);

private:
    const TSkinNode *m_node = nullptr;
};

} // namespace pelvaro
