#pragma once

// Small pieces the controller, the conditions and the tab controls share: one
// handle over a skin control or an ordinary widget, the backup of the
// visibility a page's controls had before a layout touched them, and the
// extender that makes a skin image open a link.

#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

class QObject;
class QWidget;

namespace pelvaro {

class ISkinControlContainer;
class TSkinGuiControl;
class TSkinGuiImage;

class TSkinGuiControlFacade
{
public:
    // The container's skin control of that name, else the owner's widget of that name.
    void ForName(const QString &name, QObject *owner, ISkinControlContainer *container);
    // Raises "%s.ForInstance: Control %s is not supported by facade" for objects
    // that are neither skin controls nor widgets.
    void ForInstance(TSkinGuiControl *control);
    void ForInstance(QObject *object);
    bool IsAssigned() const { return SkinControl || Control; }
    void ForceAnyControl() const;
    void SetBounds(int left, int top, int width, int height);
    int GetLeft() const;
    int GetTop() const;
    int GetWidth() const;
    int GetHeight() const;
    void BringToFront();
    void SetVisible(bool visible);
    bool GetVisible() const;
    QString GetName() const;

    TSkinGuiControl *SkinControl = nullptr;
    QPointer<QWidget> Control;
    QString Name;
};

class TSkinControlOrigDataRepository
{
public:
    TSkinControlOrigDataRepository() = default;
    TSkinControlOrigDataRepository(const TSkinControlOrigDataRepository &) = delete;
    TSkinControlOrigDataRepository &operator=(const TSkinControlOrigDataRepository &) = delete;
    ~TSkinControlOrigDataRepository() { Clear(); }

    // Backing up a control twice is a programming error ("%s.Backup: Control %s already backupped").
    void BackupSkinControl(TSkinGuiControl *control);
    void BackupControl(QWidget *control);
    bool IsSkinControlBackedUp(const TSkinGuiControl *control) const;
    bool IsControlBackedUp(const QWidget *control) const;
    void RestoreAll();
    // Frees the backups. A backed-up skin control is held (one reference) until
    // then, so a page that drops it meanwhile leaves no dangling entry.
    void Clear();

private:
    struct Backup
    {
        bool Visible;
        QPointer<QWidget> Control;
        TSkinGuiControl *SkinControl;
    };
    std::vector<Backup> m_backups;
};

// Opening links from the skin: only http(s) addresses and files inside the
// program's own folders are handed to the desktop. Tests replace the opener.
namespace SkinLinkOpener {
using Opener = std::function<bool(const QUrl &url)>;
void SetOpener(Opener opener); // nullptr restores QDesktopServices::openUrl
// The URL to open for a target, or an empty URL when the target is refused.
QUrl CheckTarget(const QString &target);
// Opens the target when allowed; logs and returns false when refused.
bool Open(const QString &target);
} // namespace SkinLinkOpener

class TSkinGuiControlLinkExtender
{
public:
    explicit TSkinGuiControlLinkExtender(TSkinGuiImage *image);
    ~TSkinGuiControlLinkExtender();
    void Click();

    QString Target;

private:
    TSkinGuiImage *m_image;
};

} // namespace pelvaro
