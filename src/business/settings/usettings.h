#pragma once

// The base of every settings file: a password-protected zip archive holding one
// XML document named like the archive ("user.zip" holds "user.xml").
//
// Creating a settings object reads its file (CreateSettings below): the archive
// is opened, the document parsed, brought up to date by Upgrade (an upgraded
// document is written back at once) and handed to LoadFromXml. Save merges: it
// re-reads the stored document, lets SaveToXml overwrite the elements the class
// owns and writes the whole document back, so elements, attributes and
// comments the class does not know survive.

#include "system/files/uziparchive.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <memory>
#include <utility>

namespace pugi {
class xml_document;
class xml_node;
} // namespace pugi

namespace pelvaro {

class TSettings
{
public:
    TSettings();
    virtual ~TSettings();
    TSettings(const TSettings &) = delete;
    TSettings &operator=(const TSettings &) = delete;

    // The class name as messages and the log show it.
    virtual QString ClassName() const { return QStringLiteral("TSettings"); }

    // Archive file name (usually bare, e.g. "user.zip"; may be a full path).
    // Base: raises "TSettings.FileName: Unsupported Method".
    virtual QString FileName() const;
    // The archive's folder with a trailing separator, or empty (current directory
    // or FileName is a full path). Follows DirectoryFor(StoredInHomeDir()).
    virtual QString GetDirectory() const;
    virtual bool StoredInHomeDir() const { return false; }

    virtual void Load();
    virtual void LoadFromXml(pugi::xml_document &doc);
    virtual void Save();
    virtual void SaveToXml(pugi::xml_document &doc);
    virtual void Upgrade(pugi::xml_document &doc, bool &changed);

    // Runs Load when load-on-construction is still set; a failure is logged
    // ("Error loading settings <class>:<message>") and raised as
    // "<class>.AfterConstruction" with the load error inside.
    void AfterConstruction();
    bool LoadOnConstruction() const { return m_loadOnConstruction; }

    // GetDirectory() + FileName().
    QString ArchivePath() const;
    // The file-name part of FileName() with ".xml" as its extension.
    QString EntryName() const;
    static QString EntryNameFor(const QString &fileName);

    // The raw bytes of the XML entry. Raises "Zipfile %s not found" and
    // "%s not found in zipfile %s".
    QByteArray OpenZipStream() const;
    // Writes the document as the XML entry, replacing the archive atomically.
    // Raises "Error zipping stream to %s: %s, Code (%d)".
    void WriteZipStream(const pugi::xml_document &doc) const;
    // Adds the document as the XML entry to the archive (created when missing,
    // its other entries kept), encrypted with the settings password, straight
    // from memory: no plain XML file is written. Raises "Error zipping %s: %s,
    // Code (%d)" with the archive, the zip error and its code.
    void ZipXmlFile(const pugi::xml_document &doc) const;

    // The password of every settings archive (from the keys file).
    static QString GetZipPassword();
    // What a settings archive may expand to (its XML entry is read into memory).
    static TZipLimits ZipLimits();
    // Deepest element nesting a settings document may have.
    static constexpr int MaxDepth = 64;
    // Reads a file of another place than ArchivePath() (an update to test); empty: ArchivePath().
    void SetArchivePathOverride(const QString &path) { m_pathOverride = path; }
    // Where files with StoredInHomeDir live: the home directory with a trailing
    // separator, unless "nohomedir.txt" was present at start; then "".
    static QString DirectoryFor(bool storedInHomeDir);

    // --- The XML helpers the settings classes share -------------------------

    // The text of a direct child; a missing one logs the Warning
    // "ChildNode <name> not found, using default value '<default>'" and then raises
    // "Child <name> not found" (mustExist) or gives the default.
    static QString ReadChildText(const pugi::xml_node &parent, const QString &name, const QString &defaultValue,
                                 bool mustExist);
    // The direct child of that exact name; raises "Element %s not found in %s".
    static pugi::xml_node RequireChild(const pugi::xml_node &parent, const QString &name);
    static QString RequireChildText(const pugi::xml_node &parent, const QString &name);
    // False (value untouched) when the child is absent.
    static bool OptionalChildText(const pugi::xml_node &parent, const QString &name, QString &value);
    // Sets the text of an existing child; raises "Element %s not found in %s".
    static void SetChildText(const pugi::xml_node &parent, const QString &name, const QString &value);
    // Sets the text when the child exists; false when it does not.
    static bool SetChildTextIfPresent(const pugi::xml_node &parent, const QString &name, const QString &value);
    // Appends a child with that text and returns it.
    static pugi::xml_node AppendChildText(const pugi::xml_node &parent, const QString &name, const QString &value);
    static QString NodeText(const pugi::xml_node &node);
    static void SetNodeText(const pugi::xml_node &node, const QString &value);
    // An absent attribute reads as the empty text.
    static QString Attribute(const pugi::xml_node &node, const QString &name);
    static void SetAttribute(const pugi::xml_node &node, const QString &name, const QString &value);
    static QString NodeName(const pugi::xml_node &node);

    // "true"/"false" in any case or a number (0 false, others true); anything else,
    // the empty text included, raises EConvertError "'%s' is not a valid boolean value".
    static bool StrToBool(const QString &text);
    // "True" / "False".
    static QString BoolToStr(bool value);
    // "-1" / "0", the form of the "active" attributes.
    static QString BoolToNumStr(bool value);
    // Whole number; raises EConvertError "'%s' is not a valid integer value".
    static qint64 StrToInt(const QString &text);
    // The same for the 32-bit values of the files; a number outside that range
    // raises the same error instead of wrapping round.
    static int StrToInt32(const QString &text);

    // Date and time in the files' form: "dd.mm.yyyy hh:nn:ss", the time left out at
    // exactly midnight; the null time (the date 0) is written "30.12.1899".
    static QString DateTimeToStr(const QDateTime &value);
    // The reverse; an empty text and "30.12.1899" at midnight read as the null time.
    // Raises EConvertError "'%s' is not a valid date and time".
    static QDateTime StrToDateTime(const QString &text);

    // Parsing and serialising a document the way every settings file is read and
    // written (comments kept, indentation on writing, 8-bit encodings declared in
    // the prolog converted both ways). Raise on a document that does not parse or
    // nests deeper than MaxDepth.
    static void ParseDocument(pugi::xml_document &doc, const QByteArray &bytes);
    static QByteArray SerializeDocument(const pugi::xml_document &doc);

protected:
    // Descendants clear it in their constructor to load nothing by themselves.
    bool m_loadOnConstruction = true;

private:
    QString m_pathOverride;
};

// Creates a settings object and runs AfterConstruction, which loads its file.
template <class T, class... Args>
std::unique_ptr<T> CreateSettings(Args &&...args)
{
    auto settings = std::make_unique<T>(std::forward<Args>(args)...);
    settings->AfterConstruction();
    return settings;
}

} // namespace pelvaro
