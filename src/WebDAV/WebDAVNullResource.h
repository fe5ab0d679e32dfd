#pragma once

#include "WebDAV/WebDAVResource.h"

// A URI locked before anything existed behind it (a lock-null resource):
// empty live properties but its locks, no dead properties, nothing to change.
class WebDAVNullResource : public WebDAVResource {
public:
    // The URI standardised; nothing on disk is looked at.
    static std::shared_ptr<WebDAVNullResource> create(const core::URL& uri, const std::string& localPath);

    bool isCollection() const override { return false; }
    std::optional<WebDAVResourceList> subresourcesToDepth(std::string_view) const override { return std::nullopt; }
    WebDAVPropertyNameList propertyNames() const override;
    WebDAVPropertyTable propertiesForNames(const WebDAVPropertyNameList* names) const override;
    core::Value propertyForName(const WebDAVPropertyName& name) const override;
    std::optional<WebDAVPropertyNameList> deadPropertyNames() const override { return std::nullopt; }
    std::optional<WebDAVPropertyTable> deadProperties() const override { return std::nullopt; }
    core::Result<void> canSetProperty(const core::Value& value, const WebDAVPropertyName& name) const override;
    core::Result<void> canRemovePropertyWithName(const WebDAVPropertyName& name) const override;
    core::Result<void> setProperty(const core::Value& value, const WebDAVPropertyName& name) override;
    core::Result<void> removePropertyWithName(const WebDAVPropertyName& name) override;

private:
    using WebDAVResource::WebDAVResource;
    core::Value lockDiscovery() const;
};
