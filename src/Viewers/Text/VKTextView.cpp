#include "Viewers/Text/VKTextView.h"

#include "Platform/UI/LayerInPlaceDrawing.h"

VKTextView::VKTextView()
{
    setScrollsSelectionToVisible(false);
    ui::LayerInPlaceDrawing::mark(&layer());
}

std::shared_ptr<VKTextView> VKTextView::create(const gfx::Rect& frame)
{
    return make<VKTextView>(frame);
}
