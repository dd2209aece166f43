/*
 * Tests KeyedArchive, which reads and writes property-list archives in the keyed-archiver layout,
 * and imageKindOf, which tells image formats apart by their leading bytes. The archives come from
 * three sources: fixtures of an earlier release, hand-built ones from ArchiveBuilder, and the
 * module's own writer. ArchiveBuilder appends objects to an $objects list, returns their indexes,
 * and wraps a chosen root in the top-level dictionary. The tests cover reading each supported
 * class, round trips of the module's own writing, the exact layout written, values with no
 * archived form, and image extraction. They also check that malformed, cyclic, too deep or too
 * large input is refused with a named error, and that damaged bytes never crash a reader.
 */
#include "store/KeyedArchive.h"

#include "formats/ImageInfo.h"

#include <gtest/gtest.h>

#include "support/EarlierReleaseArchives.h"
#include <plist/plist.h>

#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vantalo {
namespace {

using test::ArchiveBuilder;
using test::earlierReleaseImage;
using test::earlierReleaseScheme;

// Short byte strings that open with each format's signature, followed by filler bytes that the
// image round trips must keep unchanged.
const Bytes kPNG = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 1, 2, 3};
const Bytes kPDF = {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n', '%', '%', 'E', 'O', 'F'};
const Bytes kJPEG = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'};
const Bytes kTIFF = {'M', 'M', 0x00, 0x2A, 0, 0, 0, 8, 9, 9};

// Builds the dictionary form of one invoice-number scheme token, with hasMenu always true, in the
// shape the earlier-release scheme is expected to decode to.
Value token(const char* type, const char* value, const char* display) {
    return ValueDictionary{{"tokenType", type}, {"tokenValue", value}, {"displayName", display}, {"hasMenu", true}};
}

TEST(KeyedArchive, ReadsSchemeOfEarlierRelease) {
    std::string error;
    // The fixture is a scheme of literal text around one token, and it must decode to a list of
    // "INV-", the token and "/".
    auto value = KeyedArchive::unarchive(earlierReleaseScheme(), &error);
    ASSERT_TRUE(value) << error;
    Value expected = ValueList{"INV-", token("businessNumberToken", "{{nextBusinessInvoiceNumber3}}", "(Business) 0001"),
                               "/"};
    EXPECT_EQ(*value, expected) << value->description();
}

TEST(KeyedArchive, ArchiveOfAbsentValueReadsAsNone) {
    ArchiveBuilder b;
    // Root index 0 points at the "$null" entry that opens the object list, so the whole archive
    // stands for no value.
    Bytes absent = b.finish(0);
    // Both readers take the same arguments, so one loop checks that each reads a null root as none
    // rather than failing; in particular, the image reader reports no missing image here.
    for (auto* read : {&KeyedArchive::unarchive, &KeyedArchive::unarchiveImageData}) {
        std::string error;
        auto value = read(absent, &error);
        ASSERT_TRUE(value) << error;
        EXPECT_TRUE(value->isNone());
    }
    // Our own archive of none is the same form.
    auto ours = KeyedArchive::archive(Value());
    ASSERT_TRUE(ours);
    auto back = KeyedArchive::unarchiveImageData(*ours);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isNone());
}

// Each platform class the reader accepts, archived as a single root object.
TEST(KeyedArchive, ReadsEachSupportedClass) {
    struct Case {
        const char* name;
        // Each case adds its objects to the builder and returns the index of the one to use as the
        // root.
        std::function<uint64_t(ArchiveBuilder&)> build;
        Value expected;
    };
    const Case cases[] = {
        {"plain string", [](ArchiveBuilder& b) { return b.text("Grüße"); }, "Grüße"},
        {"NSString NS.string",
         [](ArchiveBuilder& b) {
             return b.add(ArchiveBuilder::object(b.cls("NSString", {"NSString", "NSObject"}),
                                                 {{"NS.string", plist_new_string("abc")}}));
         },
         "abc"},
        {"NSMutableString NS.bytes",
         [](ArchiveBuilder& b) {
             return b.add(ArchiveBuilder::object(b.cls("NSMutableString", {"NSMutableString", "NSObject"}),
                                                 {{"NS.bytes", plist_new_data("xyz", 3)}}));
         },
         "xyz"},
        {"integer", [](ArchiveBuilder& b) { return b.add(plist_new_uint(1001)); }, 1001},
        {"negative integer", [](ArchiveBuilder& b) { return b.add(plist_new_uint(uint64_t(-42))); }, -42},
        {"real", [](ArchiveBuilder& b) { return b.add(plist_new_real(0.55)); }, 0.55},
        {"boolean", [](ArchiveBuilder& b) { return b.add(plist_new_bool(0)); }, false},
        {"plain data", [](ArchiveBuilder& b) { return b.add(plist_new_data("\x01\x00\x02", 3)); }, Bytes{1, 0, 2}},
        {"NSMutableData NS.data",
         [](ArchiveBuilder& b) {
             return b.add(ArchiveBuilder::object(b.cls("NSMutableData", {"NSMutableData", "NSData", "NSObject"}),
                                                 {{"NS.data", plist_new_data("ab", 2)}}));
         },
         Bytes{'a', 'b'}},
        {"NSDate",
         [](ArchiveBuilder& b) {
             // The reader turns NS.time into a Date by adding a fixed offset, as the expected
             // value shows.
             return b.add(ArchiveBuilder::object(b.cls("NSDate", {"NSDate", "NSObject"}),
                                                 {{"NS.time", plist_new_real(86400.5)}}));
         },
         Date{978307200.0 + 86400.5}},
        {"NSNull",
         [](ArchiveBuilder& b) { return b.add(ArchiveBuilder::object(b.cls("NSNull", {"NSNull", "NSObject"}), {})); },
         Value()},
        {"NSSet as list", [](ArchiveBuilder& b) { return b.array({b.text("a")}, "NSSet"); }, ValueList{"a"}},
        {"list holding $null", [](ArchiveBuilder& b) { return b.array({0, b.text("x")}); }, ValueList{Value(), "x"}},
        // The null marker spelled as a text anywhere reads as null: written again it
        // could only be the marker.
        {"NSString holding the null marker",
         [](ArchiveBuilder& b) {
             return b.add(ArchiveBuilder::object(b.cls("NSString", {"NSString", "NSObject"}),
                                                 {{"NS.string", plist_new_string("$null")}}));
         },
         Value()},
        {"NSDictionary with inline value",
         [](ArchiveBuilder& b) {
             // NS.keys refers to the key object, while NS.objects here holds the value inline
             // rather than by reference; the reader accepts that form too.
             uint64_t k = b.text("k");
             plist_t objs = plist_new_array();
             plist_array_append_item(objs, plist_new_uint(7));
             return b.add(ArchiveBuilder::object(b.cls("NSDictionary", {"NSDictionary", "NSObject"}),
                                                 {{"NS.keys", ArchiveBuilder::uids({k})}, {"NS.objects", objs}}));
         },
         ValueDictionary{{"k", 7}}},
    };
    for (const auto& c : cases) {
        ArchiveBuilder b;
        // A new builder for each case keeps object indexes from running on between cases.
        uint64_t root = c.build(b);
        std::string error;
        auto value = KeyedArchive::unarchive(b.finish(root), &error);
        ASSERT_TRUE(value) << c.name << ": " << error;
        EXPECT_EQ(*value, c.expected) << c.name << ": " << value->description();
    }
}

TEST(KeyedArchive, OwnWritingRoundTrips) {
    // Covers none, empty and non-ASCII text, both integer extremes, both booleans, empty and
    // binary data, a date, empty containers, a scheme-like list, and nesting with a repeated text.
    // Each must read back equal to the original.
    const Value cases[] = {
        Value(),
        "",
        "Grüße, ünïcödé ✓",
        0,
        -1,
        std::numeric_limits<int64_t>::min(),
        std::numeric_limits<int64_t>::max(),
        3.25,
        true,
        false,
        Bytes{},
        Bytes{0, 1, 2, 255},
        Date{1234567890.5},
        ValueList{},
        ValueDictionary{},
        ValueList{"INV-", token("businessNumberToken", "{{nextBusinessInvoiceNumber2}}", "(Business) 001"), "/",
                  token("yearToken", "%y", "09")},
        ValueList{ValueList{ValueList{"deep"}}, ValueDictionary{{"a", ValueList{1, 2.5, Value()}}, {"b", "a"}}},
    };
    for (const auto& value : cases) {
        std::string error;
        auto bytes = KeyedArchive::archive(value, &error);
        ASSERT_TRUE(bytes) << value.description() << ": " << error;
        auto back = KeyedArchive::unarchive(*bytes, &error);
        ASSERT_TRUE(back) << value.description() << ": " << error;
        EXPECT_EQ(*back, value) << back->description();
    }
}

TEST(KeyedArchive, WritesTheArchiverLayout) {
    // "a" appears three times, twice as a list element and once as a key, so the writer must store
    // it once and refer to it each time.
    auto bytes = KeyedArchive::archive(ValueList{"a", "a", ValueDictionary{{"a", true}}});
    ASSERT_TRUE(bytes);
    ASSERT_GE(bytes->size(), 8u);
    // A binary property list starts with this eight-byte signature.
    EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 8), "bplist00");
    plist_t top = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(bytes->data()), uint32_t(bytes->size()), &top);
    ASSERT_TRUE(top);
    // Frees the parsed tree on every exit, including a failed assertion that returns early.
    std::unique_ptr<void, void (*)(plist_t)> owner(top, plist_free);
    uint64_t version = 0;
    plist_get_uint_val(plist_dict_get_item(top, "$version"), &version);
    // The layout checks cover the archiver version number, the archiver name, "$null" as the first
    // entry, the object count and the root reference.
    EXPECT_EQ(version, 100000u);
    EXPECT_STREQ(plist_get_string_ptr(plist_dict_get_item(top, "$archiver"), nullptr), "NSKeyedArchiver");
    plist_t objects = plist_dict_get_item(top, "$objects");
    EXPECT_STREQ(plist_get_string_ptr(plist_array_get_item(objects, 0), nullptr), "$null");
    // "$null", array, "a" (once, also as key), dictionary, true, and two class entries.
    EXPECT_EQ(plist_array_get_size(objects), 7u);
    uint64_t root = 0;
    plist_get_uid_val(plist_dict_get_item(plist_dict_get_item(top, "$top"), "root"), &root);
    // The root list is written right after "$null", so it takes index 1.
    EXPECT_EQ(root, 1u);
}

TEST(KeyedArchive, RefusesValuesWithoutArchivedForm) {
    // Decimals have no archived form. Text with an embedded NUL is refused whether it is a value
    // or a dictionary key, and each error names its cause.
    const std::pair<Value, const char*> cases[] = {
        {Decimal(), "decimal"},
        {ValueList{1, Decimal()}, "decimal"},
        {std::string("a\0b", 3), "NUL"},
        {ValueDictionary{{std::string("k\0", 2), 1}}, "NUL"},
    };
    for (const auto& [value, word] : cases) {
        std::string error;
        EXPECT_FALSE(KeyedArchive::archive(value, &error)) << value.description();
        EXPECT_NE(error.find(word), std::string::npos) << error;
    }
}

TEST(KeyedArchive, ReadsImageOfEarlierRelease) {
    struct Case {
        const char* name;
        Bytes archive;
        Bytes expected;
    };
    const Case cases[] = {
        {"PNG under NSTIFFRepresentation", earlierReleaseImage(kPNG, "NSBitmapImageRep", "NSTIFFRepresentation"), kPNG},
        {"PDF under NSPDFRepresentation", earlierReleaseImage(kPDF, "NSPDFImageRep", "NSPDFRepresentation"), kPDF},
        {"TIFF", earlierReleaseImage(kTIFF, "NSBitmapImageRep", "NSTIFFRepresentation"), kTIFF},
    };
    for (const auto& c : cases) {
        std::string error;
        auto value = KeyedArchive::unarchiveImageData(c.archive, &error);
        ASSERT_TRUE(value) << c.name << ": " << error;
        ASSERT_TRUE(value->bytesValue()) << c.name;
        EXPECT_EQ(*value->bytesValue(), c.expected) << c.name;
    }
}

TEST(KeyedArchive, OwnImageWritingRoundTrips) {
    // Every format that imageKindOf recognises, including JPEG, which has no earlier-release case,
    // must survive being written and read back as an image.
    for (const Bytes& file : {kPNG, kPDF, kJPEG, kTIFF}) {
        Bytes archive = KeyedArchive::archiveImageData(file);
        std::string error;
        auto value = KeyedArchive::unarchiveImageData(archive, &error);
        ASSERT_TRUE(value) << error;
        ASSERT_TRUE(value->bytesValue());
        EXPECT_EQ(*value->bytesValue(), file);
    }
}

TEST(KeyedArchive, ImageReaderFindsNoImageInOtherArchives) {
    // A scheme archive holds no image. GIF bytes, which are not one of the recognised kinds, and
    // empty data still archive, but each of the three cases must read back as kNoImage rather than
    // as some other error.
    const Bytes cases[] = {
        earlierReleaseScheme(),
        KeyedArchive::archiveImageData(Bytes{'G', 'I', 'F', '8', '9', 'a'}),
        KeyedArchive::archiveImageData(Bytes{}),
    };
    for (const auto& archive : cases) {
        std::string error;
        EXPECT_FALSE(KeyedArchive::unarchiveImageData(archive, &error));
        EXPECT_EQ(error, KeyedArchive::kNoImage);
    }
}

TEST(KeyedArchive, ImageFormatFromMagicNumbers) {
    EXPECT_EQ(imageKindOf(kPNG), ImageKind::PNG);
    EXPECT_EQ(imageKindOf(kPDF), ImageKind::PDF);
    EXPECT_EQ(imageKindOf(kJPEG), ImageKind::JPEG);
    EXPECT_EQ(imageKindOf(kTIFF), ImageKind::TIFF);
    // Little-endian TIFF begins with "II". A truncated PNG signature and empty input give Unknown
    // rather than an error.
    EXPECT_EQ(imageKindOf(Bytes{'I', 'I', 0x2A, 0}), ImageKind::TIFF);
    EXPECT_EQ(imageKindOf(Bytes{0x89, 'P', 'N'}), ImageKind::Unknown);
    EXPECT_EQ(imageKindOf(Bytes{}), ImageKind::Unknown);
}

// Archives built to break a reader: each must come back as the named error.
TEST(KeyedArchive, MalformedArchivesGiveErrors) {
    struct Case {
        const char* name;
        std::function<Bytes()> build;
        const char* error;
    };
    // Builds an object of the given class, whose class entry lists only that name and NSObject,
    // then adds it and returns its index.
    auto withClass = [](ArchiveBuilder& b, const char* name, std::vector<std::pair<const char*, plist_t>> fields) {
        return b.add(ArchiveBuilder::object(b.cls(name, {name, "NSObject"}), std::move(fields)));
    };
    const Case cases[] = {
        {"empty", [] { return Bytes{}; }, KeyedArchive::kEmptyArchive},
        {"text", [] { return Bytes{'h', 'e', 'l', 'l', 'o'}; }, KeyedArchive::kNotAPropertyList},
        {"magic only", [] { return Bytes{'b', 'p', 'l', 'i', 's', 't', '0', '0'}; }, KeyedArchive::kNotAPropertyList},
        {"plain array", [] { return ArchiveBuilder::toBinary(plist_new_array()); }, KeyedArchive::kNotAKeyedArchive},
        {"no archiver", [] { ArchiveBuilder b; return b.finish(0, nullptr); }, KeyedArchive::kNotAKeyedArchive},
        {"other archiver", [] { ArchiveBuilder b; return b.finish(0, "NSArchiver"); }, KeyedArchive::kNotAKeyedArchive},
        {"root out of range", [] { ArchiveBuilder b; return b.finish(5); }, KeyedArchive::kBadReference},
        {"root not a UID",
         [] {
             plist_t top = plist_new_dict();
             plist_dict_set_item(top, "$archiver", plist_new_string("NSKeyedArchiver"));
             plist_t t = plist_new_dict();
             // A plain integer where a UID reference is expected counts as having no root at all,
             // not as a bad reference.
             plist_dict_set_item(t, "root", plist_new_uint(1));
             plist_dict_set_item(top, "$top", t);
             plist_t objs = plist_new_array();
             plist_array_append_item(objs, plist_new_string("$null"));
             plist_dict_set_item(top, "$objects", objs);
             return ArchiveBuilder::toBinary(top);
         },
         KeyedArchive::kNoRootObject},
        {"element out of range", [] { ArchiveBuilder b; return b.finish(b.array({99})); }, KeyedArchive::kBadReference},
        {"list holding itself",
         [] {
             ArchiveBuilder b;
             // reserve takes an index before its object exists, so the list can then be set to
             // contain itself.
             uint64_t self = b.reserve();
             uint64_t c = b.cls("NSArray", {"NSArray"});
             b.set(self, ArchiveBuilder::object(c, {{"NS.objects", ArchiveBuilder::uids({self})}}));
             return b.finish(self);
         },
         KeyedArchive::kCyclicReference},
        {"unknown class", [&] { ArchiveBuilder b; return b.finish(withClass(b, "NSWindow", {})); },
         "unsupported class: NSWindow"},
        {"no class",
         [] { ArchiveBuilder b; plist_t d = plist_new_dict(); plist_dict_set_item(d, "x", plist_new_uint(1));
              return b.finish(b.add(d)); },
         KeyedArchive::kMalformedObject},
        {"class out of range",
         [] { ArchiveBuilder b; return b.finish(b.add(ArchiveBuilder::object(77, {}))); }, KeyedArchive::kMalformedObject},
        {"keys and objects differ in count",
         [&] { ArchiveBuilder b; uint64_t k = b.text("k");
               return b.finish(withClass(b, "NSDictionary", {{"NS.keys", ArchiveBuilder::uids({k})},
                                                             {"NS.objects", ArchiveBuilder::uids({})}})); },
         KeyedArchive::kMalformedObject},
        {"null marker as key",
         [&] { ArchiveBuilder b;
               // The marker text reads as null, as an earlier case shows, so it cannot serve as a
               // dictionary key.
               uint64_t k = withClass(b, "NSString", {{"NS.string", plist_new_string("$null")}});
               uint64_t v = b.text("v");
               return b.finish(withClass(b, "NSDictionary", {{"NS.keys", ArchiveBuilder::uids({k})},
                                                             {"NS.objects", ArchiveBuilder::uids({v})}})); },
         KeyedArchive::kNonTextKey},
        {"number as key",
         [&] { ArchiveBuilder b; uint64_t k = b.add(plist_new_uint(3));
               // The key refers to a number object, which is not text.
               return b.finish(withClass(b, "NSDictionary", {{"NS.keys", ArchiveBuilder::uids({k})},
                                                             {"NS.objects", ArchiveBuilder::uids({k})}})); },
         KeyedArchive::kNonTextKey},
        // Found by fuzzing: read, such a text could never be written again.
        {"text holding a NUL",
         [&] { ArchiveBuilder b;
               return b.finish(withClass(b, "NSString", {{"NS.bytes", plist_new_data("a\0b", 3)}})); },
         KeyedArchive::kMalformedObject},
        {"text that is no UTF-8",
         [&] { ArchiveBuilder b;
               // The three bytes given do not form valid UTF-8.
               return b.finish(withClass(b, "NSString", {{"NS.bytes", plist_new_data("\xD4NV", 3)}})); },
         KeyedArchive::kMalformedObject},
        {"array without NS.objects", [&] { ArchiveBuilder b; return b.finish(withClass(b, "NSArray", {})); },
         KeyedArchive::kMalformedObject},
        {"NSData holding a text",
         [&] { ArchiveBuilder b; uint64_t t = b.text("no");
               // NS.data must hold the data itself; a reference to a text object is malformed.
               return b.finish(withClass(b, "NSData", {{"NS.data", plist_new_uid(t)}})); },
         KeyedArchive::kMalformedObject},
        {"nesting beyond the limit",
         [] { ArchiveBuilder b; uint64_t inner = b.text("x");
              // Each pass wraps the previous list in a new one, giving kMaximumDepth + 5 levels,
              // which is past the limit.
              for (int i = 0; i < KeyedArchive::kMaximumDepth + 5; ++i) inner = b.array({inner});
              return b.finish(inner); },
         KeyedArchive::kTooDeep},
        {"shared lists that expand without bound",
         [] { ArchiveBuilder b; uint64_t inner = b.text("x");
              // Each list holds the previous one twice, so the object list grows by only one entry
              // per pass while the expanded value would hold 2^40 copies of "x". The reader must
              // refuse it by size rather than try to expand it.
              for (int i = 0; i < 40; ++i) inner = b.array({inner, inner});
              return b.finish(inner); },
         KeyedArchive::kTooLarge},
    };
    for (const auto& c : cases) {
        std::string error;
        auto value = KeyedArchive::unarchive(c.build(), &error);
        EXPECT_FALSE(value) << c.name << ": " << value->description();
        // Errors are matched as substrings, so a message may carry extra detail such as a class
        // name.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
}

TEST(KeyedArchive, ImageReaderSurvivesCyclesAndSharing) {
    ArchiveBuilder b;
    uint64_t self = b.reserve();
    uint64_t c = b.cls("NSImage", {"NSImage"});
    uint64_t data = b.add(plist_new_data(reinterpret_cast<const char*>(kPNG.data()), kPNG.size()));
    // The image refers to itself both through NSSelf and inside NSReps, next to the data entry,
    // and the reader must still find the PNG bytes.
    b.set(self, ArchiveBuilder::object(c, {{"NSSelf", plist_new_uid(self)}, {"NSReps", ArchiveBuilder::uids({self, data})}}));
    auto value = KeyedArchive::unarchiveImageData(b.finish(self));
    ASSERT_TRUE(value && value->bytesValue());
    EXPECT_EQ(*value->bytesValue(), kPNG);
}

// Every prefix of a valid archive, and valid archives with random bytes changed,
// must be read or refused with a message, never crash.
TEST(KeyedArchive, DamagedBytesNeverCrash) {
    const Bytes originals[] = {earlierReleaseScheme(),
                               earlierReleaseImage(kPNG, "NSBitmapImageRep", "NSTIFFRepresentation"),
                               *KeyedArchive::archive(ValueList{"a", ValueDictionary{{"b", 2.5}}, Bytes{1, 2}})};
    // Either reader may read an archive or refuse it, but a refusal must always come with a
    // message.
    auto check = [](const Bytes& bytes) {
        std::string error;
        if (!KeyedArchive::unarchive(bytes, &error)) {
            EXPECT_FALSE(error.empty());
        }
        // Clearing the message keeps the first reader's refusal text from satisfying the second
        // check.
        error.clear();
        if (!KeyedArchive::unarchiveImageData(bytes, &error)) {
            EXPECT_FALSE(error.empty());
        }
    };
    // A fixed seed makes every damaged input the same on each run.
    std::mt19937 random(20240611);
    for (const Bytes& original : originals) {
        // Every truncation, from empty up to one byte short of the whole archive.
        for (size_t length = 0; length < original.size(); ++length)
            check(Bytes(original.begin(), original.begin() + length));
        for (int round = 0; round < 10000; ++round) {
            Bytes damaged = original;
            int changes = 1 + int(random() % 4);
            // Each round, one to four random positions get random bytes.
            for (int i = 0; i < changes; ++i) damaged[random() % damaged.size()] = uint8_t(random());
            check(damaged);
        }
    }
    for (int round = 0; round < 500; ++round) {
        Bytes noise(8 + random() % 200);
        for (auto& byte : noise) byte = uint8_t(random());
        // Random tails behind a real signature get past the signature check and exercise the
        // parser itself.
        std::memcpy(noise.data(), "bplist00", 8);
        check(noise);
    }
}

}  // namespace
}  // namespace vantalo
