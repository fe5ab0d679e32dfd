#pragma once

// Target/action pairs of controls and gesture recognizers. The target is
// held weakly (it must be owned by a shared_ptr): a dead target's action is
// skipped, a pair made without a target always runs. The action's name serves introspection and the test
// driver ("tap the item whose action is …").

#include "Platform/Core/Exception.h"
#include "Platform/Core/Object.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// A borrowed target as it is kept: weakly, empty for none. A target no
// shared_ptr owns throws NSInvalidArgumentException, naming `who`.
inline std::weak_ptr<core::Object> weakTarget(core::Object* target, std::string_view who)
{
    std::weak_ptr<core::Object> weak = target ? target->weak_from_this() : std::weak_ptr<core::Object>();
    if (target && weak.expired())
        throw core::Exception(core::Exception::InvalidArgument, std::string(who) + ": a target must be owned by a shared_ptr");
    return weak;
}

template<typename... Args> class TargetActionList {
public:
    using Action = std::function<void(Args...)>;

    struct Entry {
        std::weak_ptr<core::Object> target;
        bool hasTarget = false;
        std::string action;
        Action function;
        unsigned events = 0;
    };

    // An empty action name, or a target no shared_ptr owns, throws
    // NSInvalidArgumentException.
    void add(core::Object* target, std::string action, Action function, unsigned events)
    {
        if (action.empty() || !function)
            throw core::Exception(core::Exception::InvalidArgument, "addTarget: an action needs a name and a function");
        std::weak_ptr<core::Object> weak = weakTarget(target, "addTarget");
        for (auto& entry : m_entries) {
            if (entry.action == action && sameTarget(entry, target)) {
                entry.events |= events;
                entry.function = std::move(function);
                return;
            }
        }
        m_entries.push_back({ std::move(weak), target != nullptr, std::move(action), std::move(function), events });
    }

    // Removes the events from the pairs of `target` (null: every target)
    // named `action` (empty: every action).
    void remove(const core::Object* target, std::string_view action, unsigned events)
    {
        for (auto& entry : m_entries)
            if ((!target || sameTarget(entry, target)) && (action.empty() || entry.action == action))
                entry.events &= ~events;
        std::erase_if(m_entries, [](const Entry& entry) { return entry.events == 0; });
    }

    // Calls the live pairs registered for any of `events`, in the order added.
    void send(unsigned events, Args... args) const
    {
        auto entries = m_entries;
        for (auto& entry : entries) {
            if (!(entry.events & events))
                continue;
            std::shared_ptr<core::Object> alive = entry.target.lock();
            if (entry.hasTarget && !alive)
                continue;
            entry.function(args...);
        }
    }

    std::vector<std::shared_ptr<core::Object>> allTargets() const
    {
        std::vector<std::shared_ptr<core::Object>> targets;
        for (auto& entry : m_entries) {
            auto target = entry.target.lock();
            if (!target)
                continue;
            if (std::find(targets.begin(), targets.end(), target) == targets.end())
                targets.push_back(std::move(target));
        }
        return targets;
    }

    std::vector<std::string> actions(const core::Object* target, unsigned events) const
    {
        std::vector<std::string> names;
        for (auto& entry : m_entries)
            if ((entry.events & events) && sameTarget(entry, target))
                names.push_back(entry.action);
        return names;
    }

    unsigned allEvents() const
    {
        unsigned events = 0;
        for (auto& entry : m_entries)
            events |= entry.events;
        return events;
    }

    const std::vector<Entry>& entries() const { return m_entries; }

private:
    static bool sameTarget(const Entry& entry, const core::Object* target)
    {
        if (!target)
            return !entry.hasTarget;
        return entry.hasTarget && entry.target.lock().get() == target;
    }

    std::vector<Entry> m_entries;
};

} // namespace ui
