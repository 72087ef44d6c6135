#pragma once

// A cart page with just its strip and the cart controller on an order of the
// fixture catalogue; every added line gets its own copy of a small JPEG.
#include "business/catalogue_fixture.h"
#include "support/testsupport.h"

#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "gui/cart/ufraauftragwarenkorbcontroller.h"
#include "gui/skin/uimagelistview.h"
#include "gui/ufraauftragtask.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QSize>
#include <memory>

namespace pelvaro::test {

class CartStripRig
{
protected:
    void BuildStrip(QSize picture, QColor colour, bool multiSelect)
    {
        m_guard = std::make_unique<KatalogGuard>(FixtureKatalog());
        m_page = std::make_unique<TFraAuftragTask>();
        m_strip = new TImageListView(m_page.get());
        m_strip->setObjectName(QStringLiteral("sbPreview"));
        if (multiSelect)
            m_strip->SetAllowMultiSelect(true);
        m_controller = std::make_unique<TFraAuftragWarenkorbController>(m_page.get());
        m_controller->connectToUiElements();
        m_controller->SetAuftrag(&m_order);
        QImage image(picture, QImage::Format_RGB32);
        image.fill(colour);
        m_jpeg = m_dir.file(QStringLiteral("bild.jpg"));
        image.save(m_jpeg, "JPEG");
    }

    // A line of that article, its picture "<n>-bild.jpg" in the scratch folder.
    TAuftragPositionBild *AddLine(const QString &number, int anzahl, int positionId, int parentId,
                                  std::uint8_t copyState)
    {
        auto line = std::make_unique<TAuftragPositionBild>();
        line->SetArtikel(FixtureKatalog()->FindArtikel(number));
        line->Anzahl = anzahl;
        line->PositionId = positionId;
        line->ParentId = parentId;
        line->CopyState = copyState;
        const QString name = QStringLiteral("%1-bild.jpg").arg(++m_files);
        QFile::copy(m_jpeg, m_dir.file(name));
        line->Directory = m_dir.path();
        line->Filename = name;
        return m_order.AddPosition(std::move(line));
    }

    ScratchDir m_dir;
    QString m_jpeg;
    int m_files = 0;
    std::unique_ptr<KatalogGuard> m_guard;
    TAuftrag m_order;
    std::unique_ptr<TFraAuftragTask> m_page;
    TImageListView *m_strip = nullptr;
    std::unique_ptr<TFraAuftragWarenkorbController> m_controller;
};

} // namespace pelvaro::test
