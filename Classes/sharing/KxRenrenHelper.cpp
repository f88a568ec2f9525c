/*
 * Builds the signature of a request's parameters. The key=value pairs are joined in key order with
 * no separator, each value cut to its first kSignedValueLength characters, the secret is appended,
 * and the MD5 hex of that text goes back into the same map under "sig".
 */
#include "Classes/sharing/KxRenrenHelper.h"

#include "platform/security/Digest.h"

std::string KxRenrenHelper::prefixCharacters(const std::string& text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t n = 0; n < count && at < text.size(); ++n) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // The lead byte gives the sequence length: 0xE2 >> 4 is 0xE, so three bytes. A stray
        // continuation byte such as 0x80 matches no pattern and counts as one.
        std::size_t len = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
        // A sequence cut short or with a bad continuation counts as one byte.
        for (std::size_t k = 1; k < len; ++k)
            if (at + k >= text.size() || (static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) {
                len = 1;
                break;
            }
        at += len;
    }
    return text.substr(0, at);
}

std::string KxRenrenHelper::signatureBase(const std::map<std::string, std::string>& params, const std::string& secret) {
    std::string text;
    // std::map keeps its keys in plain byte order.
    for (const auto& [key, value] : params) {
        // A signature already in the map is left out, so signing the same map again gives the same
        // result.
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
