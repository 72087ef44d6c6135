/*
 * Lifts an older user settings file to the current layout, loads it into the fields and writes the
 * fields back into the document. Upgrade has to come before LoadFromXml, because loading requires
 * sections that the upgrade steps create. LoadFromXml leaves a drive's caption, image and clean
 * flag empty on the first load; UpdateDriveTypes fills them from the system settings. SaveToXml
 * changes the document it is given and expects its sections to be there already. The password and
 * the direct print code are kept as hashes, and entered text is checked against them.
 */
#include "ukioskusersettings.h"

#include "uhaendler.h"
#include "upasswordhash.h"
#include "system/uexception.h"
#include "system/ulogfile.h"
#include "system/uplatform.h"

#include <pugixml.hpp>

namespace pelvaro {

namespace {
using S = TSettings;

pugi::xml_node child(const pugi::xml_node &parent, const char *name)
{
    return S::RequireChild(parent, QString::fromLatin1(name));
}

// Without text this makes an empty section; the returned node is then the parent for further
// appends.
pugi::xml_node append(const pugi::xml_node &parent, const char *name, const QString &text = QString())
{
    return S::AppendChildText(parent, QString::fromLatin1(name), text);
}

// Takes the text of a child and removes the child; the child must exist.
QString takeChild(const pugi::xml_node &parent, const char *name)
{
    // A node is a light handle, so this copy refers to the same element. It is needed because
    // remove_child cannot be called on a const handle.
    pugi::xml_node p = parent;
    const pugi::xml_node c = child(parent, name);
    // The text must be read before the removal, which leaves the handle of the child invalid.
    const QString text = S::NodeText(c);
    p.remove_child(c);
    return text;
}

using Step = void (*)(const pugi::xml_node &root);

// One layout change together with the version a file has after it. The dates have eight digits,
// year first, so comparing them as text also orders them by time. New steps belong at the end of
// the table: a later date applied first would raise the version and make the earlier steps be
// skipped.
struct UpgradeStep
{
    const char *date;
    Step apply;
};

// The steps assume the older layout: the elements they read must exist, and
// except where said they append without looking for an existing element.
const UpgradeStep kSteps[] = {
    {"20040710",
     [](const pugi::xml_node &root) {
         const pugi::xml_node barcode = append(child(root, "auftragsbestaetigung"), "barcode");
         append(barcode, "active", QStringLiteral("True"));
         append(barcode, "prefix", QStringLiteral("2700"));
     }},
    {"20040714", [](const pugi::xml_node &root) { append(root, "bon", QStringLiteral("on")); }},
    {"20040816",
     [](const pugi::xml_node &root) { append(child(root, "recorder"), "useexternalaspi", QStringLiteral("False")); }},
    {"20040829",
     [](const pugi::xml_node &root) {
         const pugi::xml_node internet = child(root, "internet");
         // Both values move from the internet section to the new upload section, so the station
         // keeps its settings: the old "enabled" becomes "direct". The queue is new and starts
         // switched off.
         const QString enabled = takeChild(internet, "enabled");
         const QString limit = takeChild(internet, "limit");
         const pugi::xml_node upload = append(root, "auftragupload");
         append(upload, "direct", enabled);
         append(upload, "queue", QStringLiteral("False"));
         append(upload, "limit", limit);
     }},
    {"20040902",
     [](const pugi::xml_node &root) {
         const pugi::xml_node barcode = child(child(root, "auftragsbestaetigung"), "barcode");
         // Renames "active" to "position" and keeps its value. A file older than 20040710 gets
         // "active" as "True" from that step and so arrives here with it, ending with position
         // "True" and summary "False".
         const QString active = takeChild(barcode, "active");
         append(barcode, "position", active);
         append(barcode, "summary", QStringLiteral("False"));
     }},
    {"20040905",
     [](const pugi::xml_node &root) { append(child(root, "auftragsbestaetigung"), "format", QStringLiteral("A4")); }},
    {"20040906",
     [](const pugi::xml_node &root) {
         // The section may already exist. Its own "active" value is then kept, and just "keepdays"
         // is added.
         pugi::xml_node archiv = root.child("archiv");
         if (!archiv) {
             archiv = append(root, "archiv");
             append(archiv, "active", QStringLiteral("True"));
         }
         append(archiv, "keepdays", QStringLiteral("0"));
     }},
    {"20050111",
     [](const pugi::xml_node &root) {
         // The inner append creates the section and the outer one puts "active" into it.
         // LoadFromXml requires both.
         append(append(root, "tarrmek"), "active", QStringLiteral("True"));
         append(append(root, "tarrowin"), "active", QStringLiteral("True"));
     }},
    {"20050113", [](const pugi::xml_node &root) { append(root, "touchscreen", QStringLiteral("False")); }},
    {"20050209",
     [](const pugi::xml_node &root) {
         const pugi::xml_node maxjobs = append(child(root, "direktdruck"), "maxjobs");
         append(maxjobs, "count", QStringLiteral("0"));
         append(maxjobs, "intervall", QStringLiteral("5"));
         append(maxjobs, "retries", QStringLiteral("10"));
     }},
    {"20050321",
     [](const pugi::xml_node &root) {
         // Relies on the section that step 20040906 guarantees. The program directory of the
         // moment is written out as a path, unlike the working directory in step 20070729, which
         // is stored as a placeholder.
         append(child(root, "archiv"), "directory", Platform::ProgramDir() + QStringLiteral("/archiv"));
     }},
    {"20050516",
     [](const pugi::xml_node &root) {
         pugi::xml_node r = root;
         const pugi::xml_node recorder = root.child("recorder");
         // The new section goes in front of "recorder", or to the end when there is none. Steps
         // 20050730 and 20071024 add to it later.
         pugi::xml_node exportNode = recorder ? r.insert_child_before("directoryexport", recorder)
                                              : r.append_child("directoryexport");
         exportNode.append_child("directory");
     }},
    {"20050730",
     [](const pugi::xml_node &root) {
         append(child(root, "internet"), "imageuploadoptimization", QStringLiteral("True"));
         append(child(root, "directoryexport"), "imageuploadoptimization", QStringLiteral("True"));
     }},
    {"20060711",
     [](const pugi::xml_node &root) {
         const pugi::xml_node online = append(child(root, "internet"), "onlineupdate");
         // This flag is an attribute in number form, matching what
         // TKioskInternetUserSettings::Save writes, while the other flags here are "True" or
         // "False" texts. The time stamp starts empty.
         S::SetAttribute(online, QStringLiteral("active"), QStringLiteral("-1"));
         append(online, "timestamp");
     }},
    {"20061221", [](const pugi::xml_node &root) { append(root, "forcetermination", QStringLiteral("False")); }},
    {"20070106",
     [](const pugi::xml_node &root) {
         append(child(root, "internet"), "uploadverification", QStringLiteral("filesize"));
     }},
    {"20070729",
     [](const pugi::xml_node &root) {
         append(root, "workingdirectory", QStringLiteral("%appdir%"));
         append(root, "plugins");
     }},
    {"20071024",
     [](const pugi::xml_node &root) {
         const pugi::xml_node exportNode = child(root, "directoryexport");
         append(exportNode, "encryption", QStringLiteral("True"));
         append(exportNode, "directorySelection", QStringLiteral("userdefined"));
     }},
    {"20071222", [](const pugi::xml_node &root) { append(root, "debuglog", QStringLiteral("False")); }},
    {"20081210",
     [](const pugi::xml_node &root) {
         const pugi::xml_node adobe = append(root, "adobergb");
         append(adobe, "hastested", QStringLiteral("False"));
         append(adobe, "passed", QStringLiteral("False"));
         append(adobe, "deactivated", QStringLiteral("False"));
     }},
};

// A plain secret from an older file becomes a hash; true when it changed.
bool hashPlainChild(const pugi::xml_node &parent, const char *name)
{
    const pugi::xml_node node = parent.child(name);
    if (!node)
        return false;
    const QString text = S::NodeText(node);
    // An empty secret must stay empty, because CheckPassword and CheckCode give it a meaning of
    // its own. A value that is already a hash must not be hashed again, or the right entry would
    // no longer match.
    if (text.isEmpty() || PasswordHash::IsHash(text))
        return false;
    S::SetNodeText(node, PasswordHash::Make(text));
    return true;
}
} // namespace

// ---------------------------------------------------------------------------
// Internet part

void TKioskInternetUserSettings::Load(const pugi::xml_node &internet)
{
    TInternetUserSettings::Load(internet);
    // The section comes from upgrade step 20060711 and must exist here and in Save.
    const pugi::xml_node online = child(internet, "onlineupdate");
    OnlineUpdateActive = S::StrToBool(S::Attribute(online, QStringLiteral("active")));
    OnlineUpdateTimestamp = S::StrToDateTime(S::RequireChildText(online, QStringLiteral("timestamp")));
}

void TKioskInternetUserSettings::Save(const pugi::xml_node &internet)
{
    TInternetUserSettings::Save(internet);
    const pugi::xml_node online = child(internet, "onlineupdate");
    S::SetAttribute(online, QStringLiteral("active"), S::BoolToNumStr(OnlineUpdateActive));
    S::SetChildText(online, QStringLiteral("timestamp"), S::DateTimeToStr(OnlineUpdateTimestamp));
}

// ---------------------------------------------------------------------------
// Direct print

const TKioskDirektDruckPrinter *TKioskDirektDruckUserSettings::FindPrinter(const QString &format) const
{
    // The search runs to the end, so the last of several entries with the same format wins. The
    // result points into Printers and is invalid once that list is reloaded.
    const TKioskDirektDruckPrinter *found = nullptr;
    for (const auto &p : Printers)
        if (p.Format.compare(format, Qt::CaseInsensitive) == 0)
            found = &p;
    return found;
}

void TKioskDirektDruckUserSettings::GetPrinterName(int width, int height, QString &printerName) const
{
    // Width 10 and height 15 look for "10x15"; "15x10" is a different format. Without a match
    // printerName keeps the caller's value, so it can be filled with a default beforehand.
    if (const auto *p = FindPrinter(QString::number(width) + u'x' + QString::number(height)))
        printerName = p->PrinterName;
}

void TKioskDirektDruckUserSettings::SetCode(const QString &plain)
{
    Code = PasswordHash::Make(plain);
}

bool TKioskDirektDruckUserSettings::CheckCode(const QString &entered) const
{
    // With no code set every entry is refused, the opposite of CheckPassword, where an empty
    // password lets everyone through.
    return !Code.isEmpty() && PasswordHash::Verify(entered, Code);
}

// ---------------------------------------------------------------------------
// The edition's user settings

TKioskUserSettings::TKioskUserSettings() = default;

TKioskUserSettings::~TKioskUserSettings() = default;

std::unique_ptr<TInternetUserSettings> TKioskUserSettings::CreateInternetUserSettings() const
{
    // The base section is created through this override, which is what lets the cast in
    // GetInternetUserSettings succeed.
    return std::make_unique<TKioskInternetUserSettings>();
}

TKioskInternetUserSettings &TKioskUserSettings::GetInternetUserSettings() const
{
    // A cast to a reference has no null result: an object of another class raises std::bad_cast.
    return dynamic_cast<TKioskInternetUserSettings &>(Internet());
}

QStringList TKioskUserSettings::UpgradeSteps()
{
    QStringList steps;
    for (const auto &s : kSteps)
        steps << QString::fromLatin1(s.date);
    return steps;
}

void TKioskUserSettings::Upgrade(pugi::xml_document &doc, bool &changed)
{
    changed = false;
    const pugi::xml_node root = doc.document_element();
    // The version is read anew for each step because the step before may have raised it. A file at
    // "20050209" skips everything up to and including that date and starts with "20050321". An
    // empty version sorts before all dates, so the whole table runs.
    for (const auto &step : kSteps) {
        const QString date = QString::fromLatin1(step.date);
        if (Attribute(root, QStringLiteral("version")).compare(date) < 0) {
            step.apply(root);
            // Written after the step, so a step that throws does not leave its own date in the
            // document.
            SetAttribute(root, QStringLiteral("version"), date);
            changed = true;
        }
    }
    // Secrets are kept as hashes only; a plain value of an older file is hashed.
    if (hashPlainChild(root, "password"))
        changed = true;
    // Like the password, the code is checked whatever the version says, so a plain value typed
    // into a current file is hashed as well. The section may be missing here, which is not an
    // error at this point.
    if (const pugi::xml_node direct = root.child("direktdruck"); direct && hashPlainChild(direct, "code"))
        changed = true;
}

void TKioskUserSettings::LoadFromXml(pugi::xml_document &doc)
{
    TUserSettings::LoadFromXml(doc);
    LogInfo(QStringLiteral("Loading KioskUser-settings ..."));
    const pugi::xml_node root = doc.document_element();

    // This is the stored hash, or empty when no password is set; the plain text cannot be
    // recovered from it.
    Password = RequireChildText(root, QStringLiteral("password"));

    const pugi::xml_node dealer = child(root, "dealer");
    Haendler().Id = StrToInt32(RequireChildText(dealer, QStringLiteral("id")));
    Haendler().Name = RequireChildText(dealer, QStringLiteral("name"));

    // Reading the file again (after a plug-in run) keeps the drive types already
    // matched at start-up, so a drive's caption, image and clean flag survive.
    const std::vector<TDriveConfig> previous = std::move(Drives);
    Drives.clear();
    for (pugi::xml_node c = child(root, "drives").first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        TDriveConfig drive;
        drive.Name = Attribute(c, QStringLiteral("name"));
        drive.DriveType.Type = Attribute(c, QStringLiteral("type"));
        // The match is by type, not by drive name, so a drive whose name changed still finds its
        // details. On the first load the old list is empty and just the type is set. An empty type
        // is not matched.
        for (const TDriveConfig &old : previous) {
            if (!drive.DriveType.Type.isEmpty() && old.DriveType.Type == drive.DriveType.Type) {
                drive.DriveType.Assign(old.DriveType);
                break;
            }
        }
        Drives.push_back(drive);
    }

    const pugi::xml_node confirmation = child(root, "auftragsbestaetigung");
    Auftragsbestaetigung.Copies =
        StrToInt32(ReadChildText(confirmation, QStringLiteral("exemplare"), QString(), false));
    // Format is 1 for "BON8" and 0 for any other text. Saving writes "A4" for everything but 1, so
    // an unknown format turns into "A4" at the next save.
    Auftragsbestaetigung.Format =
        ReadChildText(confirmation, QStringLiteral("format"), QString(), false) == QStringLiteral("BON8") ? 1 : 0;
    const pugi::xml_node barcode = child(confirmation, "barcode");
    Barcode.Position = StrToBool(ReadChildText(barcode, QStringLiteral("position"), QString(), false));
    Barcode.Summary = StrToBool(ReadChildText(barcode, QStringLiteral("summary"), QString(), false));
    Barcode.Prefix = ReadChildText(barcode, QStringLiteral("prefix"), QString(), false);

    const pugi::xml_node direct = child(root, "direktdruck");
    DirektDruck.Active = StrToBool(RequireChildText(direct, QStringLiteral("active")));
    DirektDruck.Code = RequireChildText(direct, QStringLiteral("code"));
    // Upgrade step 20050209 supplies this section and its three values for older files.
    const pugi::xml_node maxjobs = child(direct, "maxjobs");
    DirektDruck.Count = StrToInt32(RequireChildText(maxjobs, QStringLiteral("count")));
    DirektDruck.Interval = StrToInt32(RequireChildText(maxjobs, QStringLiteral("intervall")));
    DirektDruck.Retries = StrToInt32(RequireChildText(maxjobs, QStringLiteral("retries")));
    // Without this, each reload would add the printers a second time.
    DirektDruck.Printers.clear();
    // The format is an attribute and the printer name is the element's text. Comments and other
    // nodes between the elements are skipped.
    for (pugi::xml_node c = child(direct, "printers").first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            DirektDruck.Printers.emplace_back(Attribute(c, QStringLiteral("format")), NodeText(c));

    TarrmekActive = StrToBool(RequireChildText(child(root, "tarrmek"), QStringLiteral("active")));
    TarrowinActive = StrToBool(RequireChildText(child(root, "tarrowin"), QStringLiteral("active")));

    const pugi::xml_node archiv = child(root, "archiv");
    Archiv.Active = StrToBool(ReadChildText(archiv, QStringLiteral("active"), QString(), false));
    Archiv.KeepDays = StrToInt32(ReadChildText(archiv, QStringLiteral("keepdays"), QString(), false));
    Archiv.Directory = ReadChildText(archiv, QStringLiteral("directory"), QString(), false);

    const pugi::xml_node upload = child(root, "auftragupload");
    // The three upload values must be present; step 20040829 creates them in older files.
    UploadDirect = StrToBool(RequireChildText(upload, QStringLiteral("direct")));
    UploadQueue = StrToBool(RequireChildText(upload, QStringLiteral("queue")));
    UploadLimit = StrToInt32(RequireChildText(upload, QStringLiteral("limit")));

    // Exactly "on" switches vouchers on. A missing element counts as "off", and so does "On",
    // because the comparison is case-sensitive.
    Vouchers = ReadChildText(root, QStringLiteral("bon"), QStringLiteral("off"), false) == QStringLiteral("on");
    TouchScreen = StrToBool(RequireChildText(root, QStringLiteral("touchscreen")));
    LogInfo(QStringLiteral("Loading KioskUser settings finished"));
}

void TKioskUserSettings::SaveDirektDruckPrinters(const pugi::xml_node &printers) const
{
    pugi::xml_node p = printers;
    // The first child is fetched anew each time, since a removed node cannot be used to step to
    // the next one. Emptying the section first drops printers that are no longer configured.
    while (p.first_child())
        p.remove_child(p.first_child());
    // append returns the new element, which then receives its format, the same shape that
    // LoadFromXml reads.
    for (const auto &printer : DirektDruck.Printers)
        SetAttribute(append(p, "printer", printer.PrinterName), QStringLiteral("format"), printer.Format);
}

void TKioskUserSettings::SaveToXml(pugi::xml_document &doc)
{
    // The base writes its share first into the same document. Elements that neither class touches
    // stay as they are.
    TUserSettings::SaveToXml(doc);
    const pugi::xml_node root = doc.document_element();

    SetChildText(root, QStringLiteral("password"), Password);
    const pugi::xml_node dealer = child(root, "dealer");
    SetChildText(dealer, QStringLiteral("id"), QString::number(Haendler().Id));
    SetChildText(dealer, QStringLiteral("name"), Haendler().Name);

    pugi::xml_node drives = child(root, "drives");
    // The list is rebuilt from nothing, so drives removed from Drives also vanish from the
    // document.
    while (drives.first_child())
        drives.remove_child(drives.first_child());
    for (const auto &d : Drives) {
        const pugi::xml_node n = append(drives, "drive");
        SetAttribute(n, QStringLiteral("name"), d.Name);
        // The type alone is stored as the key. Caption, image and clean flag belong to the system
        // settings and are looked up again by UpdateDriveTypes.
        SetAttribute(n, QStringLiteral("type"), d.DriveType.Type);
    }

    const pugi::xml_node confirmation = child(root, "auftragsbestaetigung");
    SetChildText(confirmation, QStringLiteral("exemplare"), QString::number(Auftragsbestaetigung.Copies));
    SetChildText(confirmation, QStringLiteral("format"),
                 Auftragsbestaetigung.Format == 1 ? QStringLiteral("BON8") : QStringLiteral("A4"));
    const pugi::xml_node barcode = child(confirmation, "barcode");
    SetChildText(barcode, QStringLiteral("position"), BoolToStr(Barcode.Position));
    SetChildText(barcode, QStringLiteral("summary"), BoolToStr(Barcode.Summary));
    SetChildText(barcode, QStringLiteral("prefix"), Barcode.Prefix);

    const pugi::xml_node direct = child(root, "direktdruck");
    SetChildText(direct, QStringLiteral("active"), BoolToStr(DirektDruck.Active));
    SetChildText(direct, QStringLiteral("code"), DirektDruck.Code);
    const pugi::xml_node maxjobs = child(direct, "maxjobs");
    SetChildText(maxjobs, QStringLiteral("count"), QString::number(DirektDruck.Count));
    SetChildText(maxjobs, QStringLiteral("intervall"), QString::number(DirektDruck.Interval));
    SetChildText(maxjobs, QStringLiteral("retries"), QString::number(DirektDruck.Retries));
    SaveDirektDruckPrinters(child(direct, "printers"));

    SetChildText(child(root, "tarrmek"), QStringLiteral("active"), BoolToStr(TarrmekActive));
    SetChildText(child(root, "tarrowin"), QStringLiteral("active"), BoolToStr(TarrowinActive));

    const pugi::xml_node archiv = child(root, "archiv");
    SetChildText(archiv, QStringLiteral("active"), BoolToStr(Archiv.Active));
    SetChildText(archiv, QStringLiteral("keepdays"), QString::number(Archiv.KeepDays));
    SetChildText(archiv, QStringLiteral("directory"), Archiv.Directory);

    // This switch is stored as "on" or "off", not as "True" or "False", because LoadFromXml
    // compares with "on".
    SetChildText(root, QStringLiteral("bon"), Vouchers ? QStringLiteral("on") : QStringLiteral("off"));
    SetChildText(root, QStringLiteral("touchscreen"), BoolToStr(TouchScreen));
    const pugi::xml_node upload = child(root, "auftragupload");
    SetChildText(upload, QStringLiteral("direct"), BoolToStr(UploadDirect));
    SetChildText(upload, QStringLiteral("queue"), BoolToStr(UploadQueue));
    SetChildText(upload, QStringLiteral("limit"), QString::number(UploadLimit));
}

void TKioskUserSettings::UpdateDriveTypes(const TKioskSystemSettings &system)
{
    // The whole drive type is replaced, not just the missing fields. A type that the system
    // settings do not list therefore becomes the empty drive type. Both settings files must be
    // loaded before this call.
    for (auto &d : Drives)
        d.DriveType.Assign(system.FindDriveTypeByType(d.DriveType.Type));
}

bool TKioskUserSettings::HasDriveConfig(QChar driveLetter) const
{
    // Only the first character of the name counts, in either case: the name "e:" matches the
    // letter E. The test for an empty name must come first, because at(0) needs at least one
    // character.
    for (const auto &d : Drives)
        if (!d.Name.isEmpty() && d.Name.at(0).toUpper() == driveLetter.toUpper())
            return true;
    return false;
}

bool TKioskUserSettings::CheckPassword(const QString &entered) const
{
    // An empty password means that none is set, so any entry passes and no hash is checked.
    return Password.isEmpty() || PasswordHash::Verify(entered, Password);
}

void TKioskUserSettings::SetPassword(const QString &plain)
{
    // This changes the field alone; the document gets the new hash when SaveToXml runs.
    Password = PasswordHash::Make(plain);
}

} // namespace pelvaro
