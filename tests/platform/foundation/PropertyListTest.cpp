/*
 * Checks PropertyList in both directions: JSON values go out through writeFile or toXml, and XML
 * or binary bytes come in through readFile, parse or parseContents. Three outcomes are told apart:
 * a value read whole, a document refused with an error code, and a document read with its unusable
 * entries left out and listed in `dropped`. The file tests work under AppHome::documents(), while
 * the others hand bytes straight to the parser. The plistfixture helpers build much of that input,
 * and one rule runs through the cases: what the reader returns, the writer must accept.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <plist/plist.h>

#include <cmath>
#include <limits>

#include "PlistFixtures.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/PropertyList.h"
#include "support/TestSupport.h"

using plistfixture::Binary;

using foundation::PropertyList;
using nlohmann::json;

namespace {

// Values of the kinds that have a property-list form, picked so that a loss shows.
// 9007199254740993 is 2^53 + 1, which a double cannot hold, so an integer passed through one would
// come back changed. 2.0 could come back as the integer 2, the text needs XML escaping, and the
// data holds a zero byte and bytes that are no text.
json sample() {
    return json{
        {"text", "caf\xC3\xA9 <&> \"quoted\""},
        {"int", 42},
        {"negative", -7},
        {"big", 9007199254740993LL},
        {"real", 0.1},
        {"whole real", 2.0},
        {"yes", true},
        {"no", false},
        {"data", json::binary({0x00, 0xFF, 0x10, 0x3C})},
        {"empty data", json::binary({})},
        {"list", json::array({1, "two", json::array({3.5}), json::object()})},
        {"dict", {{"nested", {{"deeper", "value"}}}}},
        {"", "empty key"},
    };
}

}  // namespace

TEST(PropertyList, RoundTripKeepsEveryType) {
    auto path = foundation::AppHome::documents() / "roundtrip.plist";
    ASSERT_TRUE(PropertyList::writeFile(sample(), path).hasValue());

    auto back = PropertyList::readFile(path);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, sample());
    // nlohmann's == compares integers and reals by value, so 2.0 read back as 2 would pass the
    // comparison above; the kinds need checks of their own.
    EXPECT_TRUE((*back)["int"].is_number_integer());
    EXPECT_TRUE((*back)["whole real"].is_number_float());
    EXPECT_TRUE((*back)["data"].is_binary());

    // The raw text shows that writeFile produces the XML form. Reading back alone would not tell,
    // since the reader takes binary lists too.
    std::string xml = zbtest::readFile(path);
    EXPECT_NE(xml.find("<?xml"), std::string::npos);
    EXPECT_NE(xml.find("<key>int</key>"), std::string::npos);
}

TEST(PropertyList, ReadsDatesAsSecondsSince1970) {
    auto value = PropertyList::parse(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<plist version=\"1.0\"><dict><key>when</key><date>2020-01-01T00:00:00Z</date></dict></plist>");
    ASSERT_TRUE(value);
    // 1577836800 is 18262 days of 86400 s. The date arrives as a JSON number, so nothing in the
    // value tells it from a real any more.
    EXPECT_DOUBLE_EQ((*value)["when"].get<double>(), 1577836800.0);
}

TEST(PropertyList, BrokenOrMissingFilesGiveAnError) {
    struct Case {
        const char* name;
        std::string content;
    };
    // Each of these spoils the document as a whole. The root that is nan belongs here because
    // there is no container it could be left out of; the same nan under a dict key is merely
    // dropped, as a later test shows.
    const Case cases[] = {
        {"empty", ""},
        {"short", "<pl"},
        {"truncated", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><string>x"},
        {"garbage", std::string("\x01\x02\x03 not a plist at all \xFF\xFE", 26)},
        {"json", "{\"a\": 1, \"b\": [1, 2]}"},
        {"binary header only", "bplist00\x01\x02\x03"},
        {"empty plist", "<plist></plist>"},
        {"two roots", plistfixture::xmlDocument("<true/><false/>")},
        {"key outside a dict", plistfixture::xmlDocument("<array><key>a</key></array>")},
        {"value without a key", plistfixture::xmlDocument("<dict><string>a</string></dict>")},
        {"key without a value", plistfixture::xmlDocument("<dict><key>a</key></dict>")},
        {"crossed tags", plistfixture::xmlDocument("<dict><key>a</key><array></dict></array>")},
        {"element in a text", plistfixture::xmlDocument("<string>a<b/></string>")},
        {"unterminated comment", plistfixture::xmlDocument("<!-- <true/>")},
        {"root value unreadable", plistfixture::xmlDocument("<real>nan</real>")},
        {"binary bad reference size", [] {
             Binary b;
             b.add(Binary::boolean(true));
             std::string bytes = b.bytes();
             // A binary list ends in a 32-byte trailer whose byte 7 gives the width of an object
             // reference, and size - 32 + 7 is size - 25. A width of zero cannot name an object.
             bytes[bytes.size() - 25] = 0;
             return bytes;
         }()},
        {"binary top beyond the objects", [] {
             Binary b;
             b.add(Binary::boolean(true));
             // The only object has index 0, so a top index of 1 is the first one out of range.
             return b.bytes(1);
         }()},
        {"binary offset table beyond the end", [] {
             Binary b;
             b.add(Binary::boolean(true));
             std::string bytes = b.bytes();
             // The trailer's last 8 bytes say where the offset table starts. Set to the file's
             // size, they put it just past the last byte.
             bytes.replace(bytes.size() - 8, 8, plistfixture::be(bytes.size(), 8));
             return bytes;
         }()},
        {"binary root outside the file", [] {
             Binary b;
             b.add(Binary::boolean(true));
             std::string bytes = b.bytes();
             // The header takes bytes 0 to 7 and the boolean byte 8, so the table starts at 9. Its
             // entry now says 16777215, far past the end of this small file.
             bytes.replace(9, 4, plistfixture::be(0xFFFFFF, 4));  // the offset table's only entry
             return bytes;
         }()},
    };
    for (const auto& c : cases) {
        auto path = foundation::AppHome::documents() / (std::string(c.name) + ".plist");
        zbtest::writeFile(path, c.content);
        auto value = PropertyList::readFile(path);
        ASSERT_FALSE(value) << c.name;
        EXPECT_EQ(value.error().domain, PropertyList::kErrorDomain) << c.name;
        EXPECT_EQ(value.error().code, PropertyList::kMalformed) << c.name;
    }

    // A missing file has a code of its own, so a caller can tell "nothing there" from "there but
    // damaged". For the folder below only the failure is pinned, not its code.
    auto missing = PropertyList::readFile(foundation::AppHome::documents() / "nothing.plist");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, PropertyList::kMissingFile);
    EXPECT_FALSE(PropertyList::readFile(foundation::AppHome::documents()));  // a folder
}

// A pipe planted at a file's name is refused at once: opening it for reading
// would wait for a writer that never comes. A link to a plain file is read.
TEST(PropertyList, APipeAtTheNameIsRefusedWithoutWaitingAndALinkIsFollowed) {
    const auto docs = foundation::AppHome::documents();
    ASSERT_EQ(::mkfifo((docs / "pipe.plist").c_str(), 0600), 0);
    auto pipe = PropertyList::readFile(docs / "pipe.plist");
    ASSERT_FALSE(pipe);
    // The name exists and no list was parsed, so the code is neither kMissingFile nor kMalformed.
    EXPECT_EQ(pipe.error().code, PropertyList::kUnreadable);

    ASSERT_TRUE(PropertyList::writeFile(json{{"a", 1}}, docs / "plain.plist").hasValue());
    std::filesystem::create_symlink(docs / "plain.plist", docs / "link.plist");
    EXPECT_EQ(PropertyList::readFile(docs / "link.plist").valueOr(nullptr), (json{{"a", 1}}));
}

TEST(PropertyList, RefusesValuesWithoutAPropertyListForm) {
    auto path = foundation::AppHome::documents() / "kept.plist";
    // Known content goes in first, so that a refused write has something to damage. A writer that
    // emptied the file before checking the value would be caught by the last read.
    ASSERT_TRUE(PropertyList::writeFile(json{{"a", 1}}, path).hasValue());

    // The two nulls show that the check goes into dicts as well as arrays. 0xC3 opens a two-byte
    // UTF-8 sequence that 0x28 cannot finish, and 18446744073709551615 is 2^64 - 1, above the
    // signed 64-bit maximum of 2^63 - 1. The control text is two literals because \x01b would be
    // read as the single escape 0x1B.
    const json refused[] = {
        json{{"a", nullptr}},
        json::array({1, nullptr}),
        json{{"bad", std::string("\xC3\x28")}},       // invalid UTF-8
        json{{"ctl", std::string("a\x01" "b")}},      // control character
        json{{"huge", 18446744073709551615ULL}},
        json{{"nan", std::nan("")}},
    };
    for (const auto& v : refused) {
        // The default dump throws on invalid UTF-8, which would hide the failed check behind an
        // exception; the replacing handler lets the message be printed.
        EXPECT_FALSE(PropertyList::isPropertyList(v)) << v.dump(-1, ' ', false, json::error_handler_t::replace);
        auto written = PropertyList::writeFile(v, path);
        ASSERT_TRUE(written.isError());
        EXPECT_EQ(written.error().code, PropertyList::kNotPropertyList);
    }
    // The earlier content is untouched.
    EXPECT_EQ(*PropertyList::readFile(path), (json{{"a", 1}}));
}

TEST(PropertyList, WriteIntoMissingFolderFailsCleanly) {
    // Neither `no` nor `such` exists. writeFile does not create parent folders but reports that it
    // could not write.
    auto written =
        PropertyList::writeFile(json{{"a", 1}}, foundation::AppHome::documents() / "no" / "such" / "x.plist");
    ASSERT_TRUE(written.isError());
    EXPECT_EQ(written.error().code, PropertyList::kWriteFailed);
}

namespace {

// The deepest chain of arrays in `v`, counted without recursion.
int arrayDepth(const json& v) {
    int depth = 0;
    const json* p = &v;
    // Each step enters item 0 alone, so the first-item chain is measured: [[[]]] gives 3, [1]
    // gives 1 and a value that is no array gives 0.
    while (p->is_array()) {
        ++depth;
        // An empty array still counts as a level, but it has no item 0, and indexing a const array
        // out of range is undefined.
        if (p->empty()) break;
        p = &(*p)[0];
    }
    return depth;
}

}  // namespace

TEST(PropertyList, DeepNestingIsLeftOutWithoutExhaustingTheStack) {
    // 100,000 levels: a recursive reader (or freeing a tree recursively)
    // runs out of stack long before the end.
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"xml", plistfixture::xmlPreferencesWith("deep", plistfixture::deepXmlArrays(plistfixture::kDeep))},
        {"binary", plistfixture::binaryPreferencesWith(
                       "deep", [](Binary& b) { return plistfixture::deepBinaryArrays(b, plistfixture::kDeep); })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Binary lists begin with "bplist" and XML with '<', so the first byte picks out the
        // binary case. The bound shows that a small file is enough for such nesting.
        if (c.bytes[0] == 'b') {
            ASSERT_LT(c.bytes.size(), 1u << 20) << "a binary list under 1 MB";
        }
        auto contents = PropertyList::parseContents(c.bytes);
        ASSERT_TRUE(contents) << contents.error().message;
        const json* value = &contents->value;
        const auto& dropped = contents->dropped;
        // The fixture puts these two entries beside `deep`; cutting the deep value must not cost
        // its neighbours.
        EXPECT_EQ((*value)["volume"], 0.5);
        EXPECT_EQ((*value)["child_mode"], true);
        // Everything up to the limit is read; what lies beyond it is left out.
        EXPECT_EQ(arrayDepth((*value)["deep"]), PropertyList::kMaxDepth);
        // The cut is reported once, not once for each level beyond the limit. The path lists seven
        // indices and then "...", so the report stays short however deep the value goes.
        ASSERT_EQ(dropped.size(), 1u);
        EXPECT_EQ(dropped[0].rootKey, "deep");
        EXPECT_EQ(dropped[0].reason, "nested too deeply");
        EXPECT_EQ(dropped[0].path, "deep/0/0/0/0/0/0/0/...");
        EXPECT_TRUE(PropertyList::isPropertyList(*value)) << "what is read can be written back";
    }
}

TEST(PropertyList, SharedAndSelfHoldingBinaryObjectsAreBounded) {
    // An array that holds itself.
    std::string loop = plistfixture::binaryPreferencesWith("loop", [](Binary& b) {
        // The array has to contain its own index, which is known only once it is added. An empty
        // placeholder takes the index first, then `set` puts the real array in its place.
        std::uint32_t self = b.add("");
        b.set(self, Binary::array({self}));
        return self;
    });
    auto contents = PropertyList::parseContents(loop);
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->value["volume"], 0.5);
    // The item that refers back is what goes, not the array around it: the array stays, now empty,
    // and "loop/0" names the item's place.
    EXPECT_EQ(contents->value["loop"], json::array());
    const auto& dropped = contents->dropped;
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].path, "loop/0");
    EXPECT_EQ(dropped[0].reason, "a container that holds itself");

    // 64 levels of arrays holding the next level twice: 2^64 values once
    // written out. Refused as a whole, at once.
    std::string bomb = plistfixture::binaryPreferencesWith("bomb", [](Binary& b) {
        std::uint32_t inner = b.add(Binary::ascii("leaf"));
        // Each round adds one small object but doubles the leaves: 2, 4, 8 and so on. The file
        // stays tiny because both items refer to the same object.
        for (int i = 0; i < 64; ++i) inner = b.add(Binary::array({inner, inner}));
        return inner;
    });
    auto refused = PropertyList::parse(bomb);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, PropertyList::kMalformed);
    // kMalformed covers many failures, so the message is checked too: the refusal must come from
    // the size of the expansion, not from damaged bytes.
    EXPECT_NE(refused.error().message.find("expand"), std::string::npos) << refused.error().message;
}

TEST(PropertyList, ValuesTheWriterRefusesAreLeftOutAndTheRestKept) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    // Both helpers put one value under the key `bad` beside healthy entries, this one as XML text
    // and the next as the raw bytes of a binary object.
    auto xml = [](const std::string& value) { return plistfixture::xmlPreferencesWith("bad", value); };
    auto binary = [](std::string object) {
        return plistfixture::binaryPreferencesWith("bad", [&](Binary& b) { return b.add(object); });
    };
    const char* kNotText = "a text that is not valid UTF-8 or holds control characters";
    // The numbers sit outside what the types hold: 1e400 exceeds the largest double, about
    // 1.8e308, and 9223372036854775808 is 2^63, one above the signed maximum. In the binary cases,
    // 0x22 marks a 4-byte real and 7F800000 is its infinity, 0x61 marks a text of one UTF-16 unit,
    // and 0x14 marks a 16-byte integer, here 2^64. Strings with zero bytes are given a length, or
    // they would end at the first one.
    const Case cases[] = {
        {"nan", xml("<real>nan</real>"), "not a finite number"},
        {"infinity", xml("<real>+infinity</real>"), "not a finite number"},
        {"-inf", xml("<real> -inf </real>"), "not a finite number"},
        {"real too large", xml("<real>1e400</real>"), "a number out of range"},
        {"not a real", xml("<real>1.5x</real>"), "not a number"},
        {"integer too large", xml("<integer>9223372036854775808</integer>"), "not an integer of 64 bits"},
        {"control character", xml("<string>a&#1;b</string>"), kNotText},
        {"invalid UTF-8", xml("<string>\xC3\x28</string>"), kNotText},
        {"unknown entity", xml("<string>&nbsp;</string>"), "its text holds an unknown entity"},
        {"bad date", xml("<date>2020-13-01T00:00:00Z</date>"), "not a date"},
        {"bad data", xml("<data>!!!!</data>"), "data that is not base64"},
        {"unknown element", xml("<set><string>a</string></set>"), "<set> is not a property-list value"},
        {"binary nan", binary(Binary::real(std::numeric_limits<double>::quiet_NaN())), "not a finite number"},
        {"binary infinity", binary(std::string("\x22\x7F\x80\x00\x00", 5)), "not a finite number"},
        {"binary null", binary(std::string(1, '\0')), "null has no property-list form"},
        {"binary lone surrogate", binary(std::string("\x61\xD8\x00", 3)), "a text that is not valid UTF-16"},
        {"binary 128-bit integer", binary("\x14" + plistfixture::be(1, 8) + plistfixture::be(0, 8)),
         "not an integer of 64 bits"},
        {"binary reference beyond the objects", binary(Binary::array({9999})), "a reference to a missing object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto contents = PropertyList::parseContents(c.bytes);
        ASSERT_TRUE(contents) << contents.error().message;
        const json* value = &contents->value;
        const auto& dropped = contents->dropped;
        EXPECT_EQ((*value)["volume"], 0.5);
        EXPECT_EQ((*value)["child_mode"], true);
        // One entry for one bad value: the <set> is reported itself, without a second report for
        // the string inside it.
        ASSERT_EQ(dropped.size(), 1u);
        EXPECT_EQ(dropped[0].rootKey, "bad");
        EXPECT_EQ(dropped[0].reason, c.reason);
        // The key may survive only as an empty array, as when the reference to object 9999 is
        // dropped from its array. A text or number left here would fail.
        if (value->contains("bad")) {
            EXPECT_EQ((*value)["bad"], json::array()) << "only the array's bad item goes";
        }
        // Read and write agree: what was read can be written.
        auto xml = PropertyList::toXml(*value);
        EXPECT_TRUE(xml) << xml.error().message;
    }
}

TEST(PropertyList, ReadsTheFormsOtherWritersUse) {
    struct Case {
        const char* name;
        std::string value;
        json expected;
    };
    // Inside CDATA nothing is decoded, so "&amp;" stays as five characters there, while outside it
    // becomes "&". AP8QPA== is base64 for 00 FF 10 3C, read with line breaks or without padding. A
    // real too small for a double becomes 0.0 and is no error, unlike 1e400, which is dropped as
    // out of range.
    const Case cases[] = {
        {"comments and CDATA", "<string><!-- a comment -->a<![CDATA[<b>&amp;]]>c</string>", "a<b>&amp;c"},
        {"entities", "<string>&lt;&gt;&amp;&quot;&apos;&#233;&#x1F600;</string>",
         "<>&\"'\xC3\xA9\xF0\x9F\x98\x80"},
        {"blanks kept in texts", "<string> a\n\tb </string>", " a\n\tb "},
        {"empty forms", "<array><string/><dict/><array/><data/></array>",
         json::array({"", json::object(), json::array(), json::binary({})})},
        {"integers", "<array><integer> 42 </integer><integer>-9223372036854775808</integer><integer>0x1F</integer>"
                     "<integer>+7</integer></array>",
         json::array({42, std::numeric_limits<std::int64_t>::min(), 31, 7})},
        {"reals", "<array><real>1.5e3</real><real>-0.25</real><real>+2</real><real>7</real></array>",
         json::array({1500.0, -0.25, 2.0, 7.0})},
        {"reals below the smallest double", "<array><real>4.9406564584124654e-324</real><real>1e-400</real></array>",
         json::array({std::numeric_limits<double>::denorm_min(), 0.0})},
        {"date with a fraction", "<date>2020-01-01T00:00:00.5Z</date>", 1577836800.5},
        {"data in lines", "<data>\n\tAP8Q\n\tPA==\n</data>", json::binary({0x00, 0xFF, 0x10, 0x3C})},
        {"data without padding", "<data>AP8QPA</data>", json::binary({0x00, 0xFF, 0x10, 0x3C})},
        {"attributes", "<dict id='x'><key a=\"1\">k</key><true /></dict>", json{{"k", true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto value = PropertyList::parse(plistfixture::xmlDocument(c.value));
        ASSERT_TRUE(value) << value.error().message;
        EXPECT_EQ(*value, c.expected);
    }
    // A byte-order mark, no declaration, no <plist> around the value.
    EXPECT_EQ(PropertyList::parse("\xEF\xBB\xBF<dict><key>a</key><integer>1</integer></dict>\n").valueOr(nullptr),
              (json{{"a", 1}}));
}

// Reads binary bytes made by another library, not by the Binary fixture. The sample goes through
// toXml, libplist's tree and libplist's binary writer before parse sees it, so a loss at any of
// these steps shows in the final comparison.
TEST(PropertyList, ReadsLibplistsBinaryForm) {
    auto xml = PropertyList::toXml(sample());
    ASSERT_TRUE(xml);
    // Starts as null, as does `bin`, so that a conversion that yields nothing is caught by the
    // check on the pointer.
    plist_t node = nullptr;
    plist_from_xml(xml->data(), static_cast<uint32_t>(xml->size()), &node);
    ASSERT_TRUE(node);
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &bin, &length);
    // Freed before `bin` is checked, since a failing ASSERT leaves the test at once and would
    // leave the tree behind.
    plist_free(node);
    ASSERT_TRUE(bin);
    // The length is needed because a binary list can hold zero bytes, where a plain C string would
    // end. With the copy made, libplist's buffer can go.
    std::string bytes(bin, length);
    free(bin);

    auto value = PropertyList::parse(bytes);
    ASSERT_TRUE(value) << value.error().message;
    EXPECT_EQ(*value, sample());

    // Dates: 10.5 s after 2001-01-01.
    Binary b;
    // 0x33 marks a date, stored as an 8-byte double like a real, so the real's own marker is cut
    // off and replaced. 2001-01-01 is 978307200 s after 1970, and 10.5 more gives the expected
    // value.
    b.add("\x33" + Binary::real(10.5).substr(1));
    EXPECT_EQ(PropertyList::parse(b.bytes()).valueOr(nullptr), json(978307210.5));
}
