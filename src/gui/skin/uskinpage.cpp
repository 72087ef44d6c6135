/*
 * Gives a skin page its look, its paint box and its parent's background colour, and clears its
 * skin at teardown.
 */
#include "uskinpage.h"

#include "gui/skin/ukiosklook.h"
#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/uskinlayout.h"
#include "gui/skin/uskinvalues.h"
#include "system/platform/uscreenresolution.h"

#include <QWidget>

namespace pelvaro::SkinPage {

void PrepareLook(QWidget *page)
{
    // Qt no longer erases the page before painting, so whatever draws it must cover every pixel.
    page->setAttribute(Qt::WA_OpaquePaintEvent);
    page->setAutoFillBackground(false);
    const TScreenResolution screen = SkinEnvironment::ScreenResolution();
    const KioskLook::TScreenLook &look = KioskLook::ForScreen(screen.Width(), screen.Height());
    page->setStyleSheet(KioskLook::PageStyleSheet(look));
    page->setFont(KioskLook::Font(look, KioskLook::TTextRole::Body));
    page->hide();
}

TSkinGuiPaintbox *CreatePaintBox(QWidget *page)
{
    auto *box = new TSkinGuiPaintbox(page);
    box->setObjectName(QStringLiteral("pbxSkinGui"));
    box->setGeometry(page->rect());
    // Puts the box beneath the siblings that already exist; it would otherwise cover them.
    box->lower();
    box->show();
    return box;
}

void ShowBackground(QWidget *page, const TSkinController &skin)
{
    QWidget *parent = page->parentWidget();
    if (!parent)
        return;
    QPalette pal = parent->palette();
    pal.setColor(QPalette::Window, SkinValues::RgbToQColor(skin.BackgroundColor()));
    parent->setPalette(pal);
    // Without this the parent would not fill itself with the palette's Window colour.
    parent->setAutoFillBackground(true);
}

void ClearSkin(TSkinController *skin)
{
    if (skin)
        skin->ClearSkin();
}

} // namespace pelvaro::SkinPage
