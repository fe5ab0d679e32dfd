#pragma once

#include "DropboxSDK/DBQuota.h"
#include "Platform/Core/Value.h"

#include <optional>
#include <string>

// The linked account as the service describes it, with its quota. A value,
// copied where it goes.
class DBAccountInfo {
public:
    // Texts of the wrong kind read as none; "uid" may be a number ("12345")
    // or a text; the quota is read from "quota_info" (zeros without one).
    static DBAccountInfo initWithDictionary(const core::Value& dictionary);
    // The archive form: the fields under their own names, the quota as a
    // dictionary under "quota".
    static DBAccountInfo initWithCoder(const core::Value::Dictionary& coder);
    void encodeWithCoder(core::Value::Dictionary& coder) const;

    const std::optional<std::string>& country() const { return m_country; }
    const std::optional<std::string>& displayName() const { return m_displayName; }
    const DBQuota& quota() const { return m_quota; }
    const std::optional<std::string>& userId() const { return m_userId; }
    const std::optional<std::string>& referralLink() const { return m_referralLink; }

private:
    std::optional<std::string> m_country;
    std::optional<std::string> m_displayName;
    DBQuota m_quota;
    std::optional<std::string> m_userId;
    std::optional<std::string> m_referralLink;
};
