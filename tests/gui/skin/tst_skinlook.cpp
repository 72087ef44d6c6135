// The layout test of the default skin: every staged layout, applied at each of
// the four screens the station supports, keeps every control on the screen and
// apart from the others, fits each caption into its control, and keeps pressed
// controls at the touch size and text at its smallest size. Controls a page makes in code are stood in for: a skin button for
// a "control" with a picture, a plain widget for the others, so their places are
// checked too. Whether a screen leaves a large empty band is for the eye: set
// PELVARO_LOOK_DUMP to a folder to get a picture of every layout and screen.

#include "skinfixture.h"
#include "skindriver.h"

#include "gui/skin/ukiosklook.h"
#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinguicontrols.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/uskinlayout.h"
#include "system/platform/uscreenresolution.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>

#include "gui/ufrmvirtualkeyboard.h"

#include <algorithm>
#include <vector>

namespace pelvaro::test {

namespace tst_skinlook_local {

// Pairs that stand on the same place on purpose (the page shows one at a time).
struct TAllowedOverlap
{
    const char *layout;
    const char *first;
    const char *second;
};
const TAllowedOverlap kAllowedOverlaps[] = {
    {"layout_warenkorb.xml", "btnPositionAktuellEdit", "btnPositionAktuellSave"},
    {"layout_detail.xml", "btnPositionAktuellEdit", "btnPositionAktuellSave"},
    {"layout_directoryexport.xml", "btnNext", "btnRetry"},
    // A design plug-in's wizard: each plug-in has one of the category buttons,
    // and shows one of the two page hints.
    {"layout_produktkategorie.xml", "btnProduktKategoriewandkalender", "btnProduktKategoriefotobuch"},
    {"layout_produktkategorie.xml", "btnProduktKategoriewandkalender", "btnProduktKategorieklappkarte"},
    {"layout_produktkategorie.xml", "btnProduktKategoriefotobuch", "btnProduktKategorieklappkarte"},
    {"layout_uebersicht.xml", "lblPagesHinweis", "lblPagesEmptyHinweis"},
    // The calendar's categories: one button on each tab of "registerProducts".
    {"layout_produktkategorie_kalender.xml", "btnProduktKategoriewandkalender", "btnProduktKategoriewandkalendera3"},
};

// Controls that must stay clear of the on-screen keyboard, which stands in the
// top right corner under the page's heading while the customer types: the
// fields typed into, the totals, the surface choice, the 2:3 box and the labels.
struct TKeyboardClear
{
    bool station; // the station's skin, else a design plug-in's
    const char *layout;
    std::vector<const char *> controls;
};
const TKeyboardClear kKeyboardClear[] = {
    {true,
     "layout_uebersicht.xml",
     {"grdUebersicht", "cbxOberflaeche", "edtGutschein", "btnBonAdd", "btnBonDelete", "edtKundeName", "edtKundeEmail",
      "lblName", "lblEmail", "lblKunde", "lblGutschein", "chkCutImage", "btnBildZuschnittInfo"}},
    // A design plug-in's overview while the quantity is typed: only the picture lies under the keys.
    {false,
     "layout_uebersicht.xml",
     {"FraProduktList", "edtAnzahl", "edtPreis", "edtPreisGesamt", "lblAnzahl", "lblPreis", "lblPreisGesamt",
      "btnHelpAktion", "cbxProduktOption_F", "cbxProduktOption_O", "lblProduktOption_F", "lblProduktOption_O"}},
};

// On the screens of 768 lines the order screen's editing panel (controls named
// "...PositionAktuell...") stands on the next line's fields and captions (the
// layout's unnamed labels), which step aside while a line is edited.
bool StandsForNextLine(const QString &layout, const QString &panel, const QString &other)
{
    static const QStringList nextLine{"edtAnzahl", "FraArtikelBrowser1", "edtArtikel", "FraArtikelAuspraegung1",
                                      "btnAdd"};
    return layout == QLatin1String("layout_detail.xml") &&
           panel.contains(QLatin1String("PositionAktuell"), Qt::CaseInsensitive) &&
           !other.contains(QLatin1String("PositionAktuell"), Qt::CaseInsensitive) &&
           (nextLine.contains(other, Qt::CaseInsensitive) || other.startsWith(QLatin1String("ctlSkinElement")));
}

bool OverlapAllowed(const QString &layout, const QString &a, const QString &b)
{
    if (StandsForNextLine(layout, a, b) || StandsForNextLine(layout, b, a))
        return true;
    for (const TAllowedOverlap &o : kAllowedOverlaps) {
        if (layout != QLatin1String(o.layout))
            continue;
        const QString f = QString::fromLatin1(o.first), s = QString::fromLatin1(o.second);
        if ((a.compare(f, Qt::CaseInsensitive) == 0 && b.compare(s, Qt::CaseInsensitive) == 0) ||
            (a.compare(s, Qt::CaseInsensitive) == 0 && b.compare(f, Qt::CaseInsensitive) == 0))
            return true;
    }
    return false;
}

// The kinds of the skin's map parts, from the generator's listing: caption
// plates are pictures on buttons that nobody presses.
QSet<QString> PlateImages(const QString &skin)
{
    QSet<QString> plates;
    QFile f(skin + QStringLiteral("/skinmaps.txt"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return plates;
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const QStringList fields = QString::fromUtf8(raw).split(u' ', Qt::SkipEmptyParts);
        if (fields.size() >= 7 && fields[6] == QLatin1String("plate"))
            plates.insert(QStringLiteral("@%1[%2,%3]").arg(fields[1], fields[2], fields[3]));
    }
    return plates;
}

enum class TKind { Button, Plate, Label, Image, Panel, Widget };

struct TPlaced
{
    QString name;
    TKind kind;
    QRect rect;
};

const char *KindName(TKind k)
{
    switch (k) {
    case TKind::Button: return "button";
    case TKind::Plate: return "plate";
    case TKind::Label: return "label";
    case TKind::Image: return "image";
    case TKind::Panel: return "panel";
    case TKind::Widget: return "control";
    }
    return "?";
}

std::string Describe(const TPlaced &p)
{
    return QStringLiteral("%1 %2 (%3,%4 %5x%6)")
        .arg(QString::fromLatin1(KindName(p.kind)), p.name)
        .arg(p.rect.x())
        .arg(p.rect.y())
        .arg(p.rect.width())
        .arg(p.rect.height())
        .toStdString();
}

// Pixels of a layout's point size at 96 dpi, as the labels draw it.
int PixelsOfPoints(const QString &size)
{
    return static_cast<int>(std::lround(std::abs(size.toInt()) * 96.0 / 72.0));
}

class SkinLook : public SkinFixture
{
protected:
    // Stand-ins for the controls a page makes in code and a layout binds by name.
    void MakeStandIns(const TSkinNode &root, const QSet<QString> &plates)
    {
        const TSkinNode *elements = root.Child(QStringLiteral("elements"));
        if (!elements)
            return;
        for (const auto &e : elements->Children) {
            if (e->Name.compare(QLatin1String("control"), Qt::CaseInsensitive) != 0)
                continue;
            const QString name = e->Attribute(QStringLiteral("name"));
            if (name.isEmpty() || m_standIns.contains(name))
                continue;
            const QString image = e->Attribute(QStringLiteral("image"));
            if (!image.isEmpty()) {
                auto *button = new TSkinGuiButton();
                button->Name = name;
                m_paintbox->AddControl(button, true);
                m_standIns.insert(name, plates.contains(image) ? TKind::Plate : TKind::Button);
            } else {
                auto *w = new QWidget(m_page);
                w->setObjectName(name);
                w->show();
                m_standIns.insert(name, TKind::Widget);
            }
        }
    }

    std::vector<TPlaced> Placed() const
    {
        std::vector<TPlaced> out;
        for (TSkinGuiControl *c : m_paintbox->ControlList()) {
            if (!c->IsVisible() || c->Width <= 0 || c->Height <= 0)
                continue;
            TKind kind = TKind::Image;
            if (dynamic_cast<TSkinGuiButton *>(c))
                kind = m_standIns.value(c->Name, TKind::Button) == TKind::Plate ? TKind::Plate : TKind::Button;
            else if (dynamic_cast<TSkinGuiLabel *>(c))
                kind = TKind::Label;
            else if (dynamic_cast<TSkinGuiStylePanel *>(c))
                kind = TKind::Panel;
            else if (!dynamic_cast<TSkinGuiImage *>(c))
                continue; // tab controls' parts and other containers
            out.push_back({c->Name, kind, c->GetBoundsRect()});
        }
        for (QWidget *w : m_page->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (w == m_paintbox || !m_standIns.contains(w->objectName()) || w->isHidden())
                continue;
            if (w->geometry().topLeft() == QPoint(-1000, -1000))
                continue; // not placed by this layout
            out.push_back({w->objectName(), TKind::Widget, w->geometry()});
        }
        return out;
    }

    QHash<QString, TKind> m_standIns;
};

} // namespace tst_skinlook_local
using namespace tst_skinlook_local;

TEST_F(SkinLook, EveryStagedLayoutFitsEveryScreen)
{
    // The station's skin, then the wizard skin of every staged design plug-in.
    QStringList skins{programDir() + QStringLiteral("/skin")};
    const QString plugins = programDir() + QStringLiteral("/plugins");
    for (const QString &id : QDir(plugins).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (QFileInfo(plugins + u'/' + id + QStringLiteral("/skin/skinmaps.txt")).isFile())
            skins << plugins + u'/' + id + QStringLiteral("/skin");
    const QString dumpDir = qEnvironmentVariable("PELVARO_LOOK_DUMP");
    for (const QString &skin : skins) {
    SCOPED_TRACE(skin.toStdString());
    const bool station = skin == skins.first();
    const QStringList layouts = QDir(skin).entryList({QStringLiteral("layout_*.xml")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(layouts.isEmpty()) << "no layouts staged in " << skin.toStdString();
    const QSet<QString> plates = PlateImages(skin);
    ASSERT_FALSE(plates.isEmpty()) << "the listing names the caption plates";
    TSkinController::SetSkinDirectory(skin);

    for (const QString &layout : layouts) {
        const std::unique_ptr<TSkinNode> root = TSkinLayoutReader::ReadFile(skin + u'/' + layout);
        for (const KioskLook::TScreenLook &screen : KioskLook::Screens) {
            const QString where = QStringLiteral("%1 at %2x%3").arg(layout).arg(screen.width).arg(screen.height);
            SCOPED_TRACE(where.toStdString());
            SkinEnvironment::SetScreenResolutionProvider(
                [&screen] { return TScreenResolution::CreateSize(screen.width, screen.height); });
            m_controller = std::make_unique<TSkinController>();
            m_standIns.clear();
            MakePage(screen.width, screen.height);
            MakeStandIns(*root, plates);
            ASSERT_NO_THROW(Apply(layout));
            const QRect page(0, 0, screen.width, screen.height);
            const std::vector<TPlaced> placed = Placed();

            for (const TPlaced &p : placed) {
                EXPECT_TRUE(page.contains(p.rect)) << Describe(p) << " reaches outside the screen";
                // The page's own controls: none squeezed, and edits, lists to pick from
                // and check boxes (named "edt", "cbx", "chk" as every page names them) touch-sized.
                if (p.kind == TKind::Widget) {
                    EXPECT_TRUE(p.rect.width() >= 40 && p.rect.height() >= 24) << Describe(p) << " is squeezed";
                    static const QRegularExpression pressed(QStringLiteral("^(edt|cbx|chk|btn)"),
                                                            QRegularExpression::CaseInsensitiveOption);
                    if (pressed.match(p.name).hasMatch()) {
                        EXPECT_GE(p.rect.height(), screen.minTouch)
                            << Describe(p) << " is pressed and below the touch size " << screen.minTouch;
                    }
                }
                if (p.kind == TKind::Button) {
                    EXPECT_TRUE(p.rect.height() >= screen.minTouch && p.rect.width() >= screen.minTouch)
                        << Describe(p) << " is below the touch size " << screen.minTouch;
                }
                if (p.kind == TKind::Label) {
                    auto *label = dynamic_cast<TSkinGuiLabel *>(m_paintbox->FindControl(p.name));
                    ASSERT_NE(label, nullptr);
                    const QFont font = label->MakeFont();
                    EXPECT_GE(font.pixelSize(), KioskLook::MinTextPx) << Describe(p) << " has smaller text";
                    const int flags = Qt::AlignTop | Qt::AlignLeft | Qt::TextExpandTabs |
                                      (label->WordWrap ? Qt::TextWordWrap : Qt::TextSingleLine);
                    const QRect need = QFontMetrics(font).boundingRect(QRect(QPoint(0, 0), p.rect.size()), flags,
                                                                       label->GetCaption());
                    EXPECT_TRUE(need.width() <= p.rect.width() && need.height() <= p.rect.height())
                        << Describe(p) << ": caption \"" << label->GetCaption().toStdString() << "\" needs "
                        << need.width() << "x" << need.height();
                }
            }
            // One left margin on a page, the screen's own: text, lists and the
            // first button of the top row and of the bottom bar start there when
            // they start near the left edge (other buttons may sit centred over a list).
            {
                const auto inEdgeRow = [&screen](const QRect &r) {
                    return r.bottom() >= screen.height - 2 * KioskLook::ButtonHeight ||
                           r.top() < KioskLook::ButtonHeight / 2;
                };
                QSet<int> margins;
                for (const TPlaced &p : placed)
                    if ((p.kind == TKind::Label || p.kind == TKind::Widget || p.kind == TKind::Panel ||
                         (p.kind == TKind::Button && inEdgeRow(p.rect))) &&
                        p.rect.x() > 0 && p.rect.x() <= KioskLook::SpaceL)
                        margins.insert(p.rect.x());
                margins.remove(screen.pageMargin);
                QStringList seen;
                for (int m : margins)
                    seen << QString::number(m);
                seen.sort();
                EXPECT_TRUE(margins.isEmpty()) << "left margins " << seen.join(u',').toStdString() << " besides "
                                               << screen.pageMargin;
                // The same on the right: what ends near the right edge ends at the margin.
                QSet<QString> right;
                for (const TPlaced &p : placed) {
                    const int gap = screen.width - (p.rect.x() + p.rect.width());
                    if ((p.kind == TKind::Label || p.kind == TKind::Widget || p.kind == TKind::Panel ||
                         (p.kind == TKind::Button && inEdgeRow(p.rect))) &&
                        gap > 0 && gap <= KioskLook::SpaceL && gap != screen.pageMargin)
                        right.insert(p.name + QStringLiteral(" ") + QString::number(gap));
                }
                QStringList rightSeen(right.begin(), right.end());
                rightSeen.sort();
                EXPECT_TRUE(right.isEmpty()) << "right margins " << rightSeen.join(u',').toStdString() << " besides "
                                             << screen.pageMargin;
            }
            // Text sizes the layout gives controls the page makes (lists, edits).
            if (const TSkinNode *elements = root->Child(QStringLiteral("elements")))
                for (const auto &e : elements->Children)
                    if (e->HasAttribute(QStringLiteral("size"))) {
                        EXPECT_GE(PixelsOfPoints(e->Attribute(QStringLiteral("size"))), KioskLook::MinTextPx)
                            << e->Where().toStdString() << " sets text below " << KioskLook::MinTextPx << " px";
                    }

            // The keyboard's corner.
            const QSize keys = TFrmVirtualKeyboard::WindowSizeFor(QSize(screen.width, screen.height));
            const QRect keyboard(screen.width - keys.width(), TFrmVirtualKeyboard::BelowHeading, keys.width(),
                                 keys.height());
            for (const TKeyboardClear &k : kKeyboardClear) {
                if (k.station != station || layout != QLatin1String(k.layout))
                    continue;
                for (const char *name : k.controls) {
                    const auto it = std::find_if(placed.begin(), placed.end(),
                                                 [name](const TPlaced &p) { return p.name == QLatin1String(name); });
                    ASSERT_NE(it, placed.end()) << name << " is not placed";
                    EXPECT_FALSE(it->rect.intersects(keyboard)) << Describe(*it) << " lies under the on-screen keyboard";
                }
                // The heading stays in sight above the keys.
                for (const TPlaced &p : placed) {
                    if (p.kind == TKind::Label) {
                        EXPECT_FALSE(p.rect.intersects(keyboard)) << Describe(p) << " lies under the on-screen keyboard";
                    }
                }
            }

            // Controls keep apart; a panel, picture or control may hold others whole.
            for (std::size_t i = 0; i < placed.size(); ++i)
                for (std::size_t j = i + 1; j < placed.size(); ++j) {
                    const TPlaced &a = placed[i], &b = placed[j];
                    if (!a.rect.intersects(b.rect) || OverlapAllowed(layout, a.name, b.name))
                        continue;
                    auto holds = [](const TPlaced &outer, const TPlaced &inner) {
                        return (outer.kind == TKind::Panel || outer.kind == TKind::Image ||
                                outer.kind == TKind::Widget) &&
                               outer.rect.contains(inner.rect);
                    };
                    EXPECT_TRUE(holds(a, b) || holds(b, a)) << Describe(a) << " overlaps " << Describe(b);
                }

            if (!dumpDir.isEmpty()) {
                // PELVARO_LOOK_DUMP=<folder> keeps a picture of every layout and screen to look at.
                QImage shot = TSkinDriver(m_page).RenderPage();
                QPainter p(&shot);
                for (const TPlaced &c : placed)
                    if (c.kind == TKind::Widget) {
                        p.fillRect(c.rect, QColor(255, 255, 255, 40));
                        p.setPen(Qt::yellow);
                        p.drawRect(c.rect.adjusted(0, 0, -1, -1));
                        p.drawText(c.rect.adjusted(4, 4, -4, -4), c.name);
                    }
                p.end();
                const QString prefix = station ? QString() : QFileInfo(QFileInfo(skin).path()).fileName() + u'-';
                shot.save(QStringLiteral("%1/%2%3-%4x%5.png").arg(dumpDir, prefix, QFileInfo(layout).completeBaseName())
                              .arg(screen.width).arg(screen.height));
            }
            m_controller->ClearSkin();
        }
    }
    }
}

TEST(SkinLookTables, ScreensChooseLikeLayoutVariantsAndKeepThePhysicalTouchSize)
{
    struct
    {
        int width, height, expectWidth, expectHeight;
    } cases[] = {
        {1920, 1080, 1920, 1080}, {2560, 1440, 1920, 1080}, {1366, 768, 1366, 768}, {1440, 900, 1366, 768},
        {1280, 1024, 1280, 1024}, {1280, 800, 1024, 768},   {1024, 768, 1024, 768}, {800, 600, 1024, 768},
    };
    for (const auto &c : cases) {
        const KioskLook::TScreenLook &s = KioskLook::ForScreen(QSize(c.width, c.height));
        EXPECT_EQ(QSize(s.width, s.height), QSize(c.expectWidth, c.expectHeight)) << c.width << "x" << c.height;
    }
    const KioskLook::TScreenLook &design = KioskLook::Screens[0];
    const double designMm = design.minTouch * 25.4 / (std::hypot(design.width, design.height) / design.diagonalInches);
    for (const KioskLook::TScreenLook &s : KioskLook::Screens) {
        const double ppi = std::hypot(s.width, s.height) / s.diagonalInches;
        EXPECT_GE(s.minTouch * 25.4 / ppi, designMm - 0.1) << s.width << "x" << s.height;
        EXPECT_LE(s.minTouch, KioskLook::ButtonHeight) << "one button picture serves every screen";
        for (int px : s.textPx)
            EXPECT_GE(px, KioskLook::MinTextPx);
    }
    EXPECT_EQ(KioskLook::LayoutColour(KioskLook::TColourRole::Background), QStringLiteral("$00463A2E"));
}

} // namespace pelvaro::test
