/*
 * Fills a clipboard page owned by the caller with a copy of a project page and watches over its
 * picture files. Execute copies the page, empties it as far as asked and then records one digest
 * per area; CheckImageFiles compares the files with these digests later. The two rely on
 * ImageHashes and the page's areas having the same order, so areas must not be moved or inserted
 * between the calls.
 */
#include "plugin/common/projekt/upluginprojektpagelayoutclipboardcopycontroller.h"

#include "plugin/common/engine/ukeyboardtools.h"
#include "plugin/common/model/upluginprojektpagelayout.h"

#include <QCryptographicHash>
#include <QFile>

namespace pelvaro {

namespace {

const TPluginProjektPageLayoutImageArea *ClipboardNamedImage(const TPluginProjektPageLayoutArea &area)
{
    auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(&area);
    return image && !image->FileName.isEmpty() ? image : nullptr;
}

} // namespace

TPluginProjektPageLayoutClipboardCopyController::TPluginProjektPageLayoutClipboardCopyController(
    TPluginProjektPageLayout &clipboardPage)
    : ShiftPressed(&TKeyboardTools::IsShiftPressed), m_clipboardPage(clipboardPage)
{
}

QString TPluginProjektPageLayoutClipboardCopyController::FileDigest(const QString &path)
{
    // An existing file of zero length still has a digest, so an empty result stands for a failed
    // read alone.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

void TPluginProjektPageLayoutClipboardCopyController::Execute(const TPluginProjektPageLayout &sourceLayout,
                                                              bool keepContent)
{
    m_clipboardPage.Assign(sourceLayout);
    // With content or Shift the copy stays complete. An unset ShiftPressed counts as not held.
    if (!keepContent && !(ShiftPressed && ShiftPressed())) {
        for (const auto &area : m_clipboardPage.Areas) {
            auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(area.get());
            if (!image || !image->IsBackground())
                area->ClearContent();
        }
    }
    // Taken after the clearing, so digests belong to what the copy really holds. Areas without a
    // named picture get an empty entry, which keeps the indexes in step.
    ImageHashes.clear();
    for (const auto &area : m_clipboardPage.Areas) {
        const TPluginProjektPageLayoutImageArea *image = ClipboardNamedImage(*area);
        ImageHashes << (image ? FileDigest(image->FileName) : QString());
    }
}

void TPluginProjektPageLayoutClipboardCopyController::CheckImageFiles()
{
    const auto count = std::min<qsizetype>(ImageHashes.size(), static_cast<qsizetype>(m_clipboardPage.Areas.size()));
    for (qsizetype i = 0; i < count; ++i) {
        // No digest was recorded for this area, so there is nothing to compare.
        if (ImageHashes[i].isEmpty())
            continue;
        TPluginProjektPageLayoutArea &area = *m_clipboardPage.Areas[static_cast<size_t>(i)];
        const TPluginProjektPageLayoutImageArea *image = ClipboardNamedImage(area);
        const QString now = image ? FileDigest(image->FileName) : QString();
        if (now == ImageHashes[i])
            continue;
        // The digest of the present file replaces the old one, or an empty entry if it is gone, in
        // which case later checks pass over the area.
        area.ClearContent();
        ImageHashes[i] = now;
    }
}

} // namespace pelvaro
