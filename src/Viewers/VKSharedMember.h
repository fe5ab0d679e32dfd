#pragma once

#include "Platform/Core/Object.h"

#include <memory>

// A pointer to an object that `owner` holds as a member: it keeps the owner,
// and so the member, alive, and a weak one made of it ends with the owner.
// What such a member hands out as a delegate or to a deferred call.
template<typename Member> std::shared_ptr<Member> VKSharedMember(core::Object& owner, Member& member)
{
    return { owner.shared_from_this(), &member };
}
