/*
 * Keeps the dealer directory in memory as an immutable Daten object that is replaced as a whole.
 * FindHaendler first lets CheckReload compare the file's stamp with the one Load recorded, then
 * searches a snapshot; the other getters answer from the last loaded state without looking at the
 * file. m_mutex guards the pointer m_daten and the stamp m_fileDate, while readers work on their
 * snapshot without the lock.
 */
#include "uhaendlerrepository.h"

#include "business/settings/ufilestamp.h"
#include "system/uexception.h"
#include "system/text/ustringtools.h"
#include "system/text/unumbers.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <pugixml.hpp>

#include <limits>

namespace pelvaro {

namespace {

// Dealer and head-office numbers are 32-bit: a number outside that range does
// not convert (it must not wrap around into another dealer's number).
std::int32_t ReadInt32(const QString &text)
{
    const qint64 value = Numbers::StrToInt(text.trimmed());
    // Checked before the cast, since 4294967297 would otherwise come out as dealer 1.
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        throw EConvertError(Format("'%s' is not a valid integer value", text.trimmed()));
    return static_cast<std::int32_t>(value);
}

} // namespace

// Starts with an empty directory, so Snapshot never returns null and the readers need no check.
THaendlerRepository::THaendlerRepository(QString directory)
    : m_directory(std::move(directory))
    , m_daten(std::make_shared<const Daten>())
    , m_fileDate(QStringLiteral("0"))
{
}

THaendlerRepository::~THaendlerRepository() = default;

THaendlerRepository &THaendlerRepository::Instance()
{
    static const std::unique_ptr<THaendlerRepository> instance = CreateSettings<THaendlerRepository>();
    return *instance;
}

QString THaendlerRepository::GetDirectory() const
{
    return m_directory.isEmpty() ? TSettings::GetDirectory() : m_directory;
}

void THaendlerRepository::Load()
{
    // Taken before reading: if the file is replaced meanwhile, the older stamp is recorded and the
    // next check loads again. A stamp taken afterwards would hide that change.
    const QString stamp = FileStamp(ArchivePath());
    // When the file is missing, the directory loaded before stays in use, and recording the stamp
    // keeps CheckReload from calling again until it changes.
    if (!QFileInfo::exists(ArchivePath())) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_fileDate = stamp;
        return;
    }
    try {
        // The mutex is not held here, because LoadFromXml locks it itself and one thread must not
        // lock a std::mutex twice.
        TSettings::Load();
    } catch (...) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_fileDate = stamp; // not read again until it changes
        throw;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fileDate = stamp;
}

void THaendlerRepository::LoadFromXml(pugi::xml_document &doc)
{
    const pugi::xml_node root = doc.document_element();
    auto daten = std::make_shared<Daten>();
    daten->version = Attribute(root, QStringLiteral("version"));
    QString zentrale;
    // An absent element gives -1 as the head office id; one that is present but not a number
    // raises and rejects the whole file.
    daten->zentrale.Id = OptionalChildText(root, QStringLiteral("zentrale"), zentrale)
                             ? ReadInt32(zentrale)
                             : -1;
    const pugi::xml_node dealers = RequireChild(root, QStringLiteral("dealers"));
    for (const pugi::xml_node node : dealers.children()) {
        // Comments and text between the dealers are skipped. Element names are not checked, so
        // each child element must be a complete dealer.
        if (node.type() != pugi::node_element)
            continue;
        auto dealer = std::make_unique<THaendler>();
        const pugi::xml_attribute id = node.attribute("id");
        if (!id)
            throw Exception(Format("Attribute id of %s not found", NodeName(node)));
        dealer->Id = ReadInt32(QString::fromUtf8(id.value()));
        dealer->Name = ReadChildText(node, QStringLiteral("name"), QString(), true);
        OptionalChildText(node, QStringLiteral("name2"), dealer->Name2);
        dealer->Street = ReadChildText(node, QStringLiteral("street"), QString(), true);
        // Leading zeros are dropped, so "01067" is kept as "1067" and a comparison has to use the
        // same form.
        dealer->Zip = TStringTools::TrimLeadingChars(ReadChildText(node, QStringLiteral("zip"), QString(), true),
                                                     QLatin1Char('0'));
        dealer->City = ReadChildText(node, QStringLiteral("city"), QString(), true);
        const QString type = ReadChildText(node, QStringLiteral("type"), QString(), true);
        // Two flags from one text: "S" sets neither, "V" sets both, and anything else sets only
        // NotS. Letter case counts.
        dealer->NotS = type != QLatin1String("S");
        dealer->V = type == QLatin1String("V");
        daten->haendler.Add(std::move(dealer));
    }
    // Locked only for the swap, after all parsing. Readers that hold the former directory keep it
    // alive until they let go.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_daten = std::move(daten);
}

void THaendlerRepository::Save()
{
    throw Exception(QStringLiteral("THaendlerRepository.Save: Unsupported Method"));
}

void THaendlerRepository::CheckReload()
{
    const QCoreApplication *app = QCoreApplication::instance();
    // Only the application's main thread reloads; other threads go on with the directory already
    // loaded. Without an application object the check runs on whichever thread calls.
    if (app && QThread::currentThread() != app->thread())
        return;
    std::unique_lock<std::mutex> lock(m_mutex);
    const bool changed = FileStamp(ArchivePath()) != m_fileDate;
    // Released before Load, which locks the same mutex.
    lock.unlock();
    if (changed)
        Load();
}

std::shared_ptr<const THaendlerRepository::Daten> THaendlerRepository::Snapshot() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_daten;
}

std::shared_ptr<const THaendler> THaendlerRepository::FindHaendler(std::int32_t id)
{
    CheckReload();
    const std::shared_ptr<const Daten> daten = Snapshot();
    for (int i = 0; i < daten->haendler.Count(); ++i) {
        // The returned pointer aims at the dealer but shares ownership of the whole directory, so
        // it stays valid after a reload has swapped in another one.
        if (daten->haendler.GetItem(i)->Id == id)
            return std::shared_ptr<const THaendler>(daten, daten->haendler.GetItem(i));
    }
    return nullptr;
}

TZentrale THaendlerRepository::GetZentrale() const
{
    return Snapshot()->zentrale;
}

QString THaendlerRepository::GetVersion() const
{
    return Snapshot()->version;
}

int THaendlerRepository::Count() const
{
    return Snapshot()->haendler.Count();
}

} // namespace pelvaro
