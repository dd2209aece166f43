/*
 * Tests the property list reader against binary lists that multiply shared references, binary
 * lists damaged one byte at a time, and lists written by libplist in binary and XML form.
 * binaryPropertyListProblem checks raw bytes and gives a reason from plisttext, or a falsy value
 * when they pass. parsePropertyList reads either form into an owning PlistPtr, or returns empty
 * and fills the error text. Both take PropertyListLimits, whose maxNodes the tests lower to find
 * the exact bound.
 */
#include "store/PropertyList.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/HostileFiles.h"

namespace vantalo {
namespace {

// A view of the string's bytes, not a copy: it is valid only while the string lives, which a
// temporary argument does until the end of the full expression.
std::span<const uint8_t> bytesOf(const std::string& s) {
    return std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// plist_to_bin allocates the buffer with malloc, so the bytes are copied into the string before
// free releases it.
std::string binaryOf(plist_t node) {
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &bin, &length);
    std::string out(bin, length);
    free(bin);
    return out;
}

// Regression: 162 bytes of arrays sharing their children took 6-7 s and 1 GB at
// depth 20 in every command that listed the themes, and exhausted memory at 26.
TEST(PropertyListTest, SharedReferencesAreCountedAtEveryPlaceBeforeParsing) {
    // Each level is an array of two references to the same child, so depth 26 stands for 2^27 - 1,
    // about 134 million values, in under 200 bytes.
    const std::string bomb = test::sharedReferenceBomb(26);
    EXPECT_LT(bomb.size(), 200u);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(binaryPropertyListProblem(bytesOf(bomb)), plisttext::tooManyNodes);
    std::string error;
    // parsePropertyList must refuse with the same reason, so the count is made before any node is
    // built.
    EXPECT_FALSE(parsePropertyList(bomb, &error));
    EXPECT_EQ(error, plisttext::tooManyNodes);
    // Refused, not expanded: the answer comes at once (a generous bound, not a benchmark).
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

    // Within the budget the same shape is read, every copy made.
    PlistPtr small = parsePropertyList(test::sharedReferenceBomb(6), &error);
    ASSERT_TRUE(small);
    plist_t node = small.get();
    int levels = 0;
    // Walks down the second child while each level is an array of two, counting the levels passed.
    while (plist_get_node_type(node) == PLIST_ARRAY && plist_array_get_size(node) == 2) {
        node = plist_array_get_item(node, 1);
        ++levels;
    }
    EXPECT_EQ(levels, 6);
    // The count is exact: 2^(6+1) - 1 values, refused one below it.
    PropertyListLimits limits;
    // For depth 6 the count is 2^7 - 1 = 127, so a limit of exactly 127 passes and 126 is one
    // short.
    limits.maxNodes = 127;
    EXPECT_FALSE(binaryPropertyListProblem(bytesOf(test::sharedReferenceBomb(6)), limits));
    limits.maxNodes = 126;
    EXPECT_EQ(binaryPropertyListProblem(bytesOf(test::sharedReferenceBomb(6)), limits), plisttext::tooManyNodes);
}

TEST(PropertyListTest, DamagedOrHostileBinaryListsAreRefusedWithTheirReason) {
    // A small valid list whose bytes the cases below overwrite one at a time.
    const std::string good = test::sharedReferenceBomb(2);
    // Offsets of the trailer's fields, counted from the end.
    auto withByte = [&](size_t fromEnd, char value) {
        std::string s = good;
        s[s.size() - fromEnd] = value;
        return s;
    };
    std::string selfReference = good;
    // Byte 9 follows the eight-byte header and the top array's first byte, so it is that array's
    // first reference, and 0 points it back at object 0, itself.
    selfReference[8 + 1] = 0;  // the top array holds itself
    std::string outOfRange = good;
    outOfRange[8 + 2] = 9;  // a reference past the object table
    std::string deep;
    {
        // 40 arrays inside one another, each holding the next once.
        deep = "bplist00";
        // Object i is an array whose one reference names object i + 1, and the table records each
        // object's offset in a single byte, which fits because the body stays under 256 bytes.
        std::string table;
        for (int i = 0; i < 40; ++i) {
            table += char(deep.size());
            deep += char(0xA1);
            deep += char(i + 1);
        }
        table += char(deep.size());
        deep += char(0x50);
        // After the objects come the offset table, six unused trailer bytes and offset and
        // reference sizes of 1, then the object count 41, top object 0 and the table's start, each
        // as eight big-endian bytes.
        const size_t tableStart = deep.size();
        deep += table + std::string(6, '\0') + char(1) + char(1);
        for (uint64_t v : {uint64_t(41), uint64_t(0), uint64_t(tableStart)})
            for (int b = 7; b >= 0; --b) deep += char((v >> (8 * b)) & 0xFF);
    }
    const struct {
        const char* what;
        std::string bytes;
        const char* problem;
    } cases[] = {
        {"an array holding itself", selfReference, plisttext::selfReference},
        {"a reference past the objects", outOfRange, plisttext::damaged},
        {"the offset table past the end", withByte(1, char(0xF0)), plisttext::damaged},
        {"no objects", withByte(17, 0), plisttext::damaged},
        {"an offset size of 0", withByte(26, 0), plisttext::damaged},
        {"the top object past the table", withByte(9, 7), plisttext::damaged},
        {"cut short", "bplist00\xA1", plisttext::damaged},
        {"nested deeper than its limit", deep, plisttext::tooDeep},
    };
    // Each case must give the exact reason from the byte check, while parsing only needs to refuse
    // with some error text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(binaryPropertyListProblem(bytesOf(c.bytes)), c.problem);
        std::string error;
        EXPECT_FALSE(parsePropertyList(c.bytes, &error));
        EXPECT_FALSE(error.empty());
    }
    // The unaltered list passes, so each refusal above comes from its one changed byte.
    EXPECT_FALSE(binaryPropertyListProblem(bytesOf(good)));
}

TEST(PropertyListTest, ListsWrittenByLibplistPassInBothForms) {
    plist_t dict = plist_new_dict();
    plist_t labels = plist_new_array();
    for (int i = 0; i < 50; ++i) {
        plist_t entry = plist_new_dict();
        // Fifty equal texts let the binary writer share one string among the entries, and the node
        // check must still accept that.
        plist_dict_set_item(entry, "DXLabel", plist_new_string("Total"));  // equal texts are shared
        plist_array_append_item(labels, entry);
    }
    plist_dict_set_item(dict, "DXLabels", labels);
    plist_dict_set_item(dict, "Version", plist_new_uint(3));
    const std::string binary = binaryOf(dict);
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(dict, &xml, &length);
    const std::string xmlText(xml, length);
    free(xml);
    plist_free(dict);

    // Both the binary and the XML form must read back all fifty entries.
    for (const std::string& form : {binary, xmlText}) {
        std::string error;
        PlistPtr read = parsePropertyList(form, &error);
        ASSERT_TRUE(read) << error;
        EXPECT_EQ(plist_array_get_size(plist_dict_get_item(read.get(), "DXLabels")), 50u);
    }
    EXPECT_FALSE(binaryPropertyListProblem(bytesOf(binary)));

    // Forty unclosed arrays: the depth limit answers before the cut-off end is noticed.
    std::string deepXML = "<plist>";
    for (int i = 0; i < 40; ++i) deepXML += "<array>";
    std::string error;
    EXPECT_FALSE(parsePropertyList(deepXML, &error));
    EXPECT_EQ(error, plisttext::tooDeep);
    PropertyListLimits limits;
    // The XML form holds more than fifty values, so a limit of 10 refuses it, which shows the node
    // count covers XML as well.
    limits.maxNodes = 10;
    EXPECT_FALSE(parsePropertyList(xmlText, &error, limits));
    EXPECT_EQ(error, plisttext::tooManyNodes);
}

}  // namespace
}  // namespace vantalo
