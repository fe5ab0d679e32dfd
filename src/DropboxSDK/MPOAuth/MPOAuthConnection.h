#pragma once

#include "Platform/Core/Error.h"
#include "Platform/Core/HTTPURLResponse.h"
#include "Platform/Core/URLRequest.h"

#include <memory>
#include <optional>
#include <string>

namespace net {
class URLConnection;
class URLConnectionDelegate;
}
class MPOAuthCredentialConcreteStore;
class MPOAuthURLRequest;

// A URL load of a request signed with a credential store: the store's
// protocol parameters are added to the request, which is signed with the
// store's key and method and sent. The store is only read while signing.
class MPOAuthConnection {
public:
    // Bodies of synchronous loads stop here (NSURLErrorDomain -1103).
    static constexpr size_t MaximumBodyLength = size_t(64) << 20;

    // Starts the load on the calling thread's run loop.
    static std::unique_ptr<MPOAuthConnection> connectionWithRequest(MPOAuthURLRequest& request,
        std::weak_ptr<net::URLConnectionDelegate> delegate, const MPOAuthCredentialConcreteStore& credentials);
    // Loads on a worker thread's run loop while the caller waits, at most
    // the request's time-out (then NSURLErrorDomain -1001). The body, or
    // none with the error; the response head when one came.
    static std::optional<std::string> sendSynchronousRequest(MPOAuthURLRequest& request,
        const MPOAuthCredentialConcreteStore& credentials, std::optional<core::HTTPURLResponse>* response, core::Error* error);

    // The request as sent, with the protocol parameters and the signature.
    static core::URLRequest signedRequest(MPOAuthURLRequest& request, const MPOAuthCredentialConcreteStore& credentials);

    const std::shared_ptr<net::URLConnection>& connection() const { return m_connection; }
    void cancel();

private:
    MPOAuthConnection() = default;

    std::shared_ptr<net::URLConnection> m_connection;
};
