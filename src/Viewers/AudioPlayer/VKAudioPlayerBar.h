#pragma once

#include <memory>
#include <vector>

namespace core {
class Object;
}
namespace gfx {
class Image;
}
namespace ui {
class BarButtonItem;
}

// What the bar's buttons ask of the screen that owns them; a sender is
// the bar item used, borrowed for the call.
class VKAudioPlayerBarHost {
public:
    virtual ~VKAudioPlayerBarHost() = default;
    virtual void showDocumentActionSheet(core::Object* sender) = 0;
    virtual void handlePrevious(core::Object* sender) = 0;
    virtual void togglePlay(core::Object* sender) = 0;
    virtual void handleNext(core::Object* sender) = 0;
};

// The audio player's bottom bar: the document's actions, previous,
// play/pause (its image says which, and it is enabled only with a
// player), next, spaced evenly. The screen owns it as a member and is its
// host; the items may stay in a bar after the screen, so they hold it
// weakly.
class VKAudioPlayerBar {
public:
    static constexpr const char* TogglePlayAction = "togglePlay";

    explicit VKAudioPlayerBar(VKAudioPlayerBarHost& host) : m_host(host) { }
    VKAudioPlayerBar(const VKAudioPlayerBar&) = delete;
    VKAudioPlayerBar& operator=(const VKAudioPlayerBar&) = delete;
    static std::shared_ptr<gfx::Image> playImage(bool playing);

    // `screen` is the object the host is part of, the items' target.
    std::vector<std::shared_ptr<ui::BarButtonItem>> makeItems(core::Object& screen, bool playing, bool canPlay);
    // The play item of the last items made.
    void setCanPlay(bool canPlay);

private:
    VKAudioPlayerBarHost& m_host;
    std::shared_ptr<ui::BarButtonItem> m_playItem;
};
