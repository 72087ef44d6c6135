/*
 * Puts one handle over a skin control or a plain widget, records and restores control visibility,
 * and turns clicks on skin images into opened links. A handle is resolved by name or instance
 * first; later calls go to whichever target is set and raise when there is none. Visibility
 * entries hold a reference on a skin control but only a weak pointer on a widget, so a destroyed
 * widget is skipped at restore. A click sends the extender's target through CheckTarget, and an
 * empty result stops it before the opener.
 */
#include "uskincontrolutils.h"

#include "uskinguicontrols.h"
#include "system/uexception.h"
#include "system/ulogfile.h"
#include "system/platform/uopenurl.h"
#include "system/uplatform.h"

#include <QDir>
#include <QFileInfo>
#include <QWidget>

namespace pelvaro {

// ---------------------------------------------------------------- facade

void TSkinGuiControlFacade::ForName(const QString &name, QObject *owner, ISkinControlContainer *container)
{
    // Set before the search, so that ForceAnyControl can still name the control that was not
    // found.
    Name = name;
    SkinControl = container ? container->FindControl(name) : nullptr;
    Control = nullptr;
    if (!SkinControl && owner) {
        QObject *o = owner->findChild<QObject *>(name);
        // The exact match runs first, so with both "Ok" and "OK" on the page the precise spelling
        // wins over whichever child comes earlier.
        if (!o && !name.isEmpty()) {
            // component names ignore case
            for (QObject *c : owner->findChildren<QObject *>())
                if (c->objectName().compare(name, Qt::CaseInsensitive) == 0) {
                    o = c;
                    break;
                }
        }
        // An object that is no widget, such as a timer, gives null here and leaves the facade
        // unassigned.
        Control = qobject_cast<QWidget *>(o);
    }
}

// Accepts null, which leaves the facade unassigned with an empty name, whereas the QObject
// overload raises.
void TSkinGuiControlFacade::ForInstance(TSkinGuiControl *control)
{
    SkinControl = control;
    Control = nullptr;
    Name = control ? control->Name : QString();
}

void TSkinGuiControlFacade::ForInstance(QObject *object)
{
    // The cast is checked before any field changes, so a failed call keeps the previous target.
    auto *w = qobject_cast<QWidget *>(object);
    if (!w)
        throw Exception(Format("%s.ForInstance: Control %s is not supported by facade",
                               QStringLiteral("TSkinGuiControlFacade"),
                               object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("nil")));
    SkinControl = nullptr;
    Control = w;
    Name = w->objectName();
}

void TSkinGuiControlFacade::ForceAnyControl() const
{
    // Checked on every access, because Control is a weak pointer and turns null when its widget is
    // destroyed after the lookup.
    if (!IsAssigned())
        throw Exception(Format("%s.ForceAnyControl: %s does not exist", QStringLiteral("TSkinGuiControlFacade"), Name));
}

void TSkinGuiControlFacade::SetBounds(int left, int top, int width, int height)
{
    ForceAnyControl();
    if (SkinControl)
        SkinControl->SetBounds(left, top, width, height);
    else
        Control->setGeometry(left, top, width, height);
}

int TSkinGuiControlFacade::GetLeft() const
{
    ForceAnyControl();
    return SkinControl ? SkinControl->Left : Control->x();
}

int TSkinGuiControlFacade::GetTop() const
{
    ForceAnyControl();
    return SkinControl ? SkinControl->Top : Control->y();
}

int TSkinGuiControlFacade::GetWidth() const
{
    ForceAnyControl();
    return SkinControl ? SkinControl->Width : Control->width();
}

int TSkinGuiControlFacade::GetHeight() const
{
    ForceAnyControl();
    return SkinControl ? SkinControl->Height : Control->height();
}

void TSkinGuiControlFacade::BringToFront()
{
    ForceAnyControl();
    if (SkinControl)
        SkinControl->BringToFront();
    else
        Control->raise();
}

void TSkinGuiControlFacade::SetVisible(bool visible)
{
    ForceAnyControl();
    if (SkinControl)
        SkinControl->SetVisible(visible);
    else
        Control->setVisible(visible);
}

bool TSkinGuiControlFacade::GetVisible() const
{
    ForceAnyControl();
    // Visibility relative to the parent: a widget on a hidden page still counts as visible unless
    // it was hidden itself.
    return SkinControl ? SkinControl->Visible : Control->isVisibleTo(Control->parentWidget());
}

QString TSkinGuiControlFacade::GetName() const
{
    ForceAnyControl();
    return SkinControl ? SkinControl->Name : Control->objectName();
}

// ---------------------------------------------------------------- visibility backup

void TSkinControlOrigDataRepository::BackupSkinControl(TSkinGuiControl *control)
{
    if (IsSkinControlBackedUp(control))
        throw Exception(Format("%s.Backup: Control %s already backupped", QStringLiteral("TSkinControlOrigDataRepository"),
                               control->Name));
    // Paired with the Release in Clear; the pointer stored below is raw and relies on this
    // reference.
    control->AddReference();
    m_backups.push_back({control->Visible, nullptr, control});
}

void TSkinControlOrigDataRepository::Clear()
{
    std::vector<Backup> backups;
    // The list is emptied before the first Release, so code that runs when a control goes away
    // never meets half-released entries.
    backups.swap(m_backups);
    for (const Backup &b : backups)
        if (b.SkinControl)
            b.SkinControl->Release();
}

void TSkinControlOrigDataRepository::BackupControl(QWidget *control)
{
    if (IsControlBackedUp(control))
        throw Exception(Format("%s.Backup: Control %s already backupped", QStringLiteral("TSkinControlOrigDataRepository"),
                               control->objectName()));
    // isVisible would record false for every widget while the page is hidden, and RestoreAll would
    // then hide them for good.
    m_backups.push_back({control->isVisibleTo(control->parentWidget()), control, nullptr});
}

bool TSkinControlOrigDataRepository::IsSkinControlBackedUp(const TSkinGuiControl *control) const
{
    for (const auto &b : m_backups)
        if (b.SkinControl == control)
            return true;
    return false;
}

bool TSkinControlOrigDataRepository::IsControlBackedUp(const QWidget *control) const
{
    for (const auto &b : m_backups)
        if (b.Control && b.Control.data() == control)
            return true;
    return false;
}

// Leaves the entries in place, so it can be repeated; Clear has to come after it, since nothing
// can be restored once the entries are gone.
void TSkinControlOrigDataRepository::RestoreAll()
{
    for (const auto &b : m_backups) {
        if (b.SkinControl)
            b.SkinControl->SetVisible(b.Visible);
        else if (b.Control)
            b.Control->setVisible(b.Visible);
    }
}

// ---------------------------------------------------------------- links

namespace SkinLinkOpener {

void SetOpener(Opener opener)
{
    TOpenUrl::SetOpener(std::move(opener));
}

QUrl CheckTarget(const QString &target)
{
    const QString t = target.trimmed();
    if (t.isEmpty())
        return {};
    const QUrl url(t, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    QUrl candidate;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        if (!url.isValid())
            return {};
        candidate = url;
    } else {
        QString local;
        // A one-letter scheme is a Windows drive: "C:/docs/a.pdf" parses with scheme "c" and falls
        // through to the local path branch.
        if (scheme == QLatin1String("file"))
            local = url.toLocalFile();
        else if (scheme.size() > 1)
            return {}; // mailto:, javascript:, smb: ... are not opened
        else
            local = t;
        local.replace(u'\\', u'/');
        // Relative targets start at the program folder rather than the working directory:
        // "docs\a.pdf" becomes ProgramDir/docs/a.pdf.
        if (QFileInfo(local).isRelative())
            local = Platform::ProgramDir() + u'/' + local;
        // Resolves ".." and symbolic links, so IsAllowed judges the file really meant. The result
        // is empty when the file does not exist, which refuses the target.
        const QString canonical = QFileInfo(local).canonicalFilePath();
        if (canonical.isEmpty())
            return {};
        candidate = QUrl::fromLocalFile(canonical);
    }
    return TOpenUrl::IsAllowed(candidate) ? candidate : QUrl();
}

bool Open(const QString &target)
{
    const QUrl url = CheckTarget(target);
    if (url.isEmpty()) {
        LogWarning(Format("Skin link target %s refused: only http(s) addresses and files of the station are opened",
                          target));
        return false;
    }
    return TOpenUrl::Open(url);
}
} // namespace SkinLinkOpener

TSkinGuiControlLinkExtender::TSkinGuiControlLinkExtender(TSkinGuiImage *image) : m_image(image)
{
    m_image->Cursor = SkinCursors::crHandPoint;
    // Replaces any click handler the image had and captures this, which is why the destructor must
    // take it off again. The image has to outlive the extender.
    m_image->OnClick = [this](TSkinGuiControl *) { Click(); };
}

TSkinGuiControlLinkExtender::~TSkinGuiControlLinkExtender()
{
    if (m_image)
        m_image->OnClick = nullptr;
}

void TSkinGuiControlLinkExtender::Click()
{
    // Target is read at click time, so it may be set or changed after construction; while it is
    // empty a click does nothing.
    if (!Target.isEmpty())
        SkinLinkOpener::Open(Target);
}

} // namespace pelvaro
