#include "Downloads/VKDownloadManagerHooks.h"

#include "Downloads/VKDownloadFileResource.h"
#include "Downloads/VKDownloadManager.h"

void VKDownloadManagerHooks::install()
{
    VKDownloadHooks::setCurrent(std::make_shared<VKDownloadManagerHooks>());
}

std::vector<std::shared_ptr<VKFileResource>> VKDownloadManagerHooks::downloadsForTargetFolder(const std::string& folder)
{
    return VKDownloadManager::sharedManager()->downloadsForTargetFolder(folder);
}

void VKDownloadManagerHooks::deleteDownloadResource(VKFileResource& resource)
{
    // The manager names the item in its notice, so it takes a shared handle.
    if (auto* item = dynamic_cast<VKDownloadFileResource*>(&resource))
        VKDownloadManager::sharedManager()->deleteDownloadResource(item->sharedAs<VKDownloadFileResource>());
}

int VKDownloadManagerHooks::webDownloadCount()
{
    return static_cast<int>(VKDownloadManager::sharedManager()->webDownloads().size());
}

void VKDownloadManagerHooks::updateDownloadPath(VKFileResource& resource, const std::string& path)
{
    if (auto* item = dynamic_cast<VKDownloadFileResource*>(&resource))
        item->updatePath(path);
}
