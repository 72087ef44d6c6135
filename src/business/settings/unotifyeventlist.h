#pragma once

// A list of change handlers, notified in the order in which they attached.
// A handler is a method of an object; the pair (object, method) identifies it,
// so the same method of two objects may be attached both.

#include <QString>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace pelvaro {

class TNotifyEvent
{
public:
    TNotifyEvent() = default;

    // A method void C::method(void *sender) of obj.
    template <class C>
    TNotifyEvent(C *obj, void (C::*method)(void *sender))
        : m_object(obj), m_call([obj, method](void *sender) { (obj->*method)(sender); })
    {
        m_key.assign(reinterpret_cast<const char *>(&method), sizeof method);
    }

    // A free handler; key and object together identify it.
    TNotifyEvent(const void *object, std::string key, std::function<void(void *sender)> call)
        : m_object(object), m_key(std::move(key)), m_call(std::move(call))
    {
    }

    bool operator==(const TNotifyEvent &other) const { return m_object == other.m_object && m_key == other.m_key; }
    void operator()(void *sender) const
    {
        if (m_call)
            m_call(sender);
    }
    const void *Object() const { return m_object; }

private:
    const void *m_object = nullptr;
    std::string m_key;
    std::function<void(void *)> m_call;
};

class TNotifyEventList
{
public:
    TNotifyEventList();
    // Every handler must be detached first; leftovers are a programming error
    // ("<n> NotifyEvents are connected. Object cannot be destroyed ").
    ~TNotifyEventList();
    TNotifyEventList(const TNotifyEventList &) = delete;
    TNotifyEventList &operator=(const TNotifyEventList &) = delete;

    // Raises "NotifyEvent already attached".
    int Attach(const TNotifyEvent &handler);
    // Raises "NotifyEvent not attached".
    void Detach(const TNotifyEvent &handler);
    int IndexOf(const TNotifyEvent &handler) const;
    int Count() const { return static_cast<int>(m_entries.size()); }

    // Calls every handler with the list itself as sender.
    void Notify();
    // Calls the handlers present when it starts, in attach order. Handlers must
    // not attach or detach handlers of this list meanwhile.
    void NotifySender(void *sender);

private:
    std::vector<TNotifyEvent> m_entries;
};

} // namespace pelvaro
