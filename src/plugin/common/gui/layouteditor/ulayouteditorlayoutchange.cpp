/*
 * Copies a page and the image files it names, so that a change can replace either and still be
 * taken back. The constructor fills the staging folder, Registered moves the copies on to the undo
 * folder, and Undo gives them out again as working files of the page. m_copies ties these steps
 * together: it lists the files this record owns, a name leaves it once Undo has handed that image
 * on, and the destructor deletes what is left.
 */
#include "plugin/common/gui/layouteditor/ulayouteditorlayoutchange.h"

#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/gui/layouteditor/ufralayouteditor.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "system/files/ufiletools.h"
#include "system/uexception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pelvaro {

namespace {
// The pointers belong to the layout's Areas and are valid only as long as those are. Areas without
// a file name are left out, so callers need not test for one.
std::vector<TPluginProjektPageLayoutImageArea *> ImageAreas(const TPluginProjektPageLayout &layout)
{
    std::vector<TPluginProjektPageLayoutImageArea *> images;
    for (const auto &a : layout.Areas)
        if (auto *image = dynamic_cast<TPluginProjektPageLayoutImageArea *>(a.get()); image && !image->FileName.isEmpty())
            images.push_back(image);
    return images;
}
} // namespace

TLayoutEditorActionLayoutChange::TLayoutEditorActionLayoutChange(
    int kind, std::function<void(TLayoutEditorActionLayoutChange &)> onUndone, TPluginProjektPageLayout *pageLayout,
    const TPluginProjektDefinition *definition, TFraLayoutEditor *canvas)
    : m_kind(kind), m_onUndone(std::move(onUndone)), m_pageLayout(pageLayout), m_definition(definition),
      m_canvas(canvas)
{
    try {
        QDir().mkpath(GetStagingDirectory());
        m_snapshot = pageLayout->Create();
        m_snapshot->Assign(*pageLayout);
        for (auto *image : ImageAreas(*m_snapshot)) {
            // An image whose file is gone keeps its name in the snapshot but stays out of
            // m_copies, so Registered and Undo pass over it.
            if (!QFileInfo::exists(image->FileName))
                continue;
            const QString copy = GenerateStagingFilename();
            if (!QFile::copy(image->FileName, copy))
                throw ApplicationException(Format("cannot copy %s to %s", image->FileName, copy));
            image->FileName = copy;
            m_copies << copy;
        }
    } catch (const std::exception &e) {
        // The destructor does not run when a constructor throws, so the copies made so far go with
        // the staging folder here.
        Discard();
        throw ApplicationException(Format("%s.Create", ClassName()), e);
    }
}

TLayoutEditorActionLayoutChange::~TLayoutEditorActionLayoutChange()
{
    for (const QString &copy : m_copies)
        QFile::remove(copy);
}

QString TLayoutEditorActionLayoutChange::GetDescription() const
{
    switch (m_kind) {
    case 1: return QStringLiteral("Hintergrund einfügen");
    case 2: return QStringLiteral("Hintergrund ändern");
    case 3: return QStringLiteral("Eigene Vorlage einfügen");
    case 4: return QStringLiteral("Rahmen ändern");
    default: return QStringLiteral("Layout wechseln");
    }
}

void TLayoutEditorActionLayoutChange::Registered()
{
    const QString undoDir = TLayoutEditorUndoEnvironment::UndoDirectory();
    QDir().mkpath(undoDir);
    QStringList moved;
    for (auto *image : ImageAreas(*m_snapshot)) {
        if (!m_copies.contains(image->FileName))
            continue;
        const QString target = QDir(undoDir).filePath(QFileInfo(image->FileName).fileName());
        // QFile::copy does not overwrite, so a file already under that name has to go first.
        QFile::remove(target);
        if (QFile::copy(image->FileName, target)) {
            QFile::remove(image->FileName);
            image->FileName = target;
            moved << target;
        } else {
            moved << image->FileName;
        }
    }
    m_copies = moved;
    Discard();
}

void TLayoutEditorActionLayoutChange::Discard()
{
    const QString staging = GetStagingDirectory();
    if (QFileInfo::exists(staging))
        TFileTools::DeleteDirectory(staging);
}

void TLayoutEditorActionLayoutChange::Undo()
{
    // Goes into the exception text: 1 page content, 2 image files, 3 canvas, 4 callback.
    int step = 1;
    try {
        // The page now names the record's own copies. The loop below gives it fresh files instead,
        // since the record deletes its copies when it goes.
        m_pageLayout->Assign(*m_snapshot);
        step = 2;
        QString tempFolder;
        try {
            tempFolder = TPluginApplicationSettings::Instance().GetTempSubDirectory(m_definition->ProduktKategorie);
        } catch (const std::exception &) {
            tempFolder.clear();
        }
        for (auto *image : ImageAreas(*m_pageLayout)) {
            if (!m_copies.contains(image->FileName))
                continue;
            // Without a temp folder the image is restored beside its undo copy.
            const QString folder = tempFolder.isEmpty() ? QFileInfo(image->FileName).absolutePath() : tempFolder;
            QDir().mkpath(folder);
            const QString restored = GenerateFilename(false, folder);
            DeletePreview(restored);
            if (!QFile::copy(image->FileName, restored))
                throw ApplicationException(Format("cannot copy %s to %s", image->FileName, restored));
            QFile::remove(image->FileName);
            m_copies.removeAll(image->FileName);
            image->FileName = restored;
        }
        step = 3;
        if (m_canvas)
            m_canvas->LoadLayout(m_pageLayout, m_definition, m_canvas->ScreenResolution(), false);
        step = 4;
        if (m_onUndone)
            m_onUndone(*this);
    } catch (const std::exception &e) {
        throw ApplicationException(Format("%s.Undo(%d)", ClassName(), step), e);
    }
}

} // namespace pelvaro
