#include "Classes/sharing/renren/KxRenrenHelper.h"

#include "platform/foundation/Text.h"
#include "platform/security/Digest.h"

std::string KxRenrenHelper::prefixCharacters(const std::string& text, std::size_t count) {
    // A sequence cut short or with a bad continuation counts as one byte.
    return std::string(foundation::utf8Prefix(text, count));
}

std::string KxRenrenHelper::signatureBase(const std::map<std::string, std::string>& params, const std::string& secret) {
    std::string text;
    // std::map keeps its keys in plain byte order.
    for (const auto& [key, value] : params) {
        if (key == "sig") continue;
        text += key;
        text += '=';
        text += prefixCharacters(value, kSignedValueLength);
    }
    return text + secret;
}

void KxRenrenHelper::makeSigFromParams(std::map<std::string, std::string>& params, const std::string& secret) {
    params["sig"] = stringMD5(signatureBase(params, secret));
}

std::string KxRenrenHelper::stringMD5(const std::string& text) { return security::md5Hex(text); }
