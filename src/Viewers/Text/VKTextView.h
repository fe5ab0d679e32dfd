#pragma once

// The text viewer's text view: a toolkit text view that never scrolls its
// selection into view, so the reader's place stays where the viewer puts it.
// Its own layer has nothing to draw but its background (the lines are its
// document view's), so it is drawn in place: a picture of the screen's size
// made and thrown away would only delay the first screen.

#include "Platform/UI/TextView.h"

class VKTextView : public ui::TextView {
public:
    static std::shared_ptr<VKTextView> create(const gfx::Rect& frame);
    VKTextView();
};
