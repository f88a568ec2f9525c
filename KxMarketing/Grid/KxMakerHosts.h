#pragma once

#include <optional>
#include <string>

// The hosts that may receive the user's id and push token: the maker's REST
// hosts (primary, fallback, development) and the further maker hosts the
// deployment configuration lists under "/makerHosts" (an array of
// "host" or "host:port" texts). A URL that a grid document supplies is used
// for such data only when it names one of them.
class KxMakerHosts {
public:
    static constexpr const char* kConfigPointer = "/makerHosts";

    // An "http" or "https" URL whose host (with its port, as written; case
    // ignored) is one of the maker's hosts. False for anything else.
    static bool isMakerUrl(const std::optional<std::string>& url);
};
