/*
 * Computes digests, keyed digests and random bytes with OpenSSL. The in-memory functions go
 * through two templates that fix the result's length at compile time and throw when OpenSSL fails;
 * the hex forms encode what those return. Hashing a file reports failure as none instead, and
 * feeds the digest piece by piece so that memory use does not grow with the file.
 */
#include "platform/security/Digest.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>

#include "platform/foundation/Hex.h"

namespace security {
namespace {

// N must be the digest length of md: OpenSSL writes straight into the array, and the length is
// compared only afterwards.
template <size_t N>
std::array<std::uint8_t, N> evpDigest(const EVP_MD* md, std::string_view bytes) {
    std::array<std::uint8_t, N> out{};
    unsigned int len = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), out.data(), &len, md, nullptr) != 1 || len != N)
        throw std::runtime_error("digest failed");
    return out;
}

template <size_t N>
std::array<std::uint8_t, N> hmac(const EVP_MD* md, std::string_view key, std::string_view bytes) {
    std::array<std::uint8_t, N> out{};
    unsigned int len = 0;
    // HMAC() takes a null data pointer badly for empty input; give it a valid one.
    static const unsigned char empty = 0;
    const auto* data = bytes.empty() ? &empty : reinterpret_cast<const unsigned char*>(bytes.data());
    const void* k = key.empty() ? static_cast<const void*>(&empty) : key.data();
    // The lengths still come from key and bytes, so the placeholder byte is never hashed.
    if (!HMAC(md, k, static_cast<int>(key.size()), data, bytes.size(), out.data(), &len) || len != N)
        throw std::runtime_error("hmac failed");
    return out;
}

}  // namespace

Sha1Digest sha1(std::string_view bytes) { return evpDigest<20>(EVP_sha1(), bytes); }
Md5Digest md5(std::string_view bytes) { return evpDigest<16>(EVP_md5(), bytes); }
Sha256Digest sha256(std::string_view bytes) { return evpDigest<32>(EVP_sha256(), bytes); }

Sha1Digest hmacSha1(std::string_view key, std::string_view bytes) {
    return hmac<20>(EVP_sha1(), key, bytes);
}

Sha256Digest hmacSha256(std::string_view key, std::string_view bytes) {
    return hmac<32>(EVP_sha256(), key, bytes);
}

std::optional<Sha1Digest> sha1OfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // The deleter frees the context on every early return below.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr) != 1) return std::nullopt;
    char buf[64 * 1024];
    while (in) {
        in.read(buf, sizeof buf);
        // The last read usually comes up short and ends the loop, but its bytes still count:
        // 100000 bytes arrive as 65536 and then 34464. An empty file adds nothing and yields the
        // digest of no bytes.
        std::streamsize n = in.gcount();
        if (n > 0 && EVP_DigestUpdate(ctx.get(), buf, static_cast<size_t>(n)) != 1) return std::nullopt;
    }
    // Reaching the end sets the eof and fail bits, not the bad bit; a real read error must not
    // pass off the digest of a partial file as the whole.
    if (in.bad()) return std::nullopt;
    Sha1Digest out{};
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx.get(), out.data(), &len) != 1 || len != out.size()) return std::nullopt;
    return out;
}

std::string sha1Hex(std::string_view bytes) { return foundation::hexEncode(sha1(bytes)); }
std::string md5Hex(std::string_view bytes) { return foundation::hexEncode(md5(bytes)); }
std::string hmacSha1Hex(std::string_view key, std::string_view bytes) {
    return foundation::hexEncode(hmacSha1(key, bytes));
}
std::string hmacSha256Hex(std::string_view key, std::string_view bytes) {
    return foundation::hexEncode(hmacSha256(key, bytes));
}

std::vector<std::uint8_t> randomBytes(size_t count) {
    std::vector<std::uint8_t> out(count);
    // A count of zero returns an empty vector without asking the generator.
    if (count && RAND_bytes(out.data(), static_cast<int>(count)) != 1) {
        // The system generator as a last resort; never leave the bytes zero.
        std::random_device rd;
        for (auto& b : out) b = static_cast<std::uint8_t>(rd());
    }
    return out;
}

}  // namespace security
