/*
 * Checks the digest, HMAC, file hash and random helpers of the security library. SHA-1, MD5 and
 * HMAC results are compared with fixed hexadecimal answers. The file digest is then compared with
 * the string SHA-1 of the same bytes, so that test relies on the table tests holding.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/Hex.h"
#include "platform/security/Digest.h"
#include "support/TestSupport.h"

namespace {

struct Vector {
    std::string input;
    std::string sha1;
    std::string md5;
};

// Published test vectors (FIPS 180 and RFC 1321).
const Vector kVectors[] = {
    {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709", "d41d8cd98f00b204e9800998ecf8427e"},
    {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d", "900150983cd24fb0d6963f7d28e17f72"},
    {"The quick brown fox jumps over the lazy dog", "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12",
     "9e107d9d372bb6826bd81d3542a419d6"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
     "8215ef0796a20bcaaae116d3876c664a"},
};

TEST(Digest, KnownVectorsInLowerCaseHex) {
    for (const auto& v : kVectors) {
        SCOPED_TRACE(v.input);
        EXPECT_EQ(security::sha1Hex(v.input), v.sha1);
        EXPECT_EQ(security::md5Hex(v.input), v.md5);
    }
}

TEST(Digest, BinaryInputWithZeroBytes) {
    // The length 3 is given because a string built from the literal alone would end at the zero
    // byte. Hashing must also keep that byte: if it were dropped, the input would be "ab" and the
    // two digests would be equal.
    std::string bytes("a\0b", 3);
    EXPECT_NE(security::sha1Hex(bytes), security::sha1Hex("ab"));
    EXPECT_EQ(security::sha1Hex(bytes).size(), 40u);
}

// RFC 2202 (HMAC-SHA1) and RFC 4231 (HMAC-SHA256) test cases 1 and 2.
TEST(Digest, HmacVectors) {
    std::string key1(20, '\x0b');
    EXPECT_EQ(security::hmacSha1Hex(key1, "Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00");
    EXPECT_EQ(security::hmacSha1Hex("Jefe", "what do ya want for nothing?"),
              "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
    EXPECT_EQ(security::hmacSha256Hex(key1, "Hi There"),
              "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    EXPECT_EQ(security::hmacSha256Hex("Jefe", "what do ya want for nothing?"),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // Empty key and message are valid input.
    EXPECT_EQ(security::hmacSha1Hex("", ""), "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d");
}

TEST(Digest, FileDigestMatchesBytesAndFailsForMissingFile) {
    zbtest::TempDir dir;
    std::string content(200000, 'x');  // larger than one read chunk
    // The different ending makes the order and the end of the data count: 200004 bytes in all, so
    // a last short read that is lost or cut changes the digest.
    content += "tail";
    zbtest::writeFile(dir.path() / "f.bin", content);
    auto d = security::sha1OfFile((dir.path() / "f.bin").string());
    ASSERT_TRUE(d);
    EXPECT_EQ(foundation::hexEncode(*d), security::sha1Hex(content));
    EXPECT_FALSE(security::sha1OfFile((dir.path() / "missing").string()));
}

TEST(Digest, RandomBytesDiffer) {
    auto a = security::randomBytes(32);
    auto b = security::randomBytes(32);
    EXPECT_EQ(a.size(), 32u);
    // Two independent draws of 32 bytes agree with a chance of 1 in 2^256, so equal values mean
    // repeated output.
    EXPECT_NE(a, b);
}

}  // namespace
