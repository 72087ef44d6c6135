// What the last autosave names stays where it names it. A picture of a page
// that the customer replaces, takes out or moves after the autosave loses its
// working copy only once a later autosave no longer names it: the design step
// deletes what no page uses at once, but a crash (or a kill) before the next
// timed save comes back with every picture the pages had at that autosave.

#include "wizardsupport.h"

#include "plugin/common/gui/wizard/ufrmpluginwizardautorecovercontroller.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "plugin/common/projekt/ufrapluginkonfigurationautosavecontroller.h"
#include "plugin/common/projekt/upluginprojektworkingimages.h"
#include "system/uexception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace pelvaro::test::wizardautosavenames_test {

using S = TPluginKonfigurationWizardProjectData;

QByteArray Bytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

enum class TChange { Replace, Remove, MoveToAnotherSlot };

struct TCase
{
    const char *name;
    TChange change;
    bool savedAgain; // the next timed save came before the end
};

void PrintTo(const TCase &c, std::ostream *os)
{
    *os << c.name;
}

const TCase kCases[] = {
    {"ReplaceThenCrash", TChange::Replace, false},
    {"ReplaceThenSaveThenCrash", TChange::Replace, true},
    {"RemoveThenCrash", TChange::Remove, false},
    {"RemoveThenSaveThenCrash", TChange::Remove, true},
    {"MoveThenCrash", TChange::MoveToAnotherSlot, false},
    {"MoveThenSaveThenCrash", TChange::MoveToAnotherSlot, true},
};

class AutosaveNames : public ::testing::TestWithParam<TCase>
{
protected:
    ~AutosaveNames() override { PluginWorkingImages::AutosaveGone(); }

    // A picture brought into the part's folder, as an import does: its working copy.
    QString import(const S &project, unsigned colour)
    {
        const QString original =
            ProjektWork::WriteImage(w.station.scratch() + QStringLiteral("/media/p%1.jpg").arg(++imports), colour, 24);
        const QString working = project.GetTempDir() + QStringLiteral("/KAL_%1.jpg").arg(imports, 5, 10, QChar(u'0'));
        EXPECT_TRUE(QFile::copy(original, working));
        return working;
    }
    static TPluginProjektPageLayoutImageArea *slot(S &project, int page)
    {
        return dynamic_cast<TPluginProjektPageLayoutImageArea *>(project.PageLayouts[size_t(page)]->Areas.front().get());
    }
    static void put(TPluginProjektPageLayoutImageArea &image, const QString &working)
    {
        image.FileName = working;
        image.Location = TImageLocation::ilTemp;
        image.FileNameOriginal = working;
        image.ImageSize = TImageSize(100, 100);
    }
    void save(S &project)
    {
        TFraPluginKonfigurationAutoSaveController(0).Execute(project.Definition(), project.PageLayouts, *data, project,
                                                             true);
    }
    // What the design step does with the working copies no page uses any more.
    static void dropUnused(const QStringList &before, const S &project)
    {
        for (const QString &file : before) {
            bool used = false;
            for (const auto &page : project.PageLayouts)
                used = used || page->ContainsImageFile(QFileInfo(file).fileName());
            if (!used) {
                EXPECT_TRUE(PluginWorkingImages::RemoveImage(file)) << file.toStdString();
            }
        }
    }
    // The bytes each slot shows (empty: none).
    static std::vector<QByteArray> shown(const std::vector<std::unique_ptr<TPluginProjektPageLayout>> &pages)
    {
        std::vector<QByteArray> bytes;
        for (const auto &page : pages) {
            const auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(page->Areas.front().get());
            bytes.push_back(image && !image->FileName.isEmpty() ? Bytes(image->FileName) : QByteArray());
        }
        return bytes;
    }

    WizardWork w;
    std::unique_ptr<TPluginKonfigurationWizardData> data;
    int imports = 0;
};

TEST_P(AutosaveNames, ACrashComesBackWithEveryPictureOfTheLastAutosave)
{
    const TCase &c = GetParam();
    data = w.NewData();
    data->ChosenKategorie = &w.kat;
    S &project = *data->AddProject(&w.kat);
    project.Definition().Load(TPluginApplicationSettings::Instance().GetTemplateDirectory() + "/tpl", false);
    QDir().mkpath(project.GetTempDir());
    project.PageLayouts = w.Pages(3, 1);
    QStringList working;
    for (int p = 0; p < 3; ++p) {
        working << import(project, 0x305070u + unsigned(p) * 0x101010u);
        put(*slot(project, p), working.back());
    }
    // Page 2 empty at the autosave, so a picture can move there.
    slot(project, 2)->ClearContent();
    slot(project, 2)->FileNameOriginal.clear();
    QFile::remove(working.takeLast());
    save(project);
    const std::vector<QByteArray> atAutosave = shown(project.PageLayouts);
    ASSERT_FALSE(atAutosave[0].isEmpty());
    ASSERT_FALSE(atAutosave[1].isEmpty());

    // The customer's change after the autosave.
    switch (c.change) {
    case TChange::Replace:
        put(*slot(project, 0), import(project, 0xc02020u));
        break;
    case TChange::Remove:
        slot(project, 1)->ClearContent();
        slot(project, 1)->FileNameOriginal.clear();
        break;
    case TChange::MoveToAnotherSlot: {
        // The picture goes to page 2 as a copy of its own; page 0 is emptied.
        const QString copy = project.GetTempDir() + QStringLiteral("/KAL_09999.jpg");
        ASSERT_TRUE(QFile::copy(slot(project, 0)->FileName, copy));
        put(*slot(project, 2), copy);
        slot(project, 0)->ClearContent();
        slot(project, 0)->FileNameOriginal.clear();
        break;
    }
    }
    dropUnused(working, project);
    // Every working copy the autosave names is still where it names it.
    for (const QString &file : working)
        EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
    EXPECT_EQ(PluginWorkingImages::WaitingImages().size(), 1);
    std::vector<QByteArray> expected = atAutosave;
    if (c.savedAgain) {
        save(project);
        expected = shown(project.PageLayouts);
        // No autosave names it any more: it is gone now.
        EXPECT_TRUE(PluginWorkingImages::WaitingImages().isEmpty());
        int left = 0;
        for (const QString &file : working)
            left += QFileInfo(file).isFile() ? 1 : 0;
        EXPECT_EQ(left, 1);
    }

    // The crash: the next start recovers the autosave.
    auto restored = w.NewData();
    try {
        TFrmPluginWizardAutoRecoverController().Execute(*restored, nullptr);
    } catch (const std::exception &e) {
        FAIL() << ExceptionChainText(e).toStdString();
    }
    ASSERT_EQ(restored->Projects.size(), 1u);
    const std::vector<QByteArray> back = shown(restored->Projects.front()->PageLayouts);
    ASSERT_EQ(back.size(), expected.size());
    for (size_t p = 0; p < back.size(); ++p)
        EXPECT_EQ(back[p], expected[p]) << "page " << p;
}

INSTANTIATE_TEST_SUITE_P(Changes, AutosaveNames, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TCase> &info) { return std::string(info.param.name); });

// The end of a design (its autosave removed): what waited for a later
// autosave goes with it.
TEST(AutosaveNamesAtTheEnd, WhatWaitedGoesWhenTheAutosaveGoes)
{
    WizardWork w;
    auto data = w.NewData();
    data->ChosenKategorie = &w.kat;
    S &project = *data->AddProject(&w.kat);
    project.Definition().Load(TPluginApplicationSettings::Instance().GetTemplateDirectory() + "/tpl", false);
    QDir().mkpath(project.GetTempDir());
    project.PageLayouts = w.Pages(1, 1);
    const QString working = project.GetTempDir() + QStringLiteral("/KAL_00001.jpg");
    ASSERT_TRUE(QFile::copy(dynamic_cast<TPluginProjektPageLayoutImageArea *>(project.PageLayouts[0]->Areas.front().get())
                                ->FileName,
                            working));
    auto *image = dynamic_cast<TPluginProjektPageLayoutImageArea *>(project.PageLayouts[0]->Areas.front().get());
    image->FileName = working;
    image->Location = TImageLocation::ilTemp;
    TFraPluginKonfigurationAutoSaveController autosave(0);
    autosave.Execute(project.Definition(), project.PageLayouts, *data, project, true);
    image->ClearContent();
    EXPECT_TRUE(PluginWorkingImages::RemoveImage(working));
    EXPECT_TRUE(QFileInfo(working).isFile());
    autosave.Reset();
    EXPECT_FALSE(QFileInfo::exists(working));
    EXPECT_TRUE(PluginWorkingImages::WaitingImages().isEmpty());
    // Nothing is named now: a picture let go goes at once.
    const QString other = project.GetTempDir() + QStringLiteral("/KAL_00002.jpg");
    ASSERT_TRUE(QFile(other).open(QIODevice::WriteOnly));
    EXPECT_TRUE(PluginWorkingImages::RemoveImage(other));
    EXPECT_FALSE(QFileInfo::exists(other));
}

} // namespace pelvaro::test::wizardautosavenames_test
