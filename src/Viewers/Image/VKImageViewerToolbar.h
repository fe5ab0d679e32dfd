#pragma once

#include "Platform/UI/BarButtonItem.h"

#include <memory>
#include <vector>

class VKImageViewController;

// The picture viewer's toolbar: the document's actions, previous picture,
// slide show (its image says play or pause), next picture and the trash,
// spaced evenly. The viewer is the items' target; they hold it weakly.
class VKImageViewerToolbar {
public:
    ui::BarButtonItem* previousItem() const { return m_previousItem.get(); }
    ui::BarButtonItem* nextItem() const { return m_nextItem.get(); }
    ui::BarButtonItem* slideShowItem() const { return m_slideShowItem.get(); }
    // Whether items were made and the slide show's shows `active`'s image.
    bool showsSlideShowState(bool active) const;

    std::vector<std::shared_ptr<ui::BarButtonItem>> makeItems(VKImageViewController& viewer, bool slideShowActive);
    void setEnabled(bool hasPrevious, bool hasNext, bool canPlay);

private:
    std::shared_ptr<ui::BarButtonItem> m_previousItem;
    std::shared_ptr<ui::BarButtonItem> m_nextItem;
    std::shared_ptr<ui::BarButtonItem> m_slideShowItem;
    ui::BarButtonItem::SystemItem m_slideShowSystemItem = ui::BarButtonItem::SystemItem::Play;
};
