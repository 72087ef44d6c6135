/*
 * Moves the station's settings between an XML document and their fields. TUserSettings handles the
 * values directly under the root and delegates the rest: recorder, directory export and Adobe RGB
 * receive the root and find their own element, while the internet, working directory and plug-in
 * parts are handed theirs. Enum values are stored as words, so the reading comparisons and the
 * writing tables have to agree. The dealer is not part of this exchange; it changes through
 * SetHaendler, which also informs the listeners.
 */
#include "uusersettings.h"

#include "uhaendler.h"
#include "system/uexception.h"

#include <pugixml.hpp>

namespace pelvaro {

namespace {
using S = TSettings;

// An empty port reads as 0.
int portFromText(const QString &text)
{
    // Text made up of blanks counts as empty too. Save writes the number, so a port that was empty
    // when loaded is stored as "0", which loads as the same value.
    return text.trimmed().isEmpty() ? 0 : S::StrToInt32(text);
}
} // namespace

// ---------------------------------------------------------------------------
// Internet

void TInternetUserSettings::Load(const pugi::xml_node &internet)
{
    // The comparison is exact: the lower-case text "ftp" selects FTP and whatever else the element
    // holds means HTTP.
    Protocol = S::RequireChildText(internet, QStringLiteral("protocol")) == QStringLiteral("ftp") ? ipFtp : ipHttp;

    const pugi::xml_node http = S::RequireChild(internet, QStringLiteral("httpproxy"));
    HttpProxyActive = S::StrToBool(S::Attribute(http, QStringLiteral("active")));
    HttpProxy.Server = S::RequireChildText(http, QStringLiteral("server"));
    HttpProxy.Port = portFromText(S::RequireChildText(http, QStringLiteral("port")));
    HttpProxy.UserName = S::RequireChildText(http, QStringLiteral("user"));
    HttpProxy.Password = S::RequireChildText(http, QStringLiteral("password"));
    // Derived and not stored: authentication is on exactly when a password is present, so a user
    // name alone does not enable it. Code that changes the password after loading has to keep this
    // flag in step itself.
    HttpProxy.BasicAuthentication = !HttpProxy.Password.isEmpty();

    const pugi::xml_node ftp = S::RequireChild(internet, QStringLiteral("ftpproxy"));
    FtpProxyActive = S::StrToBool(S::Attribute(ftp, QStringLiteral("active")));
    FtpProxy.Type = S::StrToInt32(S::RequireChildText(ftp, QStringLiteral("type")));
    FtpProxy.Host = S::RequireChildText(ftp, QStringLiteral("server"));
    FtpProxy.Port = portFromText(S::RequireChildText(ftp, QStringLiteral("port")));
    FtpProxy.UserName = S::RequireChildText(ftp, QStringLiteral("user"));
    FtpProxy.Password = S::RequireChildText(ftp, QStringLiteral("password"));

    PassiveFtp = S::StrToBool(S::RequireChildText(internet, QStringLiteral("ftppassiv")));
    ImageUploadOptimization = S::StrToBool(S::RequireChildText(internet, QStringLiteral("imageuploadoptimization")));
    const QString verification = S::RequireChildText(internet, QStringLiteral("uploadverification")).toLower();
    // Unlike the protocol, this is compared in lower case. Unknown words count as 0, no
    // verification. The numbers are also the indexes of the table in Save.
    UploadVerification = verification == u"filesize" ? 2 : verification == u"existence" ? 1 : 0;
}

void TInternetUserSettings::Save(const pugi::xml_node &internet)
{
    S::SetChildText(internet, QStringLiteral("protocol"), Protocol == ipFtp ? QStringLiteral("ftp") : QStringLiteral("http"));

    const pugi::xml_node http = S::RequireChild(internet, QStringLiteral("httpproxy"));
    // The two proxy switches are attributes written with BoolToNumStr, while the other flags are
    // child elements written with BoolToStr. Load reads both kinds with StrToBool.
    S::SetAttribute(http, QStringLiteral("active"), S::BoolToNumStr(HttpProxyActive));
    S::SetChildText(http, QStringLiteral("server"), HttpProxy.Server);
    S::SetChildText(http, QStringLiteral("port"), QString::number(HttpProxy.Port));
    S::SetChildText(http, QStringLiteral("user"), HttpProxy.UserName);
    S::SetChildText(http, QStringLiteral("password"), HttpProxy.Password);

    const pugi::xml_node ftp = S::RequireChild(internet, QStringLiteral("ftpproxy"));
    S::SetAttribute(ftp, QStringLiteral("active"), S::BoolToNumStr(FtpProxyActive));
    S::SetChildText(ftp, QStringLiteral("type"), QString::number(FtpProxy.Type));
    S::SetChildText(ftp, QStringLiteral("server"), FtpProxy.Host);
    S::SetChildText(ftp, QStringLiteral("port"), QString::number(FtpProxy.Port));
    S::SetChildText(ftp, QStringLiteral("user"), FtpProxy.UserName);
    S::SetChildText(ftp, QStringLiteral("password"), FtpProxy.Password);

    S::SetChildText(internet, QStringLiteral("ftppassiv"), S::BoolToStr(PassiveFtp));
    S::SetChildText(internet, QStringLiteral("imageuploadoptimization"), S::BoolToStr(ImageUploadOptimization));
    // The position in the table is the stored number, so the order must match the numbers assigned
    // in Load: 2 writes "filesize". The remainder keeps the index inside the table; a stray 5
    // would also write "filesize".
    static const char *const verifications[] = {"none", "existence", "filesize"};
    S::SetChildText(internet, QStringLiteral("uploadverification"),
                    QString::fromLatin1(verifications[UploadVerification % 3]));
}

// ---------------------------------------------------------------------------
// Recorder, directory export, Adobe RGB

void TRecorderUserSettings::LoadFromXml(const pugi::xml_node &root)
{
    const pugi::xml_node n = S::RequireChild(root, QStringLiteral("recorder"));
    Name = S::RequireChildText(n, QStringLiteral("name"));
    TestWrite = S::StrToBool(S::RequireChildText(n, QStringLiteral("testwrite")));
    MediaSize = S::StrToInt(S::RequireChildText(n, QStringLiteral("mediasize")));
    UseExternalAspi = S::StrToBool(S::RequireChildText(n, QStringLiteral("useexternalaspi")));
}

void TRecorderUserSettings::SaveToXml(const pugi::xml_node &root) const
{
    // The media size is only read: the recorder reports it, the file keeps it.
    const pugi::xml_node n = S::RequireChild(root, QStringLiteral("recorder"));
    S::SetChildText(n, QStringLiteral("name"), Name);
    S::SetChildText(n, QStringLiteral("useexternalaspi"), S::BoolToStr(UseExternalAspi));
    S::SetChildText(n, QStringLiteral("testwrite"), S::BoolToStr(TestWrite));
}

void TDirectoryExportUserSettings::LoadFromXml(const pugi::xml_node &root)
{
    const pugi::xml_node n = S::RequireChild(root, QStringLiteral("directoryexport"));
    Directory = S::RequireChildText(n, QStringLiteral("directory"));
    ImageUploadOptimization = S::StrToBool(S::RequireChildText(n, QStringLiteral("imageuploadoptimization")));
    Encryption = S::StrToBool(S::RequireChildText(n, QStringLiteral("encryption")));
    const QString selection = S::RequireChildText(n, QStringLiteral("directorySelection"));
    // The lower-case copy is for comparing; the original spelling is kept for the error message.
    // An unknown word throws here and does not fall back to a default, and the fields read above
    // have already been changed by then.
    const QString s = selection.toLower();
    if (s == u"orderdata")
        DirectorySelection = dsOrderData;
    else if (s == u"userdefined")
        DirectorySelection = dsUserDefined;
    else if (s == u"automatic")
        DirectorySelection = dsAutomatic;
    else
        throw Exception(Format("Unsupported value %s in enum DirectorySelection", selection));
}

void TDirectoryExportUserSettings::SaveToXml(const pugi::xml_node &root) const
{
    const pugi::xml_node n = S::RequireChild(root, QStringLiteral("directoryexport"));
    S::SetChildText(n, QStringLiteral("directory"), Directory);
    S::SetChildText(n, QStringLiteral("imageuploadoptimization"), S::BoolToStr(ImageUploadOptimization));
    S::SetChildText(n, QStringLiteral("encryption"), S::BoolToStr(Encryption));
    // Indexed by TDirectoryExportDirectorySelection, so a new enum value needs its word at the
    // same position, a larger divisor and a branch in LoadFromXml.
    static const char *const selections[] = {"orderdata", "userdefined", "automatic"};
    S::SetChildText(n, QStringLiteral("directorySelection"), QString::fromLatin1(selections[DirectorySelection % 3]));
}

void TAdobeRgbUserSettings::LoadFromXml(const pugi::xml_node &root)
{
    const pugi::xml_node n = S::RequireChild(root, QStringLiteral("adobergb"));
    // The test result and the user's switch are stored separately and combined in IsActive. With
    // hastested and passed true, setting deactivated turns the feature off without losing the
    // result, so it can be turned on again without a new test.
    HasTested = S::StrToBool(S::RequireChildText(n, QStringLiteral("hastested")));
    Passed = S::StrToBool(S::RequireChildText(n, QStringLiteral("passed")));
    Deactivated = S::StrToBool(S::RequireChildText(n, QStringLiteral("deactivated")));
}

void TAdobeRgbUserSettings::SaveToXml(const pugi::xml_node &root) const
{
    const pugi::xml_node n = S::RequireChild(root, QStringLiteral("adobergb"));
    S::SetChildText(n, QStringLiteral("hastested"), S::BoolToStr(HasTested));
    S::SetChildText(n, QStringLiteral("passed"), S::BoolToStr(Passed));
    S::SetChildText(n, QStringLiteral("deactivated"), S::BoolToStr(Deactivated));
}

// ---------------------------------------------------------------------------
// The user settings

TUserSettings::TUserSettings() : m_haendler(std::make_unique<THaendler>()) {}

// Defined here because the header only forward-declares THaendler, and unique_ptr needs the
// complete type to delete it. Moving this into the header would break files that include it
// without uhaendler.h.
TUserSettings::~TUserSettings() = default;

std::unique_ptr<TInternetUserSettings> TUserSettings::CreateInternetUserSettings() const
{
    return std::make_unique<TInternetUserSettings>();
}

TInternetUserSettings &TUserSettings::Internet() const
{
    // The first call decides the class through the virtual factory. Doing this in the constructor
    // would run the base version even for a derived edition. Later calls return the same object,
    // so loading again refills it in place.
    if (!m_internet)
        m_internet = CreateInternetUserSettings();
    return *m_internet;
}

QString TUserSettings::GetSenderCountry() const
{
    // ClassName is virtual, so the message names the derived class that failed to provide its own
    // version.
    throw Exception(Format("%s.GetSenderCountry: not supported", ClassName()));
}

void TUserSettings::SetHaendler(const THaendler *dealer)
{
    // The owned object is changed in place and not replaced, so references obtained from
    // Haendler() stay valid and the caller keeps ownership of the argument. Null is allowed and
    // means no dealer.
    if (dealer)
        m_haendler->Assign(dealer);
    else
        m_haendler->Clear();
    // Comes after the change so that listeners already see the new dealer. It runs on each call,
    // even if the dealer is the same as before, and the sender passed is the list itself, not the
    // settings object.
    HaendlerListeners.NotifySender(&HaendlerListeners);
}

void TUserSettings::LoadFromXml(pugi::xml_document &doc)
{
    const pugi::xml_node root = doc.document_element();
    const QString media = RequireChildText(root, QStringLiteral("transportmedia"));
    // Exact comparison; words other than these two, including the "cdrom" written by SaveToXml,
    // select the disc.
    Transportmedia = media == QStringLiteral("internet") ? tmInternet
        : media == QStringLiteral("directory")           ? tmDirectory
                                                          : tmDisc;
    QString text;
    // No default is set here: if the element is missing, the flag keeps its current value, which
    // is false on a new object but may come from an earlier load after Reload. DebugLog behaves
    // the same way.
    if (OptionalChildText(root, QStringLiteral("forcetermination"), text))
        ForceTermination = StrToBool(text);
    if (OptionalChildText(root, QStringLiteral("debuglog"), text))
        DebugLog = StrToBool(text);
    // The part is created here if nobody has asked for it yet, so a derived class's own Load reads
    // its additional elements from the same node.
    Internet().Load(RequireChild(root, QStringLiteral("internet")));
    Recorder.LoadFromXml(root);
    AdobeRgb.LoadFromXml(root);
    DirectoryExport.LoadFromXml(root);
    // This element may be absent, in which case the working directory settings stay as they are.
    if (const pugi::xml_node wd = root.child("workingdirectory"))
        WorkingDirectory.LoadFromXml(wd);
    Plugins.LoadFromXml(RequireChild(root, QStringLiteral("plugins")));
}

void TUserSettings::SaveToXml(pugi::xml_document &doc)
{
    const pugi::xml_node root = doc.document_element();
    // The order follows TransportMedia, with tmDisc = 0 as "cdrom". LoadFromXml has to recognise
    // the other two words, since an unmatched one is read back as the disc.
    static const char *const media[] = {"cdrom", "internet", "directory"};
    SetChildText(root, QStringLiteral("transportmedia"), QString::fromLatin1(media[Transportmedia % 3]));
    SetChildText(root, QStringLiteral("forcetermination"), BoolToStr(ForceTermination));
    SetChildTextIfPresent(root, QStringLiteral("debuglog"), BoolToStr(DebugLog));
    Internet().Save(RequireChild(root, QStringLiteral("internet")));
    Recorder.SaveToXml(root);
    DirectoryExport.SaveToXml(root);
    AdobeRgb.SaveToXml(root);
    WorkingDirectory.SaveToXml(RequireChild(root, QStringLiteral("workingdirectory")));
    Plugins.SaveToXml(RequireChild(root, QStringLiteral("plugins")));
}

} // namespace pelvaro
