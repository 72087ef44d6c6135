/*
 * Holds the list of known borders, each with the folder its pictures lie in. Load notes the
 * archive's date and reads it through TSettings::Load; LoadFromXml turns the document into a new
 * list that replaces the old one in a single step. GetBorders compares the noted date with the
 * file's and loads again when they differ, while GetBorder and IsBorderAvailable search the list
 * as it stands. Borders added at run time are kept in a second list that seeds each rebuild, so a
 * reload or a failed read does not lose them.
 */
#include "plugin/common/borders/uimageborderrepository.h"

#include "plugin/common/model/upluginprojektdefinition.h"
#include "system/uplatform.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <pugixml.hpp>

namespace pelvaro {

namespace {

// The slot is a local static, so it comes into being on first use and does not depend on the
// initialization order of other files.
std::unique_ptr<TImageBorderRepository> &InstanceSlot()
{
    static std::unique_ptr<TImageBorderRepository> instance;
    return instance;
}

QString FolderWithSeparator(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

} // namespace

TImageBorderRepository::TImageBorderRepository(const QString &directory) : m_directory(directory)
{
    m_loadOnConstruction = false;
}

TImageBorderRepository::~TImageBorderRepository() = default;

// The slot is filled before Load runs, so a failed read still leaves a usable catalogue without
// borders. Later calls return that object and do not try again; a new attempt comes from
// GetBorders once the file's date changes.
TImageBorderRepository &TImageBorderRepository::Instance()
{
    auto &slot = InstanceSlot();
    if (!slot) {
        slot = std::make_unique<TImageBorderRepository>();
        try {
            slot->Load();
        } catch (const std::exception &e) {
            LogError(QStringLiteral("Border catalogue %1 could not be read, borders unavailable: %2")
                         .arg(slot->ArchivePath(), QString::fromUtf8(e.what())));
        }
    }
    return *slot;
}

// References and border pointers taken from the old instance must no longer be used afterwards.
// The next Instance call builds a new catalogue and reads the file again.
void TImageBorderRepository::FreeInstance()
{
    InstanceSlot().reset();
}

// The folder of a running LoadFromDirectory wins over the constructor's folder, which wins over
// the default beside the program.
QString TImageBorderRepository::GetDirectory() const
{
    if (!m_loadDirectory.isEmpty())
        return FolderWithSeparator(m_loadDirectory);
    if (!m_directory.isEmpty())
        return FolderWithSeparator(m_directory);
    return FolderWithSeparator(Platform::ProgramDir() + QStringLiteral("/borders"));
}

// A missing file gives a null date, so GetBorders sees a change as soon as the file appears or
// vanishes.
QDateTime TImageBorderRepository::FileDate() const
{
    const QFileInfo info(ArchivePath());
    return info.exists() ? info.lastModified() : QDateTime();
}

void TImageBorderRepository::Load()
{
    // The date is taken first: a damaged file is not read again until it changes.
    m_fileDate = FileDate();
    if (!QFileInfo::exists(ArchivePath())) {
        // No catalogue: no borders of its own, the theme borders stay.
        m_borders = m_added;
        return;
    }
    try {
        TSettings::Load();
    } catch (...) {
        // The old catalogue borders are dropped on failure, leaving just the added ones, before
        // the error goes on to the caller.
        m_borders = m_added;
        throw;
    }
}

void TImageBorderRepository::LoadFromXml(pugi::xml_document &doc)
{
    try {
        const pugi::xml_node root = doc.document_element();
        // The new list is collected locally and starts with the added borders. An error halfway
        // through leaves m_borders as it was until Load's handler resets it.
        std::vector<std::shared_ptr<TImageBorder>> borders = m_added;
        Version = Attribute(root, QStringLiteral("version"));
        const QString base = GetDirectory();
        for (pugi::xml_node node : root.child("borders").children()) {
            if (node.type() != pugi::node_element
                || NodeName(node).compare(QLatin1String("border"), Qt::CaseInsensitive) != 0)
                continue;
            auto border = std::make_shared<TImageBorder>(node);
            if (!TPluginProjektDefinition::IsPlainFolderName(border->Id)) {
                // its folder would lie elsewhere than in the catalogue's
                LogWarning(QStringLiteral("Border id '%1' of %2 is not a plain folder name; border skipped")
                               .arg(border->Id, ArchivePath()));
                continue;
            }
            // The folder is stored in the border itself, so borders read by LoadFromDirectory
            // still find their pictures after m_loadDirectory is cleared.
            border->BaseDirectory = base;
            borders.push_back(std::move(border));
        }
        m_borders = std::move(borders);
    } catch (const std::exception &e) {
        throw CreateFmt("%s.Load", e, ClassName());
    }
}

void TImageBorderRepository::Save()
{
    throw Exception(QStringLiteral("TImageBorderRepository.Save: Unsupported Method"));
}

// The pointer is borrowed from the list. A reload can destroy the border behind it, so it should
// not be kept across GetBorders or Load.
const TImageBorder *TImageBorderRepository::GetBorder(const QString &id, bool allowMissing) const
{
    for (const auto &b : m_borders)
        if (b->Id.compare(id, Qt::CaseInsensitive) == 0)
            return b.get();
    if (allowMissing)
        return nullptr;
    throw Exception(Format("%s.GetBorder: Border %s not found", ClassName(), id));
}

bool TImageBorderRepository::IsBorderAvailable(const QString &id, const QString &parameterValue) const
{
    const TImageBorder *border = GetBorder(id, true);
    if (!border || !QFileInfo(border->GetPath()).isDir())
        return false;
    return parameterValue.isEmpty() || border->Parameter.HasValue(parameterValue);
}

const std::vector<std::shared_ptr<TImageBorder>> &TImageBorderRepository::GetBorders(bool skipReloadCheck)
{
    if (!skipReloadCheck && FileDate() != m_fileDate) {
        try {
            Load();
        } catch (const std::exception &e) {
            LogError(QStringLiteral("Border catalogue %1 could not be read, borders unavailable: %2")
                         .arg(ArchivePath(), QString::fromUtf8(e.what())));
        }
    }
    return m_borders;
}

void TImageBorderRepository::LoadFromDirectory(const QString &folder)
{
    // An empty m_loadDirectory means that no other folder is set, so an empty argument is turned
    // into the current folder.
    m_loadDirectory = folder.isEmpty() ? QStringLiteral("./") : folder;
    try {
        Load();
    } catch (...) {
        // Without this, GetDirectory would go on answering with the other folder after a failed
        // read.
        m_loadDirectory.clear();
        throw;
    }
    m_loadDirectory.clear();
}

// Both lists share the same object, which lets RemoveAddedBorders recognise it by its pointer.
void TImageBorderRepository::AddBorder(std::unique_ptr<TImageBorder> border)
{
    std::shared_ptr<TImageBorder> shared(std::move(border));
    m_borders.push_back(shared);
    m_added.push_back(std::move(shared));
}

void TImageBorderRepository::RemoveAddedBorders()
{
    // Must run before m_added is cleared, as the test looks there. Pointers are compared, not ids,
    // so a catalogue border with the same id stays.
    std::erase_if(m_borders, [this](const std::shared_ptr<TImageBorder> &b) {
        return std::find(m_added.begin(), m_added.end(), b) != m_added.end();
    });
    m_added.clear();
}

} // namespace pelvaro
