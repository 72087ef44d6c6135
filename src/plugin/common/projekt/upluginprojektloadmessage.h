#pragma once

// One repair a project load had to make (a missing or unreadable image, an
// area of invalid size, a template layout, background or border that is gone,
// a page file that was never filled), and the line the wizard shows for it.

#include <QString>
#include <cstdint>

namespace pelvaro {

class TPluginProjektLoadMessage
{
public:
    enum : std::uint8_t {
        mtImageMissing = 0,
        mtImageCorrupt = 1,
        mtTextAreaInvalid = 2,
        mtImageAreaInvalid = 3,
        mtLayoutMissing = 4,
        mtBackgroundMissing = 5,
        mtBorderMissing = 6,
        mtPageDropped = 7,
    };

    // The German line for the customer (file names without their folder).
    QString GetMessageText() const;

    QString Text;
    QString FileName;
    std::uint8_t MessageType = 0;
    int Page = 0;
};

} // namespace pelvaro
