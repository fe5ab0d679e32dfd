#pragma once

// One row of a help table: its title and what it opens, a page (the page's
// file) or a further table (its content type). A row with neither opens an
// empty table.

#include <memory>
#include <optional>
#include <string>

class VKFileResource;

struct VKHelpGroupItem {
    std::string title;
    std::shared_ptr<VKFileResource> resource;
    std::optional<std::string> contentType;
};
