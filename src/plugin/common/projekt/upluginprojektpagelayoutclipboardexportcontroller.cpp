/*
 * Saves one side of a page, or the whole spread if its layout is double, as a user template
 * folder. Execute works on its own copy of the page: SaveImages copies the picture files and
 * rewrites their names, then the page, its description and the preview are written, and a rename
 * publishes the folder. The pictures must come before the page is saved, because the page file has
 * to carry the new names. Those names already point to the final folder, so they become valid with
 * the rename.
 */
#include "plugin/common/projekt/upluginprojektpagelayoutclipboardexportcontroller.h"

#include "gui/skin/uskinguicontrols.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektusertemplate.h"
#include "plugin/common/projekt/upluginprojektfiles.h"
#include "plugin/common/projekt/upluginprojektpaths.h"
#include "system/files/ufiletools.h"
#include "system/image/uimageresolutionreader.h"
#include "system/uplatform.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QTemporaryDir>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace pelvaro {

namespace {

using ST = TPluginProjektPageLayoutSideType;

QString ExportUserTemplateFolder(const QString &work)
{
    return PluginProjektPaths::Join(work, QStringLiteral("vorlagen.usr"));
}

// "a.jpg", else "a_2.jpg", "a_3.jpg" ... : the first name not yet in the folder.
QString ExportFreeFileName(const QString &folder, const QString &name)
{
    // The answer holds only until something else creates the name, so the caller copies the file
    // straight away.
    if (!QFileInfo::exists(PluginProjektPaths::Join(folder, name)))
        return name;
    const QFileInfo info(name);
    // Only the last extension is split off: a second "a.b.jpg" becomes "a.b_2.jpg". A name without
    // an extension gets the number at its end and no dot.
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    for (int n = 2;; ++n) {
        const QString candidate = base + u'_' + QString::number(n) + suffix;
        if (!QFileInfo::exists(PluginProjektPaths::Join(folder, candidate)))
            return candidate;
    }
}

} // namespace

TPluginProjektPageLayoutClipboardExportController::TPluginProjektPageLayoutClipboardExportController() = default;
TPluginProjektPageLayoutClipboardExportController::~TPluginProjektPageLayoutClipboardExportController() = default;

QString TPluginProjektPageLayoutClipboardExportController::FreeTemplateName(const QString &userTemplateDir,
                                                                            const QString &stamp)
{
    // If "20300101120000" and "20300101120000_2" exist, the result ends in "_3". Nothing is
    // created or reserved here; the rename in Execute still has to cope with a name taken
    // meanwhile.
    QString name = stamp;
    for (int n = 2; QFileInfo::exists(PluginProjektPaths::Join(userTemplateDir, name)); ++n)
        name = stamp + u'_' + QString::number(n);
    return name;
}

// Copies the pictures of the layout into the staging folder and changes the layout to refer to the
// copies. The layout is altered in place, so it must be the export's own copy and not the
// customer's page.
void TPluginProjektPageLayoutClipboardExportController::SaveImages(TPluginProjektPageLayout &layout,
                                                                   const QString &staging, const QString &name) const
{
    PELVARO_TRY
    {
        QHash<QString, QString> copied; // source path -> name in the template
        for (const auto &area : layout.Areas) {
            auto *image = dynamic_cast<TPluginProjektPageLayoutImageArea *>(area.get());
            if (!image || image->FileName.isEmpty())
                continue;
            // Stops the export before this picture is copied; a location value above 1 is not
            // accepted as a source.
            if (static_cast<int>(image->Location) > 1)
                throw Exception(Format("Invalid FileLocation for image %s: %d", image->FileName,
                                       static_cast<int>(image->Location)));
            const QString source = image->FileName;
            // A picture used in several areas is copied once, and the later areas reuse its name.
            // Two different files both called "a.jpg" become "a.jpg" and "a_2.jpg".
            QString fileName = copied.value(source);
            if (fileName.isEmpty()) {
                fileName = ExportFreeFileName(staging, PluginProjektPaths::FileNameOf(source));
                const QString target = PluginProjektPaths::Join(staging, fileName);
                PluginProjektFiles::CopyNew(source, target);
                // The preview beside a picture is optional. Its copy is named after the new file,
                // so it still belongs to the picture when that was renamed to "a_2.jpg".
                const QString preview = PluginProjektPaths::PreviewNameOf(source);
                if (QFileInfo(preview).isFile())
                    PluginProjektFiles::CopyNew(preview, PluginProjektPaths::PreviewNameOf(target));
                copied.insert(source, fileName);
            }
            // Built from the final template name, not the staging path, and relative to the
            // working directory; the import controller resolves it against that directory again.
            image->FileName = QStringLiteral("vorlagen.usr\\") + name + u'\\' + fileName;
            image->Location = TImageLocation::ilUserTemplate;
        }
    }
    PELVARO_RETHROW("%s.SaveImages", ClassName())
}

// Writes the template's preview picture: cuts the side out of the drawn page if needed, scales it
// to the side's existing preview and saves it as PNG.
void TPluginProjektPageLayoutClipboardExportController::WritePreview(const TPluginProjektPageLayout &layout, ST side,
                                                                     bool doubleTemplate, const QImage &preview,
                                                                     const QString &fileName)
{
    QImage picture = preview;
    // Only a single-sided template on a spread needs cutting; a double template shows the whole
    // spread. At an odd width such as 1001, the left half gets 500 columns and the right the
    // remaining 501, so no column is lost.
    if (!doubleTemplate && layout.GetSided() == TPluginProjektPageLayoutSideMode::smDouble) {
        const int half = preview.width() / 2;
        picture = side == ST::stRight ? preview.copy(half, 0, preview.width() - half, preview.height())
                                      : preview.copy(0, 0, half, preview.height());
    }
    // The size of the side's own preview picture, wherever its template lies
    // (a theme package's as well as the plug-in's).
    const QString previewFile = layout.GetSide(side)->GetPreviewFilename();
    // Zero stands for an unknown size. If the reader throws, the scaling below is skipped and the
    // export goes on with the picture at its drawn size.
    int width = 0;
    int height = 0;
    try {
        TImageResolutionReader reader;
        reader.Read(previewFile);
        width = reader.Width();
        height = reader.Height();
    } catch (const std::exception &e) {
        LogWarning(Format("Preview size of %s not readable, keeping the page's: %s", previewFile, ExceptionMessage(e)));
    }
    if (width > 0 && height > 0 && !picture.isNull() && picture.width() > 0 && picture.height() > 0) {
        // A portrait picture takes the width of the existing preview, and its height follows from
        // its own proportions: 600 x 1000 at width 90 becomes 90 x 150. The proportions are kept,
        // so the height may differ from that of the existing preview.
        if (picture.width() < picture.height()) {
            const int h = static_cast<int>(std::lrint(double(width) * picture.height() / picture.width()));
            picture = picture.scaled(width, std::max(1, h), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        } else {
            // Landscape and square pictures take the height instead: 1000 x 600 at height 90
            // becomes 150 x 90. The lower limit of 1 keeps a very narrow result from rounding to
            // zero.
            const int w = static_cast<int>(std::lrint(double(height) * picture.width() / picture.height()));
            picture = picture.scaled(std::max(1, w), height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
    }
    TGraphicTools::SaveToPngWithAlpha(picture.convertToFormat(QImage::Format_ARGB32), fileName);
}

// Without a WorkingDirectory, the parent of the user template directory is used; cleanPath removes
// a trailing slash first, as path() would otherwise return the directory itself. Until the rename
// has succeeded, the temporary folder deletes itself on any exception and Template keeps its
// former value. Afterwards the automatic removal is switched off and the description gets the
// final directory.
void TPluginProjektPageLayoutClipboardExportController::Execute(const TPluginProjektPageLayout &pageLayout, ST side,
                                                                const TPluginProjektDefinition &definition,
                                                                const QImage &preview)
{
    QString staging;
    PELVARO_TRY
    {
        const QString work = WorkingDirectory.isEmpty()
            ? QFileInfo(QDir::cleanPath(TPluginApplicationSettings::Instance().GetUserTemplateDirectory())).path()
            : WorkingDirectory;
        const QString folder = ExportUserTemplateFolder(work);
        TFileTools::ForceDirectories(folder);
        const QString name =
            FreeTemplateName(folder, Services::Now().toString(QStringLiteral("yyyyMMddHHmmss")));
        const QString final = PluginProjektPaths::Join(folder, name);

        // 1. A staging folder nobody lists.
        QTemporaryDir temp(PluginProjektPaths::Join(folder, QStringLiteral(".usertemplate-XXXXXX")));
        if (!temp.isValid())
            throw Exception(Format("Could not create a folder in %s: %s", folder, temp.errorString()));
        staging = temp.path();

        std::unique_ptr<TPluginProjektPageLayout> layout = pageLayout.Create();
        layout->Assign(pageLayout);

        // 2. The pictures.
        SaveImages(*layout, staging, name);

        // 3. The page.
        layout->PageNumber = 0;
        layout->Save(staging);

        // 4. The description.
        const TPluginProjektPageLayout *templateLayout = definition.FindPageLayout(layout->GetSide(side)->LayoutId);
        const bool doubleTemplate =
            templateLayout && templateLayout->GetSided() == TPluginProjektPageLayoutSideMode::smDouble;
        auto userTemplate = std::make_unique<TPluginProjektUserTemplate>();
        try {
            // The description ties the template to this product and records which side it came
            // from and whether it covers a spread. It goes to the staging folder, so its Directory
            // is set only after the rename.
            userTemplate->ProjectTemplate = definition.Id;
            userTemplate->Sided = doubleTemplate;
            userTemplate->Side = side;
            userTemplate->SaveToDirectory(staging);
        } catch (const EAbort &) {
            // Caught ahead of the general handler so that an abort goes up unchanged, without the
            // prefix added below.
            throw;
        } catch (const std::exception &e) {
            throw CreateFmt(QStringLiteral("%s.GenerateTemplate"), e, ClassName());
        }

        // 5. The picture of the side.
        WritePreview(*layout, side, doubleTemplate, preview, PluginProjektPaths::Join(staging, QStringLiteral("preview.png")));

        // Complete: into place under its name, never over another template.
        PluginProjektFiles::SyncFolder(staging);
        const QByteArray from = QFile::encodeName(staging);
        const QByteArray to = QFile::encodeName(final);
        int rc = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the flag: a folder of that name is never replaced all the same.
            errno = EEXIST;
            // When the name is already taken no call has failed, so -1 is set by hand to reach the
            // throw below, with EEXIST put into errno beforehand as the reason.
            rc = QFileInfo::exists(final) ? -1 : ::rename(from.constData(), to.constData());
        }
        if (rc != 0)
            throw Exception(Format("Could not rename %s to %s: %s", staging, final, QString::fromLocal8Bit(strerror(errno))));
        temp.setAutoRemove(false);
        staging.clear();
        userTemplate->Directory = final;
        Template = std::move(userTemplate);
    }
    PELVARO_RETHROW("%s.Execute", ClassName())
}

} // namespace pelvaro
