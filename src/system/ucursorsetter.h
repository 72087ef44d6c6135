#pragma once

// A cursor guard: shows a cursor (as a rule the hourglass) for as long as a
// reference to it is held, then shows the cursor that was there before.
//
//   auto busy = TCursorSetter::Create(Qt::WaitCursor);   // until the scope ends
//
// Guards are released in the reverse order of their creation (scopes), which
// restores each cursor in turn. User-interface thread only.

#include <Qt>
#include <memory>

namespace pelvaro {

class ICursorSetter
{
public:
    virtual ~ICursorSetter() = default;
    virtual void SetCursor(Qt::CursorShape cursor) = 0;
};

using ICursorSetterPtr = std::shared_ptr<ICursorSetter>;

class TCursorSetter final : public ICursorSetter
{
public:
    static ICursorSetterPtr Create(Qt::CursorShape cursor = Qt::WaitCursor);
    ~TCursorSetter() override;

    // Remembers the cursor shown now and shows the given one.
    void SetCursor(Qt::CursorShape cursor) override;

private:
    TCursorSetter() = default;
    bool m_pushed = false;
    bool m_hadPrevious = false;
    Qt::CursorShape m_previous = Qt::ArrowCursor;
};

} // namespace pelvaro
