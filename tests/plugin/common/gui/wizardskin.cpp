/*
 * Gives skin tests a small picture map and layouts that refer to it, and points the global skin
 * settings at them. The constructor writes the map before it sets the skin directory, and the
 * destructor puts the global settings back while the scratch folder still exists. Layout text from
 * CommandLayout has to go through WriteLayout to become a file in that folder.
 */
#include "wizardskin.h"

#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/uskinlayout.h"
#include "system/platform/uscreenresolution.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

namespace pelvaro::test {

WizardSkin::WizardSkin()
{
    QDir().mkpath(SkinDir());
    QImage map(200, 100, QImage::Format_ARGB32);
    map.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is saved.
        QPainter p(&map);
        p.fillRect(0, 0, 40, 20, QColor(0, 0, 255));
        p.fillRect(0, 60, 20, 20, QColor(0, 255, 255));
    }
    map.save(SkinDir() + QStringLiteral("/test.png"), "PNG");
    TSkinController::SetSkinDirectory(SkinDir());
    SkinEnvironment::SetScreenResolutionProvider([] { return TScreenResolution::CreateSize(1024, 768); });
    // This state is shared beyond the fixture, so it is reset here and again in the destructor.
    TSkinGuiPaintbox::ResetLastPressTick();
}

WizardSkin::~WizardSkin()
{
    SkinEnvironment::SetScreenResolutionProvider(nullptr);
    TSkinController::SetSkinDirectory(QString());
    TSkinGuiPaintbox::ResetLastPressTick();
}

QString WizardSkin::SkinDir() const
{
    return Dir.file(QStringLiteral("skin"));
}

QString WizardSkin::WriteLayout(const QString &file, const QString &xml) const
{
    QFile f(SkinDir() + u'/' + file);
    if (f.open(QIODevice::WriteOnly))
        f.write(xml.toUtf8());
    return file;
}

QString WizardSkin::CommandLayout(const QStringList &commands, const QString &extra)
{
    QString buttons;
    int x = 10;
    for (const QString &c : commands) {
        buttons += QStringLiteral("<commandButton name=\"btn%1\" command=\"%1\" image=\"@test[0,0]\">"
                                  "<position X=\"%2\" Y=\"10\" width=\"40\" height=\"20\"/></commandButton>")
                       .arg(c)
                       .arg(x);
        // 40 wide plus a gap of 10: three commands stand at 10, 60 and 110. Twenty fit the 1024
        // wide screen, the last ending at 1000.
        x += 50;
    }
    return QStringLiteral("<skin><fontcolor>0</fontcolor><backgroundcolor>$00336699</backgroundcolor>"
                          "<ressources><map name=\"test\" file=\"test.png\"/></ressources><elements>")
           + buttons + extra + QStringLiteral("</elements></skin>");
}

} // namespace pelvaro::test
