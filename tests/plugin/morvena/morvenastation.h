#pragma once

// A station for the data-disc plug-in in a scratch folder: the plug-in folder
// <program>/plugins/morvena with a description file and a header picture, the
// demo article master in the home, and a customer's card with pictures.

#include "plugin/pluginstation.h"

#include <QByteArray>
#include <QColor>
#include <QString>

namespace pelvaro::test {

class MorvenaStation : public PluginStation
{
public:
    // The four demo formats (9x13, 10x15, 13x18 on articles 109, 110, 113, 10x15
    // in "Glanz" on 210; 20x30 without a default surface and without an article)
    // and the header article 330.
    static QByteArray DefaultDescription();

    explicit MorvenaStation(const QByteArray &description = DefaultDescription());
    ~MorvenaStation();

    QString pluginDir() const { return m_plugin; }
    QString cardDir() const { return m_card; }
    void writeDescriptionXml(const QByteArray &xml);
    // A JPEG on the card (folders made as needed); returns its path.
    QString picture(const QString &relativePath, const QColor &colour = QColor(200, 120, 40));
    // The plug-in's settings root, created afresh.
    void createMorvenaRoot();
    // The card as drive E, the customer's medium (until the station goes).
    void mapCardAsDriveE();
    static QString sha256(const QString &file);

private:
    QString m_plugin;
    QString m_card;
    bool m_cardMapped = false;
};

} // namespace pelvaro::test
