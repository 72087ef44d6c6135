/*
 * Shows a project's pages as a strip of thumbnails with one large picture, and builds the pages of
 * a new project from its template. InitializeNewProjekt and InitializeProjekt both set m_project
 * and call FillStrip, which renders each page through PagePicture and then shows the first one.
 * Page clicks and shortcut keys end in ShowSelectedPage, which renders the selected index again at
 * the size of imgPage. m_project is a borrowed pointer that the drawing code reads, so it has to
 * be set before anything is drawn; Reset clears it. The three buttons only forward to callbacks
 * supplied from outside.
 */
#include "ufrapluginkonfiguration.h"

#include "ufrapluginkonfigurationpagelst.h"
#include "upluginkonfigurationwizardseitenprovider.h"
#include "gui/skin/ukiosklook.h"
#include "gui/ukioskdialog.h"
#include "gui/skin/uskinlayout.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/engine/upluginkonfigurationwizarddata.h"
#include "plugin/common/model/upluginkatalogsettings.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "system/platform/uscreenresolution.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"
#include "system/ulogfile.h"

#include <QDir>
#include <QImageReader>
#include <QPainter>

namespace pelvaro {

namespace {
// Activate repeats this colour as separate red, green and blue values; change both together.
const TColor kBackground = 0x00463A2E; // the wizard skin's background
} // namespace

TFraPluginKonfiguration::TFraPluginKonfiguration(QWidget *owner) : TFraPluginTask(owner)
{
    setObjectName(QStringLiteral("FraPluginKonfiguration"));
    const TScreenResolution screen = SkinEnvironment::ScreenResolution();
    const KioskLook::TScreenLook &look = KioskLook::ForScreen(screen.Width(), screen.Height());
    FraPageLst = new TFraPluginKonfigurationPageLst(this);
    FraPageLst->OnPageClick = [this] { ShowSelectedPage(); };
    imgPage = new QLabel(this);
    imgPage->setObjectName(QStringLiteral("imgPage"));
    imgPage->setAlignment(Qt::AlignCenter);
    btnPrevious = new QPushButton(QStringLiteral("Zurück"), this);
    btnPrevious->setObjectName(QStringLiteral("btnPrevious"));
    btnNext = new QPushButton(QStringLiteral("Weiter"), this);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    btnCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setProperty("kioskRole", QStringLiteral("danger"));
    // The buttons of the station's dialogs: "Weiter" in the colour that goes on.
    btnNext->setProperty("kioskRole", QStringLiteral("primary"));
    for (QPushButton *b : {btnPrevious, btnNext, btnCancel}) {
        b->setStyleSheet(TKioskDialog::StyleSheet(look));
        b->setMinimumSize(180, KioskLook::ButtonHeight);
        // Without a focus policy a touched button does not take the keyboard focus from the widget
        // that has it.
        b->setFocusPolicy(Qt::NoFocus);
    }
    // A button's step change that fails tells the customer and leaves the
    // step as it was; nothing is thrown through Qt's event loop.
    const auto guarded = [this](const char *button, const std::function<void()> &handler) {
        // The handler is copied into the returned closure, so it stays valid even if the callback
        // member is reassigned while it runs. A callback that was not set makes the click do
        // nothing.
        return [this, button, handler] {
            if (!handler)
                return;
            // EAbort is caught first and swallowed. Other standard exceptions are logged in any
            // case, while the customer's message needs an existing settings instance.
            try {
                handler();
            } catch (const EAbort &) {
                // a check told the customer
            } catch (const std::exception &e) {
                LogException(Format("%s.%s", QStringLiteral("TFraPluginKonfiguration"), QString::fromLatin1(button)), e);
                if (TPluginApplicationSettings::HasInstance())
                    TPluginApplicationSettings::Instance().HandleException(
                        QStringLiteral("Es ist ein Fehler aufgetreten."), e, 0, true);
            }
        };
    };
    // guarded is applied inside the click lambda, so OnPrevious is read at the click. The
    // callbacks can therefore be assigned or replaced after construction; wrapping them here once
    // would freeze them while they are still empty.
    connect(btnPrevious, &QPushButton::clicked, this, [this, guarded] { guarded("btnPreviousClick", OnPrevious)(); });
    connect(btnNext, &QPushButton::clicked, this, [this, guarded] { guarded("btnNextClick", OnNext)(); });
    connect(btnCancel, &QPushButton::clicked, this, [this, guarded] { guarded("btnCancelClick", OnCancelQuery)(); });
}

TFraPluginKonfiguration::~TFraPluginKonfiguration() = default;

void TFraPluginKonfiguration::Initialize()
{
    TFraPluginTask::Initialize();
    InitSkin();
    PaintBox()->SetBackgroundColor(kBackground);
}

void TFraPluginKonfiguration::Activate()
{
    TFraPluginTask::Activate();
    if (QWidget *p = parentWidget()) {
        QPalette pal = p->palette();
        // The same colour as kBackground: TColor holds blue, green, red from the high byte down,
        // so 46 3A 2E there becomes 2E, 3A, 46 here. This recolours the parent, so that the area
        // around the step matches it.
        pal.setColor(QPalette::Window, QColor(0x2E, 0x3A, 0x46));
        p->setPalette(pal);
    }
}

void TFraPluginKonfiguration::resizeEvent(QResizeEvent *event)
{
    TFraPluginTask::resizeEvent(event);
    const TScreenResolution screen = SkinEnvironment::ScreenResolution();
    const int m = KioskLook::ForScreen(screen.Width(), screen.Height()).pageMargin;
    const int h = height();
    const int w = width();
    // The size hint can only enlarge a button: a longer caption widens it, but it never falls
    // below 180 by ButtonHeight.
    const QSize previous = btnPrevious->sizeHint().expandedTo(QSize(180, KioskLook::ButtonHeight));
    const QSize next = btnNext->sizeHint().expandedTo(QSize(180, KioskLook::ButtonHeight));
    btnPrevious->setGeometry(m, h - 26 - previous.height(), previous.width(), previous.height());
    btnNext->setGeometry(w - m - next.width(), h - 26 - next.height(), next.width(), next.height());
    const QSize cancel = btnCancel->sizeHint().expandedTo(QSize(180, KioskLook::ButtonHeight));
    btnCancel->setGeometry(m + previous.width() + KioskLook::SpaceS, h - 26 - cancel.height(), cancel.width(),
                           cancel.height());
    // Strip and picture are placed from the bottom edge. With a height of 1080 and a margin of 40
    // the picture runs from 40 to 870, the strip from 890 to 970, and the buttons end at 1054. The
    // max calls keep a very small window from giving negative sizes.
    FraPageLst->setGeometry(m, h - 190, std::max(0, w - 2 * m), 80);
    imgPage->setGeometry(m, m, std::max(0, w - 2 * m), std::max(0, h - 210 - m));
}

void TFraPluginKonfiguration::HandleShortCut(int shortCut, bool &handled)
{
    // Left and right leaf through the pages.
    const int key = shortCut & ~int(Qt::KeyboardModifierMask);
    // Without a project, or with a modifier key held, handled stays as it was, so the caller can
    // offer the key elsewhere.
    if (!m_project || (shortCut & int(Qt::KeyboardModifierMask)) != 0)
        return;
    const int count = FraPageLst->PageCount();
    const int selected = FraPageLst->GetSelectedIndex();
    int target = selected;
    if (key == Qt::Key_Left || key == Qt::Key_PageUp)
        target = std::max(0, selected - 1);
    else if (key == Qt::Key_Right || key == Qt::Key_PageDown)
        target = std::min(count - 1, selected + 1);
    else
        return;
    // Claimed even at either end of the strip. With 5 pages and index 4 selected, Right gives
    // min(4, 5) = 4: the key is used up, but nothing is drawn again.
    handled = true;
    // With no pages Right gives at most count - 1 = -1, which the second condition rejects.
    if (target != selected && target >= 0) {
        FraPageLst->SelectPage(target);
        ShowSelectedPage();
    }
}

// The project is forgotten and the display emptied before a folder is cleared, so a failing
// deletion still leaves the step without a project. The old pointer is kept in a local because
// kind 2 needs its category's Id; without a project or category kind 2 clears nothing.
void TFraPluginKonfiguration::Reset(int kind)
{
    PELVARO_TRY
    {
        const TPluginKonfigurationWizardProjectData *project = m_project;
        m_project = nullptr;
        FraPageLst->Clear();
        imgPage->clear();
        if (kind == 1)
            TPluginApplicationSettings::Instance().ClearTempDirectory();
        else if (kind == 2 && project && project->Category)
            TPluginApplicationSettings::Instance().ClearTempDirectory(project->Category->Id);
    }
    PELVARO_RETHROW("%s.Reset", ClassName())
}

// Needs project.Category and throws without it. The provider is built even when PageCount is set,
// since PagesToLayouts turns pages into layouts; if no page count can be found, the number of the
// template's layouts is used, and at least one page is always made. A missing first layout falls
// back to the template's front one, a missing any-page layout to the first. m_project is set
// before the preview is saved because PagePicture reads the pages from it.
void TFraPluginKonfiguration::InitializeNewProjekt(TPluginKonfigurationWizardProjectData &project)
{
    PELVARO_TRY
    {
        if (!project.Category)
            throw Exception(QStringLiteral("no category"));
        const QString folder =
            TPluginApplicationSettings::Instance().GetTemplateDirectory() + u'/' + project.Category->Template;
        TPluginProjektDefinition &definition = project.Definition();
        definition.Load(folder, false);
        // The page count the product asks for, else the fewest the products allow.
        int pages = project.PageCount;
        TPluginKonfigurationWizardSeitenProvider provider;
        const TPluginProduktKategorie *chosen = WizardData && WizardData->ChosenKategorie ? WizardData->ChosenKategorie
                                                                                           : project.Category;
        provider.Build(*chosen, *project.Category, ProduktList, definition.GetSidesPerPage(), definition.SheetUnit);
        if (pages <= 0 && !provider.Counts().empty())
            pages = provider.GetPagesMin();
        int layouts = pages > 0 ? provider.PagesToLayouts(pages) : static_cast<int>(definition.PageLayouts.size());
        const TPluginProjektPageLayout *first = definition.FindPageLayout(definition.DefaultLayout.FirstPageId);
        const TPluginProjektPageLayout *any = definition.FindPageLayout(definition.DefaultLayout.AnyPageId);
        if (!first && !definition.PageLayouts.empty())
            first = definition.PageLayouts.front().get();
        if (!any)
            any = first;
        if (!first)
            throw Exception(Format("Template %s has no page layout", folder));
        project.PageLayouts.clear();
        for (int i = 0; i < std::max(1, layouts); ++i) {
            // With three layouts, page 1 comes from first and pages 2 and 3 from any.
            const TPluginProjektPageLayout &source = i == 0 ? *first : *any;
            std::unique_ptr<TPluginProjektPageLayout> page = source.Create();
            page->Assign(source);
            // Set after Assign, so the page has its one-based place in this project whatever
            // number the template's layout carries.
            page->PageNumber = i + 1;
            project.PageLayouts.push_back(std::move(page));
        }
        project.New = true;
        project.State = TPluginKonfigurationWizardProjectData::psUnchanged;
        // The project's picture, as the saved-project list shows it.
        const QString temp = project.GetTempDir();
        QDir().mkpath(temp);
        project.PreviewFilename = temp + QStringLiteral("/preview.jpg");
        m_project = &project;
        FillStrip();
        PagePicture(0, 400).save(project.PreviewFilename, "JPEG", 90);
        LogInfo(Format("New project %s with %d pages", project.Category->Id, static_cast<int>(project.PageLayouts.size())));
    }
    PELVARO_RETHROW("%s.InitializeNewProjekt", ClassName())
}

void TFraPluginKonfiguration::InitializeProjekt(TPluginKonfigurationWizardProjectData &project)
{
    // Only the address is kept: the caller's project must outlive this step's use of it, until
    // Reset or another project replaces it.
    m_project = &project;
    FillStrip();
}

QImage TFraPluginKonfiguration::PagePicture(int index, int size) const
{
    QImage picture(size, size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    // An index outside the pages, such as -1 for no selection, gives a plain white square rather
    // than an error.
    if (!m_project || index < 0 || index >= static_cast<int>(m_project->PageLayouts.size()))
        return picture;
    const TPluginProjektPageLayout &layout = *m_project->PageLayouts[static_cast<std::size_t>(index)];
    QPainter p(&picture);
    int x = 0;
    const int sides = static_cast<int>(layout.Sides.size());
    for (const auto &side : layout.Sides) {
        // The sides share the width by whole pixels: 400 with two sides gives cells at 0 and 200,
        // while 43 gives two cells of 21 and leaves one white column at the right.
        const QRect cell(x, 0, size / std::max(1, sides), size);
        x += cell.width();
        QImageReader reader(side->GetPreviewFilename());
        // Set before read, so the reader delivers the picture at cell size. The cell's proportions
        // are used as they are, so a picture of another shape is stretched.
        reader.setScaledSize(cell.size());
        const QImage image = reader.read();
        if (!image.isNull())
            p.drawImage(cell, image);
        // Painted last and opaque, so a disabled side shows as a grey area even when it has a
        // picture.
        if (!side->Enabled)
            p.fillRect(cell, QColor(200, 200, 200));
    }
    return picture;
}

void TFraPluginKonfiguration::FillStrip()
{
    // Clearing comes before the project check, so a call without a project leaves an empty strip.
    // Otherwise each page is rendered twice, at 200 and at 43 pixels, which reads its preview
    // files twice.
    FraPageLst->Clear();
    if (!m_project)
        return;
    for (int i = 0; i < static_cast<int>(m_project->PageLayouts.size()); ++i)
        FraPageLst->SetPagePreview(i, *m_project->PageLayouts[static_cast<std::size_t>(i)], PagePicture(i, 200),
                                   PagePicture(i, 43));
    FraPageLst->lstImages->ArrangePositions();
    FraPageLst->SelectFirstPage();
    ShowSelectedPage();
}

void TFraPluginKonfiguration::ShowSelectedPage()
{
    const int index = FraPageLst->GetSelectedIndex();
    // Pages are drawn as squares, so the shorter edge counts: a label of 1200 by 830 gets 830. The
    // lower bound of 1 matters while the label has no area, because a QImage of size 0 is null and
    // cannot be painted on.
    const int side = std::max(1, std::min(imgPage->width(), imgPage->height()));
    imgPage->setPixmap(QPixmap::fromImage(PagePicture(index, side)));
}

void TFraPluginKonfiguration::ActivateKonfiguration()
{
    Activate();
}

void TFraPluginKonfiguration::ConfirmSave(const QString &)
{
}

} // namespace pelvaro
