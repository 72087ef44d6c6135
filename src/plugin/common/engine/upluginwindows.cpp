/*
 * Keeps the one shared set of windows that the product installs and a run borrows, and sends a
 * notice to them or, when none is installed, to the error log.
 */
#include "upluginwindows.h"

#include "system/ulogfile.h"

namespace pelvaro {

namespace {
std::unique_ptr<IPluginWindows> &Installed()
{
    static std::unique_ptr<IPluginWindows> windows;
    return windows;
}
} // namespace

void SetPluginWindows(std::unique_ptr<IPluginWindows> windows)
{
    Installed() = std::move(windows);
}

IPluginWindows *PluginWindows()
{
    return Installed().get();
}

void ShowPluginNotice(const QString &text, TPluginNoticeKind kind)
{
    if (IPluginWindows *windows = PluginWindows()) {
        windows->ShowNotice(text, kind);
        return;
    }
    LogError(QStringLiteral("No window to show the customer: ") + text);
}

} // namespace pelvaro
