#include "HTTP/HTTPRequestPool.h"

#include "HTTP/HTTPMessageRequest.h"
#include "Platform/Core/RunLoop.h"

#include <utility>

namespace {

struct Requests {
    // Answered in the pass `answeredPass`; spare since an earlier one.
    std::vector<std::unique_ptr<HTTPMessageRequest>> answered;
    uint64_t answeredPass = 0;
    std::vector<std::unique_ptr<HTTPMessageRequest>> spare;
};

Requests& requests()
{
    static Requests shared;
    return shared;
}

} // namespace

void HTTPRequestPool::notePass(uint64_t pass)
{
    auto& held = requests();
    if (pass == held.answeredPass)
        return;
    held.answeredPass = pass;
    for (auto& request : held.answered) {
        if (held.spare.size() < MostSpare)
            held.spare.push_back(std::move(request));
    }
    held.answered.clear();
}

std::unique_ptr<HTTPMessageRequest> HTTPRequestPool::take()
{
    notePass(core::RunLoop::main().passCount());
    auto& spare = requests().spare;
    if (spare.empty())
        return HTTPMessageRequest::create();
    auto request = std::move(spare.back());
    spare.pop_back();
    request->clear();
    return request;
}

void HTTPRequestPool::giveBack(std::unique_ptr<HTTPMessageRequest> request)
{
    if (!request)
        return;
    notePass(core::RunLoop::main().passCount());
    requests().answered.push_back(std::move(request));
}

void HTTPRequestPool::clear()
{
    requests().answered.clear();
    requests().spare.clear();
}
