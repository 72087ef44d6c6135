#pragma once

// The lab's system settings "system.zip": accepted file types, service URLs and
// order servers, transfer set-up, quality factors and levels, support topics,
// expected transfer sizes, required plug-in versions, print resolution and the
// thresholds of the image checks. The station only reads it.

#include "usettings.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

namespace pelvaro {

class TSystemSettingsUrls
{
public:
    virtual ~TSystemSettingsUrls() = default;
    QString Articles, Upload, Bon, Order, Check, Card, Version, System, PluginDownload, PrepareFtp,
        PluginProjectTemplate, Support, SupportFile;
};

class TSystemSettingsServer
{
public:
    QString Host;
    QString User;
    QString Password;
    int Id = 0;
    // The FTP port of the server ("ftpport"; 21 when absent). The host is the
    // server's HTTP address and may carry a port of its own.
    int FtpPort = 21;
    // Copies host, user and password, not the id.
    void Assign(const TSystemSettingsServer &other);
    // user ":" password "@" host; see the class description in the .cpp.
    void ParseServerString(const QString &text);
};

struct TSystemSettingsPlugin
{
    QString Title;
    QString Name; // the plug-in's id
    QString CurrentVersion;
    QString MinimumVersion;
    QString Description;
    QString MinimumBuild;
};

struct TSystemSettingsImageQuality
{
    int Height = 0;
    int Width = 0;
    QString Title;
    QString FileName;
};

struct TSystemSettingsSupportTopic
{
    QString Title;
    QString GroupTitle;
};

class TSystemSettings : public TSettings
{
public:
    enum ResizeMethod : std::uint8_t { rmImageMagick = 0, rmStretchBlt = 1, rmBitmap32 = 2 };

    TSystemSettings();
    ~TSystemSettings() override;

    QString ClassName() const override { return QStringLiteral("TSystemSettings"); }
    QString FileName() const override { return StaticFileName(); }
    static QString StaticFileName() { return QStringLiteral("system.zip"); }
    bool StoredInHomeDir() const override { return true; }
    void LoadFromXml(pugi::xml_document &doc) override;
    // The station never writes the lab's file: "TSystemSettings.Save: Unsupported Method".
    void Save() override;
    // The URL part's class; a variant may return its own.
    virtual std::unique_ptr<TSystemSettingsUrls> CreateUrls() const;

    // Raises the list's index error when there is no server.
    const TSystemSettingsServer &GetFirstServer() const;
    // The last server with that id, or nullptr.
    const TSystemSettingsServer *FindServer(int id) const;
    bool IsSupportedFile(const QString &fileName) const;
    int GetQualityFactor(const QString &fileName) const;
    // kind 0 current version, 1 minimum version, 2 minimum build.
    QString GetPluginVersion(const QString &pluginName, int kind) const;
    static std::int64_t GetOptimizeMaxPixels() { return 13000000; }
    static QString ResizeMethodToStr(std::uint8_t method);
    static std::uint8_t StrToResizeMethod(const QString &text);
    // The highest level (walking from the last) that the image reaches, or nullptr.
    const TSystemSettingsImageQuality *FindImageQuality(int width, int height) const;
    void LaodSupportTopicGroup(const pugi::xml_node &group);

    QStringList Files;
    int Dpi = 0;
    QString Version;
    std::vector<TSystemSettingsServer> Servers;
    QStringList TransferSizes; // "<w>x<h>.<ext>=<KB>"
    std::vector<TSystemSettingsPlugin> PluginVersions;
    QStringList QualityFactors; // "<ext>=<quality>", names compared ignoring case
    std::vector<TSystemSettingsImageQuality> ImageQualities;
    double WarnSize = 0;
    double MinSize = 0;
    bool Jpeg2000Upload = false;
    int HttpTimeout = 0;
    std::uint8_t Resize = rmImageMagick;
    std::int64_t UploadSizeLimit = 0;
    std::vector<TSystemSettingsSupportTopic> SupportTopics;
    int BurningFillPercent = 97;
    int ResizeMegapixelMax = 40;
    TSystemSettingsUrls &Urls() const;

private:
    mutable std::unique_ptr<TSystemSettingsUrls> m_urls;
};

} // namespace pelvaro
