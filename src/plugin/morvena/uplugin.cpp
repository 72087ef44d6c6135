/*
 * Carries one data-disc order from the wizard to the host. Execute drives the run: it clears the
 * working folders, shows the wizard, lets CreatePositions build the order lines and offers them to
 * the host. Building the lines moves each imported copy from the temp folder to the export folder
 * and notes the move in m_moved; after a refusal TakeBack uses these notes to undo the moves
 * before the wizard shows again. The notes are keyed by position address, so the wizard's position
 * objects must stay alive and in place between the two steps.
 */
#include "uplugin.h"

#include "business/catalogue/uartikel.h"
#include "business/catalogue/uartikelrepository.h"
#include "business/settings/upluginsusersettings.h"
#include "business/settings/uusersettings.h"
#include "gui/umessagedlg.h"
#include "plugin/common/position/upluginauftragposition.h"
#include "system/files/ufiletools.h"
#include "system/uplatform.h"
#include "system/uregistry.h"
#include "system/uexception.h"
#include "system/ulogfile.h"
#include "ufrmwizard.h"
#include "umorvenaapplicationsettings.h"
#include "umorvenapluginsettings.h"
#include "umorvenposition.h"
#include "urptmorvenpositionen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <map>
#include <utility>
#include <cstring>

namespace pelvaro {

namespace {

const QString kRegistryKey = QStringLiteral("SOFTWARE\\Tessavo\\Marnivo");
const QString kBrowseDirValue = QStringLiteral("ZLT_BrowseDir");

// The number with at least that many digits, leading zeros; larger numbers whole.
QString Digits(long long value, int width)
{
    // The sign is set apart before padding, so -5 at width 3 becomes "-005" and not "0-5".
    QString text = QString::number(value < 0 ? -value : value).rightJustified(width, u'0');
    return value < 0 ? u'-' + text : text;
}

} // namespace

QString TPlugin::FileNamePart(const QString &text)
{
    // Replaces character by character, so the length stays: "A/B: 1" becomes "A_B_ 1".
    QString result = text;
    for (QChar &c : result) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || QStringView(u"<>:\"/\\|?*").contains(c))
            c = u'_';
    }
    return result;
}

QString TPlugin::HeaderImageName(int orderNumber, const QString &orderName)
{
    // The fixed 000 stands where picture files carry their line number, which starts at 1. Order 7
    // named "A/B" gives "ZLT_007_000_A_B.jpg".
    return QStringLiteral("ZLT_") + Digits(orderNumber, 3) + QStringLiteral("_000_") + FileNamePart(orderName) +
           QStringLiteral(".jpg");
}

QString TPlugin::PositionFileName(int orderNumber, int lineNumber, int formatNumber, int surface, int count,
                                  const QString &sourceName)
{
    return QStringLiteral("ZLT_") + Digits(orderNumber, 3) + u'_' + Digits(lineNumber, 3) + u'_' +
           Digits(formatNumber, 2) + u'_' + QString::number(surface) + u'_' + Digits(count, 2) + u'_' + sourceName;
}

QString TPlugin::StripImportPrefix(const QString &fileName)
{
    // Only the first dash counts, so "12-my-photo.jpg" keeps the dash in "my-photo.jpg".
    const qsizetype dash = fileName.indexOf(u'-');
    return dash < 0 ? fileName : fileName.mid(dash + 1);
}

std::int32_t TPlugin::TickCount()
{
    // Only the low 32 bits are kept, so the signed result can be negative and repeats after about
    // 49.7 days.
    const auto ticks = static_cast<std::uint32_t>(Services::Now().toMSecsSinceEpoch() & 0xffffffffLL);
    const auto value = static_cast<std::int32_t>(ticks);
    return value == 0 ? 1 : value;
}

void TPlugin::Execute(TPluginAuftragPositionList &list)
{
    TMorvenaApplicationSettings &settings = TMorvenaApplicationSettings::Instance();
    TFrmWizard wizard(nullptr);
    try {
        // The export files of an accepted order stay when its run ends, because the host still
        // takes them from there; they are cleared here, at the start of the next run.
        TFileTools::ClearDirectory(settings.GetTempDir());
        if (QFileInfo(settings.GetExportDir()).isDir())
            TFileTools::ClearDirectory(settings.GetExportDir());

        wizard.BrowseDrive = BrowseDrive;
        wizard.StartFolder = LoadBrowseDir();
        wizard.OnShowImage = [this](const QString &file, bool readOnly, bool &flag1, bool &flag2) {
            ShowImage(file, readOnly, flag1, flag2);
        };
        wizard.Initialize();
        // The station may refuse the lines of an applied order (an article that
        // cannot stand in one order with what the cart holds): it tells the
        // customer why, and the wizard comes back with the order's name and
        // positions, to be changed and applied again or cancelled.
        for (;;) {
            // The same dialog object is shown again after a refusal, which is how the order's name
            // and positions survive. Accepting with no positions counts as a cancel.
            const int result = wizard.exec();
            const bool applied = result == QDialog::Accepted && !wizard.Positions().empty();
            if (applied)
                CreatePositions(wizard.Positions(), list, wizard.OrderName());
            else
                TFileTools::ClearDirectory(settings.GetTempDir());
            // The folder is remembered after a cancel too.
            SaveBrowseDir(wizard.GetBrowseDir());
            TUserSettings &user = settings.GetUserSettings();
            if (user.Plugins.IsModified()) {
                LogDebug(QStringLiteral("Saving Usersettings"));
                user.Save();
            }
            // the host judges the lines first: a protocol is offered only for an
            // order it took
            if (applied && HandOver && !HandOver(list)) {
                LogInfo(QStringLiteral("The station refused the order's lines; back to the wizard"));
                TakeBack(wizard.Positions(), list);
                wizard.BackAfterRefusal();
                continue;
            }
            if (applied) {
                const QString printing = settings.GetPluginUserSettings()->OptionValue(
                    TMorvenaApplicationSettings::PrintingOption());
                bool print = false;
                // An option text that is no boolean means no protocol. Caught here, because the
                // outer handler would empty the list of an order the host has already taken.
                try {
                    print = TSettings::StrToBool(printing);
                } catch (const EConvertError &) {
                    print = false;
                }
                if (print)
                    PrintProtocol(wizard, wizard.OrderName(), wizard.Positions());
            }
            // Reached after a cancel and after an order that was not refused; a refusal is the one
            // case that loops.
            break;
        }
    } catch (const std::exception &e) {
        const QString text = ExceptionMessage(e);
        LogError(text);
        MessageDlg(QStringLiteral("Fehler beim Ausführen des Plugins:\r\n") + text, TMsgDlgType::Error, mbOK);
        // An empty list tells the caller that there is nothing to order, even if some lines were
        // already built.
        list.clear();
        // Nothing of this customer's order stays for the next one.
        TFileTools::ClearDirectory(settings.GetTempDir());
    }
}

void TPlugin::TakeBack(const TMorvenPositionList &positions, TPluginAuftragPositionList &list)
{
    TMorvenaApplicationSettings &settings = TMorvenaApplicationSettings::Instance();
    list.clear();
    for (const auto &position : positions) {
        // A position without a note was not moved, so its path is still right.
        const auto moved = m_moved.find(position.get());
        if (moved == m_moved.end())
            continue;
        // Back under the copy's own name, which nothing else has taken since
        // (where the file system lacks the no-replace flag: looked at, then
        // renamed, as on the way there), so the customer's edits stay.
        const int error = TFileTools::RenameNoReplace(moved->second, position->GetFullPath());
        if (error == 0)
            continue;
        // Else the copy is made again from the customer's file at the next
        // "Übernehmen", as for a position never taken over.
        LogWarning(Format("%s not moved back to %s: %s; it is read again from %s", moved->second,
                          position->GetFullPath(), QString::fromLocal8Bit(std::strerror(error)), position->SourcePath));
        // Clearing Imported goes with the path: it keeps MoveToExport from ever moving the
        // customer's own file.
        position->SetFullPath(position->SourcePath);
        position->Imported = false;
    }
    // The notes go before the wizard shows again, where positions may be deleted and their
    // addresses become stale.
    m_moved.clear();
    // The header picture and whatever could not go back.
    if (QFileInfo(settings.GetExportDir()).isDir())
        TFileTools::ClearDirectory(settings.GetExportDir());
}

void TPlugin::CreatePositions(const TMorvenPositionList &positions, TPluginAuftragPositionList &list,
                              const QString &orderName)
{
    TMorvenaApplicationSettings &settings = TMorvenaApplicationSettings::Instance();
    // Notes from an earlier attempt must not mix with this one.
    m_moved.clear();
    // Asked for on each call, so an order applied again after a refusal does not reuse the number
    // it fetched before.
    const int orderNumber = settings.NextOrderNumber();
    const std::int32_t tick = TickCount();

    // An article that is not found does not stop the order: its line gets an empty article number
    // and the price 0. The picture lines below do the same.
    const TArtikelPtr header = TArtikelRepository::Instance().FindArtikel(settings.PluginSettings().ArtikelNr);
    auto line = std::make_unique<TPluginAuftragPosition>();
    line->SetArtikel(TPluginAuftragPosition::MakeArtikel(header ? header->Number : QString(), orderName));
    line->SetAnzahl(1);
    line->SetPreis(header ? header->Price : 0.0);
    // The tick ties the order together: it is the header's position id and the parent id of each
    // picture line.
    line->SetPositionId(tick);
    line->SetFilename(CopyHeaderImage(orderNumber, orderName));
    list.push_back(std::move(line));

    // One look-up per format and surface, not per picture: an order holds thousands.
    std::map<std::pair<const TMorvenFormat *, int>, TArtikelPtr> articles;
    int lineNumber = 0;
    for (const auto &position : positions) {
        ++lineNumber;
        const TMorvenFormat &format = settings.PluginSettings().FindFormat(position->FormatName);
        // The format's address can serve as key because FindFormat returns a reference into the
        // settings' own list. A look-up that found nothing is stored as well and not repeated.
        const std::pair<const TMorvenFormat *, int> key(&format, position->Oberflaeche->GetValue());
        auto known = articles.find(key);
        if (known == articles.end())
            known = articles
                        .emplace(key, TArtikelRepository::Instance().FindArtikel(
                                          format.ArtikelNrFuer(position->Oberflaeche)))
                        .first;
        const TArtikelPtr &article = known->second;
        auto item = std::make_unique<TPluginAuftragPosition>();
        item->SetParentId(tick);
        item->SetArtikel(TPluginAuftragPosition::MakeArtikel(article ? article->Number : QString(), orderName));
        item->SetAnzahl(position->Anzahl);
        item->SetPreis(article ? article->Price : 0.0);
        // Files move one by one, so if a later position raises, the earlier copies already lie in
        // the export folder; Execute then empties the list.
        item->SetFilename(MoveToExport(*position, lineNumber, orderNumber, format));
        list.push_back(std::move(item));
    }
}

QString TPlugin::CopyHeaderImage(int orderNumber, const QString &orderName)
{
    TMorvenaApplicationSettings &settings = TMorvenaApplicationSettings::Instance();
    TFileTools::ForceDirectories(settings.GetExportDir());
    // The order name is cleaned for the file name only; the order line keeps it as typed.
    const QString target = settings.GetExportDir() + u'/' + HeaderImageName(orderNumber, orderName);
    TFileTools::CopyFile(settings.GetHeaderImageFile(), target, false);
    return target;
}

QString TPlugin::MoveToExport(const TMorvenPosition &position, int lineNumber, int orderNumber,
                              const TMorvenFormat &format)
{
    TMorvenaApplicationSettings &settings = TMorvenaApplicationSettings::Instance();
    const QString source = position.GetFullPath();
    // Only the copy in the temp folder may move: the customer's file stays where it is.
    if (!position.Imported)
        throw EInOutError(Format("Die Datei %s ist nicht mehr vorhanden.", source));
    TFileTools::ForceDirectories(settings.GetExportDir());
    // The import counter is cut off, so two copies of equally named files differ only through the
    // line number in front.
    const QString target = settings.GetExportDir() + u'/' +
                           PositionFileName(orderNumber, lineNumber, format.Number,
                                            position.Oberflaeche->GetValue(), position.Anzahl,
                                            StripImportPrefix(position.FileName));
    // The target must not exist: a plain rename would replace it silently.
    if (const int error = TFileTools::RenameNoReplace(source, target))
        throw EInOutError(Format("%s: %s", error == EEXIST ? target : source, QString::fromLocal8Bit(std::strerror(error))));
    // Noted only after the rename succeeded, so TakeBack handles real moves alone. The position
    // itself still points at its old place in the temp folder, which is the target of the way
    // back.
    m_moved[&position] = target;
    return target;
}

void TPlugin::PrintProtocol(TFrmWizard &wizard, const QString &orderName, const TMorvenPositionList &positions)
{
    TRptMorvenPositionen report;
    report.Fill(orderName, positions);
    // The wizard is passed to the preview, so it must still exist while the protocol is shown.
    report.Preview(&wizard);
}

void TPlugin::ShowImage(const QString &fileName, bool readOnly, bool &flag1, bool &flag2)
{
    // The viewer cannot change the picture, so the flags stay as the caller set them; they also
    // stay when no callback is registered.
    if (readOnly) {
        if (ViewImage)
            ViewImage(fileName);
    } else if (EditImage) {
        EditImage(fileName, QString(), flag1, flag2);
    }
}

QString TPlugin::LoadBrowseDir() const
{
    TRegistry registry;
    if (registry.OpenKeyReadOnly(kRegistryKey)) {
        const QString folder = registry.ReadString(kBrowseDirValue);
        registry.CloseKey();
        // A remembered folder may be gone, for instance on a removed drive; then, as with a
        // missing key or an empty value, the host's InitialDir is used.
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    return InitialDir;
}

void TPlugin::SaveBrowseDir(const QString &folder) const
{
    // Errors end here as a log entry: Execute calls this after the lines are built, and an
    // exception would cost the customer the order.
    try {
        TRegistry registry;
        if (!registry.OpenKey(kRegistryKey, true))
            return;
        registry.WriteString(kBrowseDirValue, folder);
        registry.CloseKey();
    } catch (const std::exception &e) {
        LogWarning(QStringLiteral("ZLT_BrowseDir not written: ") + ExceptionMessage(e));
    }
}

} // namespace pelvaro
