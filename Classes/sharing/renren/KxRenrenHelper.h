#pragma once

// Signing of Renren's API requests: the sorted fields, each as key=value
// with the value cut to its first 50 characters (never inside a UTF-8
// sequence), then the application secret, MD5 in lower-case hex. Any thread.

#include <map>
#include <string>

class KxRenrenHelper {
public:
    static constexpr std::size_t kSignedValueLength = 50;

    // Adds "sig" to `params`, signed with `secret`.
    static void makeSigFromParams(std::map<std::string, std::string>& params, const std::string& secret);
    // The text that is hashed (for tests and makeSigFromParams).
    static std::string signatureBase(const std::map<std::string, std::string>& params, const std::string& secret);
    static std::string stringMD5(const std::string& text);
    // The first `count` characters of UTF-8 `text` (a bad byte counts as one).
    static std::string prefixCharacters(const std::string& text, std::size_t count);
};
