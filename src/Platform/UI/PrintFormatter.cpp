#include "Platform/UI/PrintFormatter.h"

#include "Platform/UI/View.h"

namespace ui {

std::shared_ptr<PrintFormatter> PrintFormatter::create(View& view)
{
    auto formatter = std::make_shared<PrintFormatter>();
    formatter->setView(&view);
    return formatter;
}

void PrintFormatter::setView(View* view)
{
    m_view = view ? view->sharedAs<View>() : nullptr;
}

} // namespace ui
