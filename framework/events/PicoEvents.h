#pragma once
// Typed multicast events with scoped subscriptions. Used on the UI thread; a
// callback may remove itself or any other callback while the event fires.

#include <atomic>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace picoevents {

class ScopedCallbackID;

namespace detail {

struct NodeBase {
    virtual ~NodeBase() = default;
    NodeBase* prev = nullptr;
    NodeBase* next = nullptr;
    ScopedCallbackID* handle = nullptr;
    int activeCalls = 0;  // dispatches currently inside this node's callback
    bool removed = false; // unlinked while called: the last dispatch deletes it
};

// One per dispatch in progress; dispatches nest on the stack.
struct DispatchCursor {
    NodeBase* next = nullptr;
    DispatchCursor* outer = nullptr;
    bool eventGone = false;
};

class EventBase {
public:
    EventBase() = default;
    EventBase(const EventBase&) = delete;
    EventBase& operator=(const EventBase&) = delete;

    bool isEnabled() const { return enabled.load(std::memory_order_relaxed); }
    void setEnabled(bool on) { enabled.store(on, std::memory_order_relaxed); }
    std::size_t getCallbackCount() const { return callbackCount; }

    // Drops every subscriber without calling it; their IDs become inert.
    void clear();

protected:
    ~EventBase()
    {
        for (auto* cursor = cursors; cursor != nullptr; cursor = cursor->outer)
            cursor->eventGone = true;
        clear();
    }

    void link(NodeBase* node, bool atFront);
    void remove(NodeBase* node);
    static void releaseNode(NodeBase* node);

    NodeBase* head = nullptr;
    NodeBase* tail = nullptr;
    std::size_t callbackCount = 0;
    DispatchCursor* cursors = nullptr;

private:
    std::atomic<bool> enabled { true };

    friend class picoevents::ScopedCallbackID;
};

} // namespace detail

// Owns one subscription: destroying it removes the callback. Outliving the
// event is harmless: the event's destruction leaves the ID inert.
class ScopedCallbackID {
public:
    ScopedCallbackID() = default;
    ScopedCallbackID(ScopedCallbackID&& other) noexcept { takeFrom(other); }
    ScopedCallbackID& operator=(ScopedCallbackID&& other) noexcept
    {
        if (this != &other) {
            reset();
            takeFrom(other);
        }
        return *this;
    }
    ScopedCallbackID(const ScopedCallbackID&) = delete;
    ScopedCallbackID& operator=(const ScopedCallbackID&) = delete;
    ~ScopedCallbackID() { reset(); }

    // Removes the callback now (nothing when already inert).
    void reset()
    {
        if (event != nullptr) {
            auto* owner = event;
            auto* doomed = node;
            event = nullptr;
            node = nullptr;
            doomed->handle = nullptr;
            owner->remove(doomed);
        }
    }

    bool isActive() const { return event != nullptr; }

private:
    void takeFrom(ScopedCallbackID& other)
    {
        event = other.event;
        node = other.node;
        other.event = nullptr;
        other.node = nullptr;
        if (node != nullptr)
            node->handle = this;
    }

    detail::EventBase* event = nullptr;
    detail::NodeBase* node = nullptr;

    friend class detail::EventBase;
    template <typename... Args>
    friend class Event;
};

template <typename... Args>
class Event : public detail::EventBase {
public:
    using Callback = std::function<void(Args...)>;
    using ScopedCallbackID = picoevents::ScopedCallbackID;

    Event() = default;
    ~Event() = default;

    // Subscribes `callback` at the back (or the front); the ID keeps it alive.
    [[nodiscard]] ScopedCallbackID addCallback(Callback callback, bool atFront = false)
    {
        auto* node = new Node(std::move(callback));
        link(node, atFront);
        ScopedCallbackID id;
        id.event = this;
        id.node = node;
        node->handle = &id;
        return id; // the move repoints node->handle
    }

    // Calls every callback in list order; nothing while disabled. An empty
    // callback raises std::bad_function_call; callback exceptions propagate.
    void fire(Args... args)
    {
        if (!isEnabled())
            return;
        detail::DispatchCursor cursor;
        cursor.next = head;
        cursor.outer = cursors;
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
        cursors = &cursor; // unlinked by the guard below on every exit
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
        CursorGuard cursorGuard { this, &cursor };
        while (cursor.next != nullptr) {
            detail::NodeBase* node = cursor.next;
            cursor.next = node->next;
            ++node->activeCalls;
            CallGuard callGuard { node };
            static_cast<Node*>(node)->callback(args...);
        }
    }

    void operator()(Args... args) { fire(args...); }

private:
    struct Node : detail::NodeBase {
        explicit Node(Callback c) : callback(std::move(c)) {}
        Callback callback;
    };

    struct CursorGuard {
        Event* event;
        detail::DispatchCursor* cursor;
        ~CursorGuard()
        {
            if (!cursor->eventGone)
                event->cursors = cursor->outer;
        }
    };

    struct CallGuard {
        detail::NodeBase* node;
        ~CallGuard()
        {
            if (--node->activeCalls == 0 && node->removed)
                delete node;
        }
    };
};

// Keeps the subscriptions of one object; releases them last to first.
class ScopedCallbacksHolder {
public:
    ScopedCallbacksHolder() = default;
    ScopedCallbacksHolder(const ScopedCallbacksHolder&) = delete;
    ScopedCallbacksHolder& operator=(const ScopedCallbacksHolder&) = delete;
    virtual ~ScopedCallbacksHolder() { releaseCallbacks(); }

    template <typename... Args, typename Function>
    void subscribe(Event<Args...>& event, Function&& callback, bool atFront = false)
    {
        callbackIds.push_back(event.addCallback(std::forward<Function>(callback), atFront));
    }

    void addCallbackId(ScopedCallbackID&& id) { callbackIds.push_back(std::move(id)); }

    void releaseCallbacks()
    {
        while (!callbackIds.empty())
            callbackIds.pop_back();
    }

    std::size_t getNumCallbackIds() const { return callbackIds.size(); }

private:
    std::vector<ScopedCallbackID> callbackIds;
};

namespace detail {

inline void EventBase::link(NodeBase* node, bool atFront)
{
    if (atFront) {
        node->next = head;
        if (head != nullptr)
            head->prev = node;
        else
            tail = node;
        head = node;
    } else {
        node->prev = tail;
        if (tail != nullptr)
            tail->next = node;
        else
            head = node;
        tail = node;
    }
    ++callbackCount;
}

inline void EventBase::remove(NodeBase* node)
{
    for (auto* cursor = cursors; cursor != nullptr; cursor = cursor->outer)
        if (cursor->next == node)
            cursor->next = node->next;
    if (node->prev != nullptr)
        node->prev->next = node->next;
    else
        head = node->next;
    if (node->next != nullptr)
        node->next->prev = node->prev;
    else
        tail = node->prev;
    --callbackCount;
    releaseNode(node);
}

inline void EventBase::releaseNode(NodeBase* node)
{
    node->prev = nullptr;
    node->next = nullptr;
    if (node->activeCalls > 0)
        node->removed = true;
    else
        delete node;
}

inline void EventBase::clear()
{
    for (auto* cursor = cursors; cursor != nullptr; cursor = cursor->outer)
        cursor->next = nullptr;
    NodeBase* node = head;
    head = nullptr;
    tail = nullptr;
    callbackCount = 0;
    while (node != nullptr) {
        NodeBase* following = node->next;
        if (node->handle != nullptr) {
            node->handle->event = nullptr;
            node->handle->node = nullptr;
            node->handle = nullptr;
        }
        releaseNode(node);
        node = following;
    }
}

} // namespace detail

} // namespace picoevents
