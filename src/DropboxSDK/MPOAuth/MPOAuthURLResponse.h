#pragma once

#include "Platform/Core/HTTPURLResponse.h"
#include "Platform/Core/Value.h"

#include <optional>

// The answer to a signed request as the token flow reads it: the response
// head and the OAuth parameters of a body that carried some. A value its
// loader keeps.
class MPOAuthURLResponse {
public:
    const std::optional<core::HTTPURLResponse>& urlResponse() const { return m_urlResponse; }
    void setURLResponse(std::optional<core::HTTPURLResponse> response) { m_urlResponse = std::move(response); }
    // None until a body beginning "oauth" was parsed.
    const std::optional<core::Value::Dictionary>& oauthParameters() const { return m_oauthParameters; }
    void setOAuthParameters(std::optional<core::Value::Dictionary> parameters) { m_oauthParameters = std::move(parameters); }

private:
    std::optional<core::HTTPURLResponse> m_urlResponse;
    std::optional<core::Value::Dictionary> m_oauthParameters;
};
