#include "Viewers/PDF/VKPDFPageThumbnailManager.h"

#include "Shell/VKApplication.h"
#include "Kit/FileManagerAdditions.h"
#include "Kit/VKImageOperationQueue.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/Log.h"
#include "Platform/Core/Path.h"
#include "Viewers/PDF/VKPDFPageThumbnailRenderOperation.h"

#include <algorithm>
#include <chrono>
#include <vector>
#include <fmt/format.h>

VKPDFPageThumbnailManager& VKPDFPageThumbnailManager::sharedManager()
{
    static VKPDFPageThumbnailManager* manager = new VKPDFPageThumbnailManager();
    return *manager;
}

bool VKPDFPageThumbnailManager::isSafeIdentifier(const std::string& identifier)
{
    return !identifier.empty() && identifier != "." && identifier.find('/') == std::string::npos
        && identifier.find("..") == std::string::npos && identifier.find('\0') == std::string::npos;
}

std::string VKPDFPageThumbnailManager::thumbnailsPath() const
{
    auto application = VKApplication::sharedApplication();
    if (!application || application->metadataDirectory().empty())
        return {};
    return core::path::appendingPathComponent(application->metadataDirectory(), DirectoryName);
}

std::string VKPDFPageThumbnailManager::thumbnailPathForDocument(uint32_t pageNumber, const std::string& identifier)
{
    std::string root = thumbnailsPath();
    if (root.empty() || !isSafeIdentifier(identifier))
        return {};
    std::string folder = core::path::appendingPathComponent(root, identifier);
    core::fs::createDirectory(folder, true);
    return core::path::appendingPathComponent(folder, fmt::format("{}.png", pageNumber));
}

std::shared_ptr<gfx::Image> VKPDFPageThumbnailManager::thumbnailForDocument(const std::shared_ptr<VKPDFDocument>& document,
    uint32_t pageNumber, const std::string& identifier, float length, int64_t documentModificationTime)
{
    if (!isSafeIdentifier(identifier)) {
        core::log("Warning, no thumbnails for the document identifier \"{}\"", identifier);
        return nullptr;
    }
    std::string path = thumbnailPathForDocument(pageNumber, identifier);
    if (path.empty() || !document)
        return nullptr;
    auto attributes = core::fs::attributes(path);
    if (attributes && attributes->modificationTime >= documentModificationTime) {
        auto image = gfx::Image::imageWithContentsOfFile(path);
        if (image && float(std::max(image->pixelWidth(), image->pixelHeight())) >= length) {
            noteUse(identifier, core::path::deletingLastPathComponent(path));
            return image;
        }
    }
    if (hasFailed(identifier, pageNumber, length))
        return nullptr;
    if (auto queue = VKImageOperationQueue::sharedQueue())
        queue->addOperation(VKPDFPageThumbnailRenderOperation::initWithDocument(document, pageNumber, identifier, length));
    return nullptr;
}

void VKPDFPageThumbnailManager::noteFailure(const std::string& identifier, uint32_t pageNumber, float length)
{
    std::lock_guard lock(m_mutex);
    m_failures.emplace(identifier, pageNumber, length);
}

bool VKPDFPageThumbnailManager::hasFailed(const std::string& identifier, uint32_t pageNumber, float length) const
{
    std::lock_guard lock(m_mutex);
    return m_failures.count({ identifier, pageNumber, length }) > 0;
}

void VKPDFPageThumbnailManager::resetForTesting()
{
    std::lock_guard lock(m_mutex);
    m_failures.clear();
    m_written.clear();
    m_used.clear();
    m_bytesSinceTrim = 0;
}

void VKPDFPageThumbnailManager::noteUse(const std::string& identifier, const std::string& folder)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_used.insert(identifier).second)
            return;
    }
    // The file system's clock, which also stamps the folders being written.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    core::fs::setModificationTime(folder, std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

void VKPDFPageThumbnailManager::removeThumbnailsForIdentifier(const std::string& identifier)
{
    const std::string root = thumbnailsPath();
    if (root.empty() || !isSafeIdentifier(identifier))
        return;
    const std::string folder = core::path::appendingPathComponent(root, identifier);
    if (core::fs::exists(folder))
        core::fs::removeItem(folder);
    std::lock_guard lock(m_mutex);
    m_written.erase(identifier);
    m_used.erase(identifier);
}

void VKPDFPageThumbnailManager::thumbnailWritten(const std::string& identifier, uint64_t bytes)
{
    {
        std::lock_guard lock(m_mutex);
        m_bytesSinceTrim += bytes;
        const bool newSet = m_written.insert(identifier).second;
        if (!newSet && m_bytesSinceTrim < MaximumCacheSize / 8)
            return;
        m_bytesSinceTrim = 0;
    }
    trimCache(identifier);
}

void VKPDFPageThumbnailManager::trimCache(const std::string& keep)
{
    const std::string root = thumbnailsPath();
    if (root.empty())
        return;
    struct Set {
        std::string folder;
        int64_t usedAt;
        uint64_t size;
    };
    std::vector<Set> sets;
    uint64_t total = 0;
    for (const auto& entry : core::fs::contentsOfDirectoryWithTypes(root).value_or(std::vector<core::fs::DirectoryEntry> {})) {
        if (!entry.isDirectory)
            continue;
        const std::string folder = core::path::appendingPathComponent(root, entry.name);
        auto attributes = core::fs::attributes(folder);
        const uint64_t size = sizeOfDirectoryContentsAtPath(folder);
        total += size;
        if (entry.name != keep)
            sets.push_back({ folder, attributes ? attributes->modificationTime : 0, size });
    }
    if (total <= MaximumCacheSize)
        return;
    std::sort(sets.begin(), sets.end(), [](const Set& a, const Set& b) { return a.usedAt < b.usedAt; });
    for (const auto& set : sets) {
        if (total <= MaximumCacheSize)
            break;
        if (core::fs::removeItem(set.folder)) {
            total -= set.size;
            std::lock_guard lock(m_mutex);
            m_written.erase(core::path::lastPathComponent(set.folder));
            m_used.erase(core::path::lastPathComponent(set.folder));
        }
    }
}
