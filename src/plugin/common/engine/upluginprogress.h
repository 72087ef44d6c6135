#pragma once

// How a controller below the windows shows a long operation's progress: through
// a display its owner makes for it (the wizard's is the status window,
// gui/ufrmpluginstatus.h). A controller without a factory shows nothing.

#include <QString>
#include <functional>
#include <memory>

namespace pelvaro {

class IPluginProgress
{
public:
    virtual ~IPluginProgress() = default;
    // Shows the display with a title and a status line.
    virtual void ShowStatus(const QString &title, const QString &status) = 0;
    // The progress in percent, shown from the first value on.
    virtual void SetProgress(int percent) = 0;
};

// Makes the display of one operation; it goes when the operation ends.
using TPluginProgressFactory = std::function<std::unique_ptr<IPluginProgress>()>;

} // namespace pelvaro
