#include "upluginprojektloadcontroller.h"

#include "business/settings/usettings.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/borders/uimageborderrepository.h"
#include "plugin/common/model/upluginconfigarchive.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "plugin/common/model/upluginprojektpagelayoutupgradecontroller.h"
#include "plugin/common/projekt/upluginprojektfilebatch.h"
#include "plugin/common/projekt/upluginprojektfiles.h"
#include "plugin/common/projekt/upluginprojektpaths.h"
#include "plugin/common/projekt/upluginprojektsavecontroller.h"
#include "plugin/common/render/ulayoutcutter.h"
#include "plugin/common/vorlagen/upluginprojekttemplatedecorator.h"
#include "system/files/ufiletools.h"
#include "system/files/uziparchive.h"
#include "system/image/uimagelibrary.h"
#include "system/image/uimageresolutionreader.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QScopeGuard>
#include <algorithm>
#include <pugixml.hpp>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelvaro {

namespace {

using ST = TPluginProjektPageLayoutSideType;

// Reads the image's header, or with verify the whole image as the print does
// (CheckPictureWhole); raises what the reader reports. The header is read as
// everywhere else in the station (size within the image library's limits).
// fd: the picture's file when the caller has it open, else -1.
void CheckImage(const QString &path, bool verify, int fd)
{
    if (verify) {
        CheckPictureWhole(path);
        return;
    }
    TImageResolutionReader header;
    if (fd >= 0)
        header.Read(path, fd);
    else
        header.Read(path);
    if (header.Width() <= 0 || header.Height() <= 0)
        throw EImageLibraryError(Format("Image has no size\n%s", path));
}

// The number a page file is named by: its name without the path and without
// the last extension, ASCII digits only, within int ("07.xml" is page 7).
bool PageNumberOf(QStringView fileName, int &number)
{
    number = 0;
    const qsizetype slash = fileName.lastIndexOf(u'/');
    QStringView base = slash >= 0 ? fileName.sliced(slash + 1) : fileName;
    const qsizetype dot = base.lastIndexOf(u'.');
    if (dot >= 0)
        base = base.first(dot);
    if (base.isEmpty())
        return false;
    qint64 value = 0;
    for (const QChar c : base) {
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c.unicode() - u'0');
        if (value > std::numeric_limits<int>::max())
            return false;
    }
    number = static_cast<int>(value);
    return true;
}

// A name or path in the file system's encoding for a system call: plain ASCII
// (the usual case) straight into a buffer on the stack, anything else as
// QFile::encodeName gives it.
class TEncodedName
{
public:
    explicit TEncodedName(QStringView name)
    {
        if (name.size() < static_cast<qsizetype>(sizeof m_small)) {
            bool plain = true;
            for (qsizetype i = 0; i < name.size(); ++i) {
                const char16_t c = name[i].unicode();
                if (c == 0 || c >= 0x80) {
                    plain = false;
                    break;
                }
                m_small[i] = static_cast<char>(c);
            }
            if (plain) {
                m_small[name.size()] = '\0';
                m_data = m_small;
                return;
            }
        }
        m_bytes = QFile::encodeName(name.toString());
        m_data = m_bytes.constData();
    }
    TEncodedName(const TEncodedName &) = delete;
    TEncodedName &operator=(const TEncodedName &) = delete;
    const char *Data() const { return m_data; }

private:
    char m_small[512];
    QByteArray m_bytes;
    const char *m_data = nullptr;
};

// The name in the file system's encoding, ended by a zero, appended to the
// names one after another (plain ASCII byte for byte, as QFile::encodeName
// gives it).
void AppendEncodedName(std::string &names, QStringView name)
{
    const size_t at = names.size();
    names.resize(at + static_cast<size_t>(name.size()) + 1);
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (c == 0 || c >= 0x80) {
            const QByteArray encoded = QFile::encodeName(name.toString());
            names.resize(at);
            names.append(encoded.constData(), static_cast<size_t>(encoded.size()));
            names.push_back('\0');
            return;
        }
        names[at + static_cast<size_t>(i)] = static_cast<char>(c);
    }
    names[at + static_cast<size_t>(name.size())] = '\0';
}

// How a stored path stands, in one pass: whether it holds "/../" anywhere
// (upLevel) and whether cleaning it would change it (unclean: "//", a "." or
// ".." element, a "/" at the end).
void ScanStoredPath(QStringView p, bool &upLevel, bool &unclean)
{
    upLevel = false;
    unclean = p.size() > 1 && p.back() == u'/';
    const qsizetype n = p.size();
    for (qsizetype i = 0; i + 1 < n; ++i) {
        if (p[i] != u'/')
            continue;
        if (p[i + 1] == u'/') {
            unclean = true;
        } else if (p[i + 1] == u'.') {
            if (i + 2 == n || p[i + 2] == u'/') {
                unclean = true;
            } else if (p[i + 2] == u'.' && (i + 3 == n || p[i + 3] == u'/')) {
                unclean = true;
                upLevel = upLevel || i + 3 < n;
            }
        }
    }
}

// A picture's file opened for its header in one step, by its name in the
// folder the caller holds open where it lies there: a regular file (links
// followed) is open, anything else that opened is not a picture file (as a stat
// of its path would say); what did not open is left to the caller's closer look
// (the stat, then the open that reports why).
enum class TPictureOpen { Open, NotAFile, Unknown };

// Without blocking and without becoming a terminal's: a FIFO or a device
// named like a picture answers at once and is refused by its look.
constexpr int kPictureOpenFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// The plain name (no "/", not "." or "..") of a path that lies right in the
// folder (the folder's path, "/" and the name), for a look by its name in the
// folder held open.
bool NameInFolder(const QString &path, const QString &folder, QStringView &name)
{
    if (folder.isEmpty() || path.size() <= folder.size() + 1 || !path.startsWith(folder) || path[folder.size()] != u'/')
        return false;
    name = QStringView(path).sliced(folder.size() + 1);
    return !name.contains(u'/') && name != u"." && name != u"..";
}

// What the picture's open gave (a descriptor or -errno) looked at: a regular
// file stays open in fd, anything else is closed through close.
template <class Close>
TPictureOpen LookAtOpenedPicture(int opened, int &fd, Close close)
{
    fd = -1;
    if (opened < 0)
        return TPictureOpen::Unknown;
    struct stat st {};
    const bool known = ::fstat(opened, &st) == 0;
    if (known && S_ISREG(st.st_mode)) {
        fd = opened;
        return TPictureOpen::Open;
    }
    close(opened);
    return known ? TPictureOpen::NotAFile : TPictureOpen::Unknown;
}

TPictureOpen OpenPictureFile(const QString &path, const QString &folder, int folderHandle, int &fd)
{
    QStringView name;
    const int opened = folderHandle >= 0 && NameInFolder(path, folder, name)
        ? ::openat(folderHandle, TEncodedName(name).Data(), kPictureOpenFlags)
        : ::open(TEncodedName(path).Data(), kPictureOpenFlags);
    return LookAtOpenedPicture(opened, fd, [](int f) { ::close(f); });
}

// What QFileInfo's isFile says (the path followed through links to a regular
// file), without building a file information object for every picture. A
// picture named directly in the folder the caller holds open (its path that
// folder's path, "/" and a plain name) is looked at by its name alone, without
// walking the whole path again.
bool IsRegularPictureFile(const QString &path, const QString &folder, int folderHandle)
{
    struct stat st {};
    QStringView name;
    if (folderHandle >= 0 && NameInFolder(path, folder, name))
        return ::fstatat(folderHandle, QFile::encodeName(name.toString()).constData(), &st, 0) == 0
            && S_ISREG(st.st_mode);
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// The page files of a project folder in name order: files (or links to files)
// named *.xml but config.xml, hidden ones too. One pass over the folder; a link
// or an entry of unknown type is looked at once more.
QStringList PageFileNames(const QString &folder)
{
    QStringList names;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    const QByteArray prefix = QFile::encodeName(folder) + '/';
    while (const dirent *entry = ::readdir(dir)) {
        const std::string_view raw(entry->d_name);
        if (raw.size() < 4 || raw == "." || raw == "..")
            continue;
        // Only names ending in ".xml" are decoded (the ending is the same bytes
        // in the file system's encoding); a plain ASCII name without a
        // converter.
        const std::string_view ending = raw.substr(raw.size() - 4);
        if (ending[0] != '.' || (ending[1] | 0x20) != 'x' || (ending[2] | 0x20) != 'm' || (ending[3] | 0x20) != 'l')
            continue;
        const bool plain = std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        const QString name = plain ? QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size()))
                                   : QFile::decodeName(entry->d_name);
        if (!name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive)
            || name.compare(QLatin1String("config.xml"), Qt::CaseInsensitive) == 0)
            continue;
        bool file = entry->d_type == DT_REG;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            file = ::stat((prefix + entry->d_name).constData(), &st) == 0 && S_ISREG(st.st_mode);
        }
        if (file)
            names << name;
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

void TPluginProjektPageLayoutLoadController::AddMessage(std::uint8_t type, int sideType, const QString &fileName,
                                                        const QString &text,
                                                        const TPluginProjektDefinition &definition)
{
    if (!Messages)
        return;
    const bool isDouble = definition.Sided == TPluginProjektPageLayoutSideMode::smDouble;
    const ST first = isDouble ? ST::stLeft : ST::stSingle;
    auto message = std::make_unique<TPluginProjektLoadMessage>();
    message->MessageType = type;
    message->FileName = fileName;
    message->Text = text;
    message->Page = definition.GetSidesPerPage() * PageIndex + (sideType != static_cast<int>(first) ? 1 : 0);
    Messages->push_back(std::move(message));
}

bool TPluginProjektPageLayoutLoadController::IsTrustedPath(const QString &stored, int location,
                                                           const QString &imageTargetDir) const
{
    switch (static_cast<TImageLocation>(location)) {
    case TImageLocation::ilMedia:
        return stored.startsWith(u'/'); // the customer's own files are absolute
    case TImageLocation::ilTemp: {
        if (!stored.startsWith(u'/') || imageTargetDir.isEmpty())
            return false;
        // The folder's clean form once per folder, not once per picture.
        thread_local QString cleanedFor;
        thread_local QString inside;
        if (cleanedFor != imageTargetDir) {
            inside = QDir::cleanPath(imageTargetDir) + u'/';
            cleanedFor = imageTargetDir;
        }
        // A plain name right inside the clean folder (how the station stores
        // its temp pictures) is inside as it stands.
        if (stored.size() > inside.size() && stored.startsWith(inside)) {
            const QStringView name = QStringView(stored).sliced(inside.size());
            if (!name.contains(u'/') && name != u"." && name != u"..")
                return true;
        }
        bool upLevel = false;
        bool unclean = false;
        ScanStoredPath(stored, upLevel, unclean);
        if (upLevel)
            return false;
        // A path with nothing to clean is its own clean form.
        return (unclean ? QDir::cleanPath(stored) : stored).startsWith(inside);
    }
    case TImageLocation::ilSave: {
        const QStringList e = PluginProjektPaths::PlainElements(stored);
        return e.size() == 3 && e[0].compare(QLatin1String("save"), Qt::CaseInsensitive) == 0
            && (ProjektId.isEmpty() || e[1] == ProjektId);
    }
    case TImageLocation::ilUserTemplate: {
        const QStringList e = PluginProjektPaths::PlainElements(stored);
        return e.size() == 3 && e[0].compare(QLatin1String("vorlagen.usr"), Qt::CaseInsensitive) == 0;
    }
    }
    return false;
}

bool TPluginProjektPageLayoutLoadController::Execute(const QString &folder, const QString &fileName,
                                                     const QString &imageTargetDir,
                                                     const TPluginProjektDefinition &definition, int pageIndex)
{
    PELVARO_TRY
    {
        if (!m_readAhead)
            ReadPage(folder, fileName, definition, nullptr);
        else if (m_readFailure)
            std::rethrow_exception(m_readFailure);
        TPluginProjektPageLayout &page = *PageLayout;
        PageIndex = pageIndex;

        // 2. Old border ids and owner sides.
        std::unique_ptr<TPluginProjektPageLayoutUpgradeController> upgrade =
            UpgradeControllerClass ? UpgradeControllerClass() : std::make_unique<TPluginProjektPageLayoutUpgradeController>();
        upgrade->Execute(page, definition);

        // 3. A page never filled is dropped.
        const bool isDouble = page.GetSided() == TPluginProjektPageLayoutSideMode::smDouble;
        const bool initialised = !page.Id.isEmpty() || isDouble || (!page.Sides.empty() && page.Sides[0]->Enabled);
        if (!initialised) {
            LogWarning(Format("Layout %s is not initialized", fileName));
            AddMessage(TPluginProjektLoadMessage::mtPageDropped,
                       static_cast<int>(definition.Sided == TPluginProjektPageLayoutSideMode::smDouble ? ST::stLeft
                                                                                                      : ST::stSingle),
                       fileName, QString(), definition);
            return false;
        }

        // 4. Each side against the template.
        if (definition.PageLayouts.empty())
            throw Exception(Format("Template %s has no page layouts", definition.Id));
        for (auto &side : page.Sides) {
            const TPluginProjektPageLayout *templ = definition.FindPageLayout(side->LayoutId);
            bool replaced = false;
            if (!templ) {
                LogWarning(Format("PageLayout %s does not exist anymore in template %s", side->LayoutId, definition.Id));
                AddMessage(TPluginProjektLoadMessage::mtLayoutMissing, static_cast<int>(side->SideType), QString(),
                           QString(), definition);
                templ = definition.PageLayouts.front().get();
                side->LayoutId = templ->Id;
                replaced = true;
            }
            side->RessourcePath = templ->Directory;
            const TPluginProjektPageLayoutBackground *background = templ->FindBackground(side->Background.Id);
            if (!background) {
                LogWarning(Format("Background %s does not exist anymore for layout %s", side->Background.Id,
                                  side->LayoutId));
                if (!replaced)
                    AddMessage(TPluginProjektLoadMessage::mtBackgroundMissing, static_cast<int>(side->SideType),
                               QString(), QString(), definition);
                background = templ->Backgrounds.empty() ? nullptr : &templ->Backgrounds.front();
            }
            side->SetBackground(background);
        }

        // 5. Images and borders.
        for (auto &area : page.Areas) {
            auto *image = dynamic_cast<TPluginProjektPageLayoutImageArea *>(area.get());
            if (!image)
                continue;
            const int side = static_cast<int>(image->OwnerSide);
            if (!image->FileName.isEmpty()) {
                const QString stored = image->FileName;
                // A picture opened ahead was trusted then, and its path taken.
                TOpenedPicture *ahead = OpenedPicture(image, stored);
                const QString path = ahead ? ahead->Path : PluginProjektPaths::Resolve(WorkingRootDir, stored);
                const bool trusted =
                    ahead || IsTrustedPath(stored, static_cast<int>(image->Location), imageTargetDir);
                int fd = -1;
                const TPictureOpen opened = ahead
                    ? LookAtOpenedPicture(std::exchange(ahead->Fd, -1), fd, [this](int f) { ClosePicture(f); })
                    : trusted                     ? OpenPictureFile(path, imageTargetDir, ImageTargetDirHandle, fd)
                                                  : TPictureOpen::Unknown;
                const auto closePicture = qScopeGuard([this, fd] {
                    if (fd >= 0)
                        ClosePicture(fd);
                });
                const bool missing = !trusted || opened == TPictureOpen::NotAFile
                    || (opened == TPictureOpen::Unknown
                        && !IsRegularPictureFile(path, imageTargetDir, ImageTargetDirHandle));
                // A working copy of the target folder that is gone may be made again.
                QString remade;
                if (missing && trusted && MissingPicture && !image->IsBackground()
                    && image->Location == TImageLocation::ilTemp && !QFileInfo::exists(path)) {
                    try {
                        remade = MissingPicture(*image);
                    } catch (const std::exception &e) {
                        LogWarning(Format("Image %s not made again: %s", path, ExceptionChainText(e)));
                    }
                }
                if (!remade.isEmpty()) {
                    LogInfo(Format("Image %s not found -> made again as %s", path, remade));
                    image->FileName = remade;
                } else if (missing) {
                    LogWarning(Format("Image %s not found -> ignored.", path));
                    AddMessage(TPluginProjektLoadMessage::mtImageMissing, side, stored, QString(), definition);
                    image->FileName.clear();
                } else {
                    try {
                        CheckImage(path, VerifyImages, VerifyImages ? -1 : fd);
                    } catch (const std::exception &e) {
                        const QString reason = ExceptionMessage(e);
                        LogWarning(Format("Error loading image file %s: %s", path, reason));
                        AddMessage(TPluginProjektLoadMessage::mtImageCorrupt, side, stored, reason, definition);
                        image->FileName.clear();
                    }
                }
            }
            if (image->Border.HasBorder() && BorderCheck && !BorderCheck(image->Border.Id, image->Border.Parameter)) {
                AddMessage(TPluginProjektLoadMessage::mtBorderMissing, side, QString(),
                           Format("Border %s with parameter %s not available", image->Border.Id, image->Border.Parameter),
                           definition);
                image->Border.Clear();
            }
        }

        // 6. Areas of no extent go.
        for (auto i = static_cast<qsizetype>(page.Areas.size()) - 1; i >= 0; --i) {
            TPluginProjektPageLayoutArea *area = page.Areas[static_cast<size_t>(i)].get();
            if (area->Width > 0 && area->Height > 0)
                continue;
            LogWarning(Format("Area of type %s has invalid extent %d,%d -> removing", area->ClassName(), area->Width,
                              area->Height));
            if (dynamic_cast<TPluginProjektPageLayoutTextArea *>(area)) {
                AddMessage(TPluginProjektLoadMessage::mtTextAreaInvalid, static_cast<int>(area->OwnerSide), QString(),
                           QString(), definition);
            } else if (auto *image = dynamic_cast<TPluginProjektPageLayoutImageArea *>(area)) {
                AddMessage(TPluginProjektLoadMessage::mtImageAreaInvalid, static_cast<int>(area->OwnerSide),
                           image->FileName, QString(), definition);
            } else {
                throw Exception(Format("Unsupported area type %s for CheckAreaExtent", area->ClassName()));
            }
            page.RemoveArea(area);
        }

        // 7. The images go to the working folder.
        if (CopyImages) {
            for (auto &area : page.Areas) {
                auto *image = dynamic_cast<TPluginProjektPageLayoutImageArea *>(area.get());
                if (!image || image->FileName.isEmpty())
                    continue;
                // A saved project keeps its pictures in its folder: one that names
                // another place (a medium, a temp folder) has lost that picture.
                if (image->Location != TImageLocation::ilSave) {
                    LogWarning(Format("Image %s of location %d is not in the project -> ignored.", image->FileName,
                                      static_cast<int>(image->Location)));
                    AddMessage(TPluginProjektLoadMessage::mtImageMissing, static_cast<int>(image->OwnerSide),
                               image->FileName, QString(), definition);
                    image->FileName.clear();
                    continue;
                }
                const QString source = PluginProjektPaths::Resolve(WorkingRootDir, image->FileName);
                const QString target =
                    PluginProjektPaths::Join(imageTargetDir, PluginProjektPaths::FileNameOf(image->FileName));
                try {
                    TFileTools::ForceDirectories(imageTargetDir);
                    PluginProjektFiles::CopyReplace(source, target);
                } catch (const std::exception &e) {
                    throw Exception(Format("Error copying file %s to %s: %s", image->FileName, target,
                                           ExceptionChainText(e)));
                }
                const QString preview = PluginProjektPaths::PreviewNameOf(source);
                if (QFileInfo::exists(preview)) {
                    try {
                        PluginProjektFiles::CopyReplace(preview, PluginProjektPaths::PreviewNameOf(target));
                    } catch (const std::exception &) {
                    }
                }
                image->FileName = target;
                image->Location = TImageLocation::ilTemp;
            }
        }
        return true;
    }
    PELVARO_RETHROW("%s.Execute", ClassName())
}

void TPluginProjektPageLayoutLoadController::ReadPage(const QString &folder, const QString &fileName,
                                                      const TPluginProjektDefinition &definition, const QByteArrayView *bytes)
{
    if (WorkingRootDir.isEmpty())
        throw Exception(QStringLiteral("Required property WorkingRootDir not set"));
    PageLayout = definition.PageLayoutClass ? definition.PageLayoutClass->Create()
                                            : std::make_unique<TPluginProjektPageLayout>();
    TPluginProjektPageLayout &page = *PageLayout;
    if (bytes)
        page.LoadRead(PluginProjektPaths::Join(folder, fileName), *bytes);
    else
        page.Load(PluginProjektPaths::Join(folder, fileName));
    page.CheckAreaSizes(definition.Width, definition.Height);
    page.Backgrounds.clear();
    int number = 0;
    if (PageNumberOf(fileName, number))
        page.PageNumber = number;
}

bool TPluginProjektPageLayoutLoadController::ReadAhead(const QString &folder, const QString &fileName,
                                                       const TPluginProjektDefinition &definition, const QByteArrayView *bytes)
{
    m_readAhead = true;
    m_readFailure = nullptr;
    try {
        ReadPage(folder, fileName, definition, bytes);
        return true;
    } catch (...) {
        m_readFailure = std::current_exception();
        return false;
    }
}

void TPluginProjektPageLayoutLoadController::QueuePictureOpens(const QString &imageTargetDir,
                                                               TPluginProjektFileBatch &batch)
{
    CloseOpenedPictures();
    m_opened.clear();
    m_names.clear();
    m_nextOpened = 0;
    m_closer = &batch;
    if (!PageLayout || m_readFailure || ImageTargetDirHandle < 0)
        return;
    m_opened.reserve(PageLayout->Areas.size());
    for (const auto &area : PageLayout->Areas) {
        const auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(area.get());
        if (!image || image->FileName.isEmpty())
            continue;
        QString path = PluginProjektPaths::Resolve(WorkingRootDir, image->FileName);
        QStringView name;
        if (!NameInFolder(path, imageTargetDir, name)
            || !IsTrustedPath(image->FileName, static_cast<int>(image->Location), imageTargetDir))
            continue;
        TOpenedPicture &opened = m_opened.emplace_back();
        opened.Area = image;
        opened.Stored = image->FileName;
        opened.NameAt = m_names.size();
        AppendEncodedName(m_names, name);
        opened.Path = std::move(path);
    }
    // The names and results stay where they are from here on.
    for (TOpenedPicture &opened : m_opened)
        batch.Open(ImageTargetDirHandle, m_names.c_str() + opened.NameAt, kPictureOpenFlags, &opened.Fd);
}

TPluginProjektPageLayoutLoadController::TOpenedPicture *
TPluginProjektPageLayoutLoadController::OpenedPicture(const TPluginProjektPageLayoutArea *area, const QString &stored)
{
    // The areas are looked at in the order they were queued.
    for (size_t i = m_nextOpened; i < m_opened.size(); ++i)
        if (m_opened[i].Area == area) {
            m_nextOpened = i + 1;
            if (m_opened[i].Stored != stored) {
                ClosePicture(std::exchange(m_opened[i].Fd, -1));
                return nullptr;
            }
            return &m_opened[i];
        }
    return nullptr;
}

TPluginProjektPageLayoutLoadController::~TPluginProjektPageLayoutLoadController()
{
    CloseOpenedPictures();
}

void TPluginProjektPageLayoutLoadController::CloseOpenedPictures()
{
    for (TOpenedPicture &opened : m_opened)
        ClosePicture(std::exchange(opened.Fd, -1));
}

void TPluginProjektPageLayoutLoadController::ClosePicture(int fd) const
{
    if (fd < 0)
        return;
    if (m_closer)
        m_closer->Close(fd);
    else
        ::close(fd);
}

TPluginBorderCheck CatalogueBorderCheck()
{
    return [](const QString &id, const QString &parameter) {
        return TImageBorderRepository::Instance().IsBorderAvailable(id, parameter);
    };
}

TPluginProjektTemplateCache::TPluginProjektTemplateCache() = default;
TPluginProjektTemplateCache::~TPluginProjektTemplateCache() = default;

const TPluginProjektDefinition *TPluginProjektTemplateCache::Find(const QString &key) const
{
    const auto found = m_templates.find(key);
    return found == m_templates.end() ? nullptr : found->second.get();
}

const TPluginProjektDefinition &TPluginProjektTemplateCache::Add(const QString &key,
                                                                 std::unique_ptr<TPluginProjektDefinition> templ)
{
    std::unique_ptr<TPluginProjektDefinition> &slot = m_templates[key];
    slot = std::move(templ);
    return *slot;
}

TPluginProjektLoadController::TPluginProjektLoadController() = default;
TPluginProjektLoadController::~TPluginProjektLoadController() = default;

void TPluginProjektLoadController::Execute(const QString &projektId, TPluginProjektDefinition &target,
                                           const std::vector<const TPluginProduktKategorie *> &categories)
{
    PELVARO_TRY
    {
        if (SaveDir.isEmpty())
            throw Exception(QStringLiteral("Required property SaveDir not set"));
        if (!TPluginProjektDefinition::IsPlainFolderName(projektId) || projektId.startsWith(u'.'))
            throw Exception(Format("Invalid project id %s", projektId));
        if (OwnLeftoversOnly)
            TPluginProjektSaveController::RecoverFolders(SaveDir, projektId);
        else
            TPluginProjektSaveController::RecoverFolders(SaveDir);
        const TPluginProjektDefinition base;
        const TPluginProjektDefinition &kind = DefinitionClass ? *DefinitionClass : base;
        const QString folder = PluginProjektPaths::Join(SaveDir, projektId);

        std::unique_ptr<TPluginProjektDefinition> project = kind.Create();
        ReadProjectConfig(folder, *project);
        if (!TPluginProjektDefinition::IsPlainFolderName(project->Id))
            throw Exception(Format("Invalid template id %s", project->Id));

        ProduktKategorie = nullptr;
        for (const TPluginProduktKategorie *category : categories) {
            if (!category)
                continue;
            if (project->ProduktKategorie.isEmpty() ? category->Template == project->Id
                                                    : category->Id == project->ProduktKategorie) {
                ProduktKategorie = category;
                break;
            }
        }
        if (ProduktKategorie && project->ProduktKategorie.isEmpty())
            project->ProduktKategorie = ProduktKategorie->Id;

        // The installed theme packages' styles and layouts, which the project's
        // pages may use, join the template as they did when it was made.
        QString packages = ProjectTemplateDir;
        if (packages.isEmpty() && TApplicationSettings::HasInstance())
            if (auto *root = dynamic_cast<TPluginApplicationSettings *>(&TApplicationSettings::Instance()))
                packages = root->GetProjectTemplateDirectory();
        const QString templateFolder = PluginProjektPaths::Join(TemplateDir, project->Id);
        const QString templateKey = kind.ClassName() + u'\n' + templateFolder + u'\n' + packages;
        // Each load works on its own copy of the template: a page's upgrade may
        // mark it (adapted on load, holiday sets), which must not reach the
        // next part that shares it.
        const TPluginProjektDefinition *kept = Templates ? Templates->Find(templateKey) : nullptr;
        std::unique_ptr<TPluginProjektDefinition> templ = kind.Create();
        if (kept) {
            templ->Assign(*kept);
        } else {
            templ->Load(templateFolder, false);
            if (!packages.isEmpty())
                TPluginProjektDefinitionThemeLayoutDecorator(packages).Execute(*templ);
            if (Templates) {
                std::unique_ptr<TPluginProjektDefinition> copy = kind.Create();
                copy->Assign(*templ);
                Templates->Add(templateKey, std::move(copy));
            }
        }

        LoadPages(folder, projektId, *templ);

        target.Assign(*templ);
        target.AssignDescription(*project);
        target.Saved.SaveId = projektId;
        target.Saved.SavedName = project->Description;
        target.Saved.SaveTime = QDateTime();
    }
    PELVARO_RETHROW("%s.Execute", ClassName())
}

void TPluginProjektLoadController::ReadProjectConfig(const QString &folder, TPluginProjektDefinition &target)
{
    try {
        const TZipArchive archive(PluginConfigArchive::PathIn(folder), TSettings::GetZipPassword(), TSettings::ZipLimits());
        if (!archive.Contains(QStringLiteral("config.xml")))
            throw Exception(Format("config.xml not found in zipfile %s", PluginConfigArchive::PathIn(folder)));
        pugi::xml_document doc;
        TSettings::ParseDocument(doc, archive.Read(QStringLiteral("config.xml")));
        target.LoadFromXml(doc);
        target.Directory = folder;
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &e) {
        throw CreateFmt("%s.Load(%s,%s)", e, target.ClassName(), folder, false);
    }
}

namespace {

// The pages read ahead of their turn at most, and the bytes of their files.
constexpr int kPagesAhead = 32;
constexpr qint64 kPageBytesAhead = 8 * 1024 * 1024;

// A page file read ahead: where its name starts in the window's names, the
// descriptor its open gave (or -errno), its size, where its bytes go in the
// window's buffer, and what the read gave.
struct TPageFileAhead
{
    size_t NameAt = 0;
    int Fd = -1;
    qint64 Size = -1;
    qsizetype At = 0;
    int Got = -1;
};

} // namespace

void TPluginProjektLoadController::LoadPages(const QString &folder, const QString &projektId,
                                             const TPluginProjektDefinition &templateDef)
{
    PageLayouts.clear();
    struct PageFile
    {
        int number;
        QString name;
    };
    std::vector<PageFile> files;
    for (const QString &name : PageFileNames(folder)) {
        int number = 0;
        if (!PageNumberOf(name, number))
            number = -1;
        files.push_back({number, name});
    }
    std::stable_sort(files.begin(), files.end(), [](const PageFile &a, const PageFile &b) { return a.number < b.number; });
    const int count = static_cast<int>(files.size());
    int dropped = 0;
    // The image target folder, held open for the pictures named in it.
    const int targetHandle =
        ImageTargetDir.isEmpty() ? -1
                                 : ::open(QFile::encodeName(ImageTargetDir).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const auto closeTarget = qScopeGuard([targetHandle] {
        if (targetHandle >= 0)
            ::close(targetHandle);
    });
    // With a batch of calls the page files are read a window of pages ahead,
    // and the pictures those pages name in the image target folder opened,
    // each batch in a few system calls; everything else (each open file
    // looked at, its header read, messages and log lines, errors) happens at
    // the page's turn as without. The batch goes after the pages it closes
    // files for.
    TPluginProjektFileBatch batch;
    const int folderHandle = batch.Available() && count > 0
        ? ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC)
        : -1;
    const auto closeFolder = qScopeGuard([folderHandle] {
        if (folderHandle >= 0)
            ::close(folderHandle);
    });
    auto newPage = [&] {
        auto page = std::make_unique<TPluginProjektPageLayoutLoadController>();
        page->WorkingRootDir = WorkingRootDir;
        page->CopyImages = CopyImages;
        page->VerifyImages = VerifyImages;
        page->ProjektId = projektId;
        page->Messages = &Messages;
        page->BorderCheck = BorderCheck;
        page->UpgradeControllerClass = UpgradeControllerClass;
        page->MissingPicture = MissingPicture;
        page->ImageTargetDirHandle = targetHandle;
        return page;
    };
    std::vector<std::unique_ptr<TPluginProjektPageLayoutLoadController>> window;
    int windowStart = 0;
    auto readAhead = [&](int from) {
        window.clear();
        windowStart = from;
        const int to = std::min(count, from + kPagesAhead);
        std::vector<TPageFileAhead> ahead(static_cast<size_t>(to - from));
        std::string names;
        for (int i = from; i < to; ++i) {
            ahead[static_cast<size_t>(i - from)].NameAt = names.size();
            AppendEncodedName(names, files[static_cast<size_t>(i)].name);
        }
        for (TPageFileAhead &file : ahead)
            batch.Open(folderHandle, names.c_str() + file.NameAt, O_RDONLY | O_CLOEXEC | O_NONBLOCK, &file.Fd);
        batch.Run();
        // Whole files within the limits are read at once, into one buffer;
        // any other is read (and refused) at its turn as it would be without.
        qsizetype total = 0;
        for (TPageFileAhead &file : ahead) {
            struct stat st {};
            if (file.Fd < 0 || ::fstat(file.Fd, &st) != 0 || !S_ISREG(st.st_mode)
                || st.st_size > TPluginProjektPageLayout::kMaxFileBytes || total + st.st_size + 1 > kPageBytesAhead)
                continue;
            file.Size = st.st_size;
            file.At = total;
            total += static_cast<qsizetype>(file.Size + 1);
        }
        QByteArray buffer(total, Qt::Uninitialized);
        for (TPageFileAhead &file : ahead)
            if (file.Size >= 0)
                batch.Read(file.Fd, buffer.data() + file.At, static_cast<unsigned>(file.Size + 1), &file.Got);
        batch.Run();
        for (const TPageFileAhead &file : ahead)
            if (file.Fd >= 0)
                batch.Close(file.Fd);
        for (int i = from; i < to; ++i) {
            const TPageFileAhead &file = ahead[static_cast<size_t>(i - from)];
            // Just the size it had: the whole file (less may be a read the
            // kernel cut short, more a file that grew meanwhile).
            const QByteArrayView bytes(buffer.constData() + file.At, static_cast<qsizetype>(file.Size));
            const bool whole = file.Size >= 0 && file.Got == file.Size;
            window.push_back(newPage());
            TPluginProjektPageLayoutLoadController &page = *window.back();
            if (!page.ReadAhead(folder, files[static_cast<size_t>(i)].name, templateDef, whole ? &bytes : nullptr))
                break; // raised at its turn; the pages after it are not read
            page.QueuePictureOpens(ImageTargetDir, batch);
        }
        batch.Run();
    };

    for (int i = 0; i < count; ++i) {
        if (folderHandle >= 0 && i == windowStart + static_cast<int>(window.size()))
            readAhead(i);
        if (OnProgress)
            OnProgress(static_cast<int>(std::nearbyint((i + 1) * 100.0 / count)));
        std::unique_ptr<TPluginProjektPageLayoutLoadController> own;
        TPluginProjektPageLayoutLoadController *page = nullptr;
        if (folderHandle >= 0) {
            page = window[static_cast<size_t>(i - windowStart)].get();
        } else {
            own = newPage();
            page = own.get();
        }
        if (!page->Execute(folder, files[static_cast<size_t>(i)].name, ImageTargetDir, templateDef, i - dropped)) {
            ++dropped;
            continue;
        }
        // The page was made by the template's page layout class and is whole:
        // it is kept as it stands, not copied.
        std::unique_ptr<TPluginProjektPageLayout> kept = std::move(page->PageLayout);
        kept->PageWidth = templateDef.Width;
        PageLayouts.push_back(std::move(kept));
    }
}

} // namespace pelvaro
