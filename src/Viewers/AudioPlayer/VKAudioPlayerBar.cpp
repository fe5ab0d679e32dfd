#include "Viewers/AudioPlayer/VKAudioPlayerBar.h"

#include "Shell/Interface/BarButtonItemAdditions.h"
#include "App/Viewers/VKViewController.h"
#include "Platform/Core/OwnerBound.h"
#include "Platform/UI/BarButtonItem.h"
#include "Platform/UI/Images.h"
#include "Viewers/VKSharedMember.h"

std::shared_ptr<gfx::Image> VKAudioPlayerBar::playImage(bool playing)
{
    return ui::Images::imageNamed(playing ? "VKButtonBarPause.png" : "VKButtonBarPlay.png");
}

std::vector<std::shared_ptr<ui::BarButtonItem>> VKAudioPlayerBar::makeItems(core::Object& screen, bool playing,
    bool canPlay)
{
    auto target = screen.shared_from_this();
    std::weak_ptr<VKAudioPlayerBarHost> weak = VKSharedMember(screen, m_host);
    auto item = [&](ui::BarButtonItem::SystemItem kind, const char* action,
                    void (VKAudioPlayerBarHost::*run)(core::Object*)) {
        return barButtonSystemItem(kind, target, action,
            core::ownerBound(weak, [run](VKAudioPlayerBarHost& host, ui::BarButtonItem& sender) {
                (host.*run)(&sender);
            }));
    };
    m_playItem = barButtonItemWithImage(playImage(playing), ui::BarButtonItem::Style::Plain, target, TogglePlayAction,
        core::ownerBound(weak, [](VKAudioPlayerBarHost& host, ui::BarButtonItem& sender) {
            host.togglePlay(&sender);
        }));
    m_playItem->setEnabled(canPlay);
    return {
        barButtonSystemItem(ui::BarButtonItem::SystemItem::Action, target, VKViewController::ShowDocumentActionSheetAction,
            core::ownerBound(weak, [](VKAudioPlayerBarHost& host, ui::BarButtonItem& sender) {
                host.showDocumentActionSheet(&sender);
            })),
        flexibleSpaceBarButtonItem(),
        item(ui::BarButtonItem::SystemItem::Rewind, "handlePrevious", &VKAudioPlayerBarHost::handlePrevious),
        flexibleSpaceBarButtonItem(),
        m_playItem,
        flexibleSpaceBarButtonItem(),
        item(ui::BarButtonItem::SystemItem::FastForward, "handleNext", &VKAudioPlayerBarHost::handleNext),
        flexibleSpaceBarButtonItem(),
        fixedSpaceBarButtonItemWithWidth(32),
    };
}

void VKAudioPlayerBar::setCanPlay(bool canPlay)
{
    if (m_playItem)
        m_playItem->setEnabled(canPlay);
}
