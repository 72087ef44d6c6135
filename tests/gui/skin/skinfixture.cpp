/*
 * Builds a small skin world for the engine's tests, in a scratch folder and in memory, and
 * compares rendered pixels with expected colours. SetUp writes the image map, points the engine's
 * static settings at it and creates the controller; a test then writes a layout, makes a page and
 * applies the skin, in that order. The static settings (skin folder, screen size, clock, press
 * tick) outlive a test, so TearDown resets them once the controller and page are gone.
 */
#include "skinfixture.h"

#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/uskinlayout.h"
#include "system/uplatform.h"
#include "system/platform/uscreenresolution.h"

#include <QDir>
#include <QFile>
#include <QPainter>

namespace pelvaro::test {

QColor Pixel(const QImage &image, int x, int y)
{
    return QColor::fromRgba(image.pixel(x, y));
}

// Alpha is left out, so two colours that differ in opacity alone count as near. With tolerance 2,
// a red of 153 matches 151 to 155.
bool Near(const QColor &a, const QColor &b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

::testing::AssertionResult PixelIs(const QImage &image, int x, int y, const QColor &expected, int tolerance)
{
    const QColor got = Pixel(image, x, y);
    if (Near(got, expected, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << "," << y << ") is " << got.name().toStdString()
                                         << ", expected " << expected.name().toStdString();
}

// Paints the patches that DemoLayout addresses as @test[x,y]; moving one here means changing the
// coordinates there as well.
static void WriteTestMap(const QString &path)
{
    QImage map(200, 100, QImage::Format_ARGB32);
    map.fill(Qt::transparent);
    QPainter p(&map);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    // normal face: opaque blue with a fully transparent stripe at its left edge
    p.fillRect(4, 0, 36, 20, kFace);
    // highlight overlay: half-transparent white
    p.fillRect(40, 0, 40, 20, QColor(255, 255, 255, 128));
    // disabled overlay: half-transparent black
    p.fillRect(80, 0, 40, 20, QColor(0, 0, 0, 128));
    p.fillRect(120, 0, 40, 20, kChecked);
    p.fillRect(160, 0, 40, 20, kCustom);
    // panel parts, 8x8 each, in the order topLeft, top, topRight, left, right,
    // bottomLeft, bottom, bottomRight
    const QColor parts[] = {kCorner, kTopEdge, kCorner, kEdge, kEdge, kCorner, kEdge, kCorner};
    // Part i starts at x = i * 8 in row 40, so topRight (i = 2) is the patch the layout names
    // @test[16,40].
    for (int i = 0; i < 8; ++i)
        p.fillRect(i * 8, 40, 8, 8, parts[i]);
    p.fillRect(0, 60, 20, 20, kIcon);
    p.end();
    map.save(path, "PNG");
}

void SkinFixture::SetUp()
{
    m_dir = std::make_unique<ScratchDir>();
    QDir().mkpath(m_dir->file(QStringLiteral("skin")));
    WriteTestMap(m_dir->file(QStringLiteral("skin/test.png")));
    // The folder and its map exist before the engine is told of them, and the controller is
    // created last, once folder, screen size and clock are in place.
    TSkinController::SetSkinDirectory(m_dir->file(QStringLiteral("skin")));
    SkinEnvironment::SetScreenResolutionProvider([] { return TScreenResolution::CreateSize(1024, 768); });
    // The clock reads m_clockMs at each call, so AdvanceClock takes effect at once without
    // waiting.
    Services::SetClock([this] { return QDateTime::fromMSecsSinceEpoch(m_clockMs, Qt::UTC); });
    TSkinGuiPaintbox::ResetLastPressTick();
    m_controller = std::make_unique<TSkinController>();
}

// ClearSkin runs while the page still exists, and the controller goes before m_parent frees the
// page. The clock captures this fixture, so it must be removed before the fixture is destroyed.
void SkinFixture::TearDown()
{
    if (m_controller)
        m_controller->ClearSkin();
    m_controller.reset();
    m_parent.reset();
    Services::SetClock(nullptr);
    SkinEnvironment::SetScreenResolutionProvider(nullptr);
    TSkinController::SetSkinDirectory(QString());
    TSkinGuiPaintbox::ResetLastPressTick();
}

// Needs the folder made by SetUp. The file closes when f leaves scope, so its content is written
// out before the caller applies it; a failed open is reported but does not end the test.
QString SkinFixture::WriteLayout(const QString &fileName, const QString &xml)
{
    QFile f(m_dir->file(QStringLiteral("skin/") + fileName));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(xml.toUtf8());
    return fileName;
}

// The page is a child of m_parent and is freed with it, so a second call replaces the earlier page
// and both raw pointers.
void SkinFixture::MakePage(int width, int height)
{
    m_parent = std::make_unique<QWidget>();
    m_parent->resize(width, height);
    m_page = new QWidget(m_parent.get());
    m_page->setObjectName(QStringLiteral("fraDemo"));
    m_page->setGeometry(0, 0, width, height);
    m_paintbox = new TSkinGuiPaintbox(m_page);
    m_paintbox->setObjectName(QStringLiteral("pbxSkinGui"));
}

void SkinFixture::Apply(const QString &fileName)
{
    m_controller->ApplySkin(m_page, fileName);
    m_controller->SwapIn();
}

// Colours are written as $00BBGGRR: $00336699 is red 0x99, green 0x66, blue 0x33, which is
// kBackground. The text holds umlauts, which is why WriteLayout stores it as UTF-8.
QString SkinFixture::DemoLayout() const
{
    return QStringLiteral(R"(<skin>
  <fontcolor>clWhite</fontcolor>
  <backgroundcolor>$00336699</backgroundcolor>
  <ressources><map name="Test" file="test.png"/></ressources>
  <activebutton><color>$000000FF</color><width>2</width></activebutton>
  <elements>
    <panel name="pnlFrame">
      <position X="10" Y="150" width="100" height="60"/>
      <style backgroundColor="$00FFFFFF" bordertype="image">
        <topLeft width="8" height="8" image="@test[0,40]"/>
        <top width="8" height="8" image="@test[8,40]"/>
        <topRight width="8" height="8" image="@test[16,40]"/>
        <left width="8" height="8" image="@test[24,40]"/>
        <right width="8" height="8" image="@test[32,40]"/>
        <bottomLeft width="8" height="8" image="@test[40,40]"/>
        <bottom width="8" height="8" image="@test[48,40]"/>
        <bottomRight width="8" height="8" image="@test[56,40]"/>
      </style>
    </panel>
    <commandButton name="btnNext" command="Next" parameter="a" parameter2="b" image="@test[0,0]"
        overlayHighlighted="@test[40,0]" overlayDisabled="@test[80,0]" overlayChecked="@test[120,0]">
      <position X="10" Y="10" width="40" height="20"/>
      <states><state id="busy" image="@test[160,0]"/></states>
      <hint>Weiter zum nächsten Schritt</hint>
    </commandButton>
    <commandButton name="btnPlain" command="Plain" image="@test[0,0]">
      <position X="60" Y="10" width="40" height="20"/>
    </commandButton>
    <control name="btnCode" image="@test[0,0]" overlayDisabled="@test[80,0]">
      <position X="110" Y="10" width="40" height="20"/>
    </control>
    <label text="Bestellung" forecolor="clWhite" size="10"><position X="10" Y="40" width="100" height="20"/></label>
    <label text="Mit Fläche" forecolor="clWhite" backcolor="clBlack"><position X="120" Y="40" width="100" height="20"/></label>
    <image name="imgIcon" image="@test[0,60]"><position X="200" Y="10" width="20" height="20"/></image>
    <button name="btnExpert" image="@test[0,0]" visible="{MODE}=expert"><position X="250" Y="10" width="40" height="20"/></button>
    <control name="edtNamed"><position X="10" Y="250" width="80" height="20"/></control>
    <control name="edtOnlyIf" if="{MODE}=nobody"><position X="10" Y="280" width="80" height="20"/></control>
  </elements>
</skin>)");
}

} // namespace pelvaro::test
