#include "Kit/VKDirectoryWatcher.h"

#include "Platform/Core/DirectoryWatch.h"
#include "Platform/Core/Log.h"
#include "Platform/Core/NotificationCenter.h"

#include <cstring>

std::shared_ptr<VKDirectoryWatcher> VKDirectoryWatcher::initWithPath(std::string_view path)
{
    std::shared_ptr<VKDirectoryWatcher> watcher(new VKDirectoryWatcher(std::string(path)));
    // The watch is this watcher's own and calls on its thread: it calls the
    // watcher directly, and goes with it.
    VKDirectoryWatcher* owner = watcher.get();
    core::Error error;
    watcher->m_watch = core::DirectoryWatch::create(watcher->m_path, [owner] { owner->directoryChanged(); }, &error);
    if (!watcher->m_watch) {
        int code = int(error.code());
        const char* name = strerrorname_np(code);
        core::log("VKDirectoryWatcher: cannot watch '{}': {} ({})", watcher->m_path, std::strerror(code),
            name ? name : "unknown error");
        return nullptr;
    }
    watcher->m_watch->onEnd([owner] {
        core::NotificationCenter::defaultCenter().post(DirectoryDidEndNotification, owner->shared_from_this());
    });
    return watcher;
}

VKDirectoryWatcher::VKDirectoryWatcher(std::string path)
    : m_path(std::move(path))
{
}

VKDirectoryWatcher::~VKDirectoryWatcher() = default;

void VKDirectoryWatcher::directoryChanged()
{
    core::NotificationCenter::defaultCenter().post(DirectoryDidChangeNotification, shared_from_this());
}

void VKDirectoryWatcher::processPendingChanges()
{
    if (m_watch)
        m_watch->processPendingEvents();
}
