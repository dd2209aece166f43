/*
 * Reads and writes the keyed-archive shape of a binary property list through libplist: a top
 * dictionary naming the archiver, a `$top` dictionary whose root is a UID, and an `$objects` array
 * that every UID indexes, with slot 0 the null marker. parse() checks the raw list and that shape
 * once. Decoder then walks references from the root into a Value, and ImageFinder searches the
 * same graph for the first image bytes. Encoder builds `$objects` for a Value or for a fixed image
 * shape. Errors travel as the first message set into the optional `error` string.
 */
#include "store/KeyedArchive.h"

#include "formats/ImageInfo.h"
#include "store/PropertyList.h"

#include <plist/plist.h>
#include <unicode/ustring.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vantalo {

namespace {

// Key and field names of the keyed archive format, shared by the reading and the writing side.
constexpr const char* kArchiverKey = "$archiver";
constexpr const char* kArchiverName = "NSKeyedArchiver";
constexpr const char* kVersionKey = "$version";
// Written as `$version` by finish(); parse() does not read it back.
constexpr uint64_t kArchiveVersion = 100000;
constexpr const char* kTopKey = "$top";
constexpr const char* kRootKey = "root";
constexpr const char* kObjectsKey = "$objects";
// Text held by slot 0 and by reserved slots not yet filled; wherever it stands it reads as null.
constexpr const char* kNullObject = "$null";
constexpr const char* kClassKey = "$class";
constexpr const char* kClassNameKey = "$classname";
constexpr const char* kClassesKey = "$classes";
constexpr const char* kObjectsField = "NS.objects";
constexpr const char* kKeysField = "NS.keys";
constexpr const char* kStringField = "NS.string";
constexpr const char* kStringBytesField = "NS.bytes";
constexpr const char* kDataField = "NS.data";
constexpr const char* kTimeField = "NS.time";

// NSDate counts from 2001-01-01 00:00:00 UTC.
constexpr double kReferenceDateOffset = 978307200.0;


// A view into the node's own string storage, valid only while the tree holding the node lives;
// empty when the library gives no pointer.
std::string_view stringOf(plist_t node) {
    uint64_t length = 0;
    const char* p = plist_get_string_ptr(node, &length);
    return p ? std::string_view(p, length) : std::string_view();
}

// Copies the node's data out, so the Bytes outlive the tree; empty when the library gives no
// pointer.
Bytes bytesOf(plist_t node) {
    uint64_t length = 0;
    const char* p = plist_get_data_ptr(node, &length);
    if (!p) return {};
    return Bytes(reinterpret_cast<const uint8_t*>(p), reinterpret_cast<const uint8_t*>(p) + length);
}

// Tolerates null, so a lookup of a missing key or index can be tested without a separate check.
bool isType(plist_t node, plist_type type) { return node && plist_get_node_type(node) == type; }

// Iterates a dictionary's values in their stored order. Keys are not asked for:
// the library asserts on a key holding a NUL, which damaged input can contain.
template <typename F>
void forEachValue(plist_t dict, F&& visit) {
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(dict, &iter);
    if (!iter) return;
    for (;;) {
        plist_t value = nullptr;
        plist_dict_next_item(dict, iter, nullptr, &value);
        // Stops when the iterator runs out (no value) or when `visit` returns false, which
        // ImageFinder uses to stop at its first find.
        if (!value || !visit(value)) break;
    }
    // The iterator is released with std::free on every way out of the loop, an early stop
    // included.
    std::free(iter);
}

// Every failure goes through here, so a null `error` only means the caller wants no message.
void setError(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}

// The parsed top of an archive: the owner of the tree and its `$objects` array.
struct ParsedArchive {
    // Owns the whole parsed tree; `objects` points inside it and is valid only as long as this
    // lives.
    PlistPtr top;
    plist_t objects = nullptr;
    // Number of `$objects` slots; every UID followed must be below it.
    uint32_t count = 0;
    // Index of the root object, checked against `count` by parse().
    uint64_t root = 0;
};

// Refuses in order of cost: empty input, then a missing binary signature, then a structural scan
// of the raw bytes, and only then a full parse and the archive's own shape. Each refusal sets one
// KeyedArchive message and returns none.
std::optional<ParsedArchive> parse(std::span<const uint8_t> bytes, std::string* error) {
    if (bytes.empty()) {
        setError(error, KeyedArchive::kEmptyArchive);
        return std::nullopt;
    }
    // The parser takes a 32-bit length, so longer input is refused before the casts below could
    // cut it short.
    if (bytes.size() > std::numeric_limits<uint32_t>::max() ||
        !plist_is_binary(reinterpret_cast<const char*>(bytes.data()), uint32_t(bytes.size()))) {
        setError(error, KeyedArchive::kNotAPropertyList);
        return std::nullopt;
    }
    // Sharing at the property-list level is expanded by the parser before the
    // archive's own guards could see it, so the list's size is checked first.
    PropertyListLimits limits;
    // The byte bound is already enforced above; depth gets the same bound the decoder applies
    // later.
    limits.maxBytes = std::numeric_limits<uint32_t>::max();
    limits.maxDepth = KeyedArchive::kMaximumDepth;
    if (auto problem = binaryPropertyListProblem(bytes, limits)) {
        // Maps the scanner's problem to the archive's message; any problem other than damage,
        // self-reference or depth reads as too large.
        setError(error, *problem == plisttext::damaged         ? KeyedArchive::kNotAPropertyList
                        : *problem == plisttext::selfReference ? KeyedArchive::kCyclicReference
                        : *problem == plisttext::tooDeep       ? KeyedArchive::kTooDeep
                                                               : KeyedArchive::kTooLarge);
        return std::nullopt;
    }
    plist_t raw = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(bytes.data()), uint32_t(bytes.size()), &raw);
    ParsedArchive parsed;
    // Taken into ownership before the null test, so each early return below frees the tree.
    parsed.top.reset(raw);
    if (!raw) {
        setError(error, KeyedArchive::kNotAPropertyList);
        return std::nullopt;
    }
    // Each lookup is guarded by the dictionary test, so a top level of another type ends in the
    // not-a-keyed-archive message.
    plist_t archiver = isType(raw, PLIST_DICT) ? plist_dict_get_item(raw, kArchiverKey) : nullptr;
    plist_t objects = isType(raw, PLIST_DICT) ? plist_dict_get_item(raw, kObjectsKey) : nullptr;
    plist_t top = isType(raw, PLIST_DICT) ? plist_dict_get_item(raw, kTopKey) : nullptr;
    // The archiver must be the exact name, `$objects` an array and `$top` a dictionary; any other
    // combination is refused.
    if (!isType(archiver, PLIST_STRING) || stringOf(archiver) != kArchiverName || !isType(objects, PLIST_ARRAY) ||
        !isType(top, PLIST_DICT)) {
        setError(error, KeyedArchive::kNotAKeyedArchive);
        return std::nullopt;
    }
    plist_t root = plist_dict_get_item(top, kRootKey);
    if (!isType(root, PLIST_UID)) {
        setError(error, KeyedArchive::kNoRootObject);
        return std::nullopt;
    }
    plist_get_uid_val(root, &parsed.root);
    parsed.objects = objects;
    parsed.count = plist_array_get_size(objects);
    // A root past the end of `$objects` is refused here; e.g. with 5 objects a root of 5 fails,
    // while a root of 0 passes and later decodes as null.
    if (parsed.root >= parsed.count) {
        setError(error, KeyedArchive::kBadReference);
        return std::nullopt;
    }
    return parsed;
}

// Tests a node against the null marker text that Encoder writes into slot 0 and into reserved
// slots.
bool isNullObject(plist_t node) { return isType(node, PLIST_STRING) && stringOf(node) == kNullObject; }

// Turns the object graph into a Value, guarding against references out of range,
// cycles, deep nesting and expansion of shared objects.
class Decoder {
public:
    // onPath_ holds one flag per `$objects` slot, set for the objects on the chain from the root
    // to the object being decoded.
    explicit Decoder(const ParsedArchive& archive) : archive_(archive), onPath_(archive.count, false) {}

    // Checks run in order: range, depth, the running count of values produced, then cycle. The
    // count grows on every visit, repeated visits to a shared object included, so an archive that
    // refers to one object many times is stopped at kMaximumValues instead of expanding. Slot 0
    // and the null marker read as null without marking the path.
    std::optional<Value> object(uint64_t uid, int depth) {
        if (uid >= archive_.count) return fail(KeyedArchive::kBadReference);
        if (depth > KeyedArchive::kMaximumDepth) return fail(KeyedArchive::kTooDeep);
        if (++produced_ > KeyedArchive::kMaximumValues) return fail(KeyedArchive::kTooLarge);
        if (onPath_[uid]) return fail(KeyedArchive::kCyclicReference);
        plist_t node = plist_array_get_item(archive_.objects, uint32_t(uid));
        if (uid == 0 || isNullObject(node)) return Value();
        // The flag is set only while this object's children are decoded and cleared after, so a
        // shared object reached again on another branch is not a cycle, while one reached again
        // below itself is.
        onPath_[uid] = true;
        auto result = decode(node, depth);
        onPath_[uid] = false;
        return result;
    }

    // The first failure's message; later ones are dropped by fail().
    std::string error;

private:
    // Keeps only the first message, so an outer caller that fails again after an inner failure
    // (NSData whose field failed deeper) leaves the deeper cause in place.
    std::optional<Value> fail(std::string message) {
        if (error.empty()) error = std::move(message);
        return std::nullopt;
    }

    // A field of an object: a reference, or (leniently) a scalar written in place.
    std::optional<Value> field(plist_t node, int depth) {
        // A UID goes one level deeper through object(); a scalar written in place decodes at the
        // same depth. A dictionary or array in place, or a missing node, is refused.
        if (isType(node, PLIST_UID)) {
            uint64_t uid = 0;
            plist_get_uid_val(node, &uid);
            return object(uid, depth + 1);
        }
        if (isType(node, PLIST_DICT) || isType(node, PLIST_ARRAY) || !node) return fail(KeyedArchive::kMalformedObject);
        return decode(node, depth);
    }

    // A text holding a NUL or bytes that are no UTF-8 is refused: the writer
    // refuses the one and libplist the other, so once read it could never be saved.
    // A text spelling the archive's null marker reads as null wherever it stands
    // (an inline string, NS.string, NS.bytes): written again it can only be the
    // marker, so reading it as text would not survive a save.
    std::optional<Value> text(std::string_view s) {
        // Tested before the NUL and UTF-8 checks, so the marker reads as null whatever follows.
        if (s == kNullObject) return Value();
        // The length bound keeps the int32_t cast passed to ICU exact.
        if (s.size() > size_t(INT32_MAX) || s.find('\0') != std::string_view::npos)
            return fail(KeyedArchive::kMalformedObject);
        UErrorCode status = U_ZERO_ERROR;
        int32_t units = 0;
        // A conversion with no buffer, made only for its status: bytes that are not UTF-8 set
        // U_INVALID_CHAR_FOUND, and any other status, such as the buffer overflow a zero-size
        // buffer gives, is accepted.
        u_strFromUTF8(nullptr, 0, &units, s.data(), static_cast<int32_t>(s.size()), &status);
        if (status == U_INVALID_CHAR_FOUND) return fail(KeyedArchive::kMalformedObject);
        return Value(std::string(s));
    }

    // Scalars map straight to a Value; a dictionary is a classed object; any other node type here
    // is malformed.
    std::optional<Value> decode(plist_t node, int depth) {
        switch (plist_get_node_type(node)) {
            case PLIST_STRING: return text(stringOf(node));
            case PLIST_BOOLEAN: {
                uint8_t b = 0;
                plist_get_bool_val(node, &b);
                return Value(b != 0);
            }
            case PLIST_UINT: {
                uint64_t u = 0;
                plist_get_uint_val(node, &u);
                // Eight-byte integers of a binary property list are signed.
                return Value(static_cast<long long>(static_cast<int64_t>(u)));
            }
            case PLIST_REAL: {
                double d = 0;
                plist_get_real_val(node, &d);
                return Value(d);
            }
            case PLIST_DATA: return Value(bytesOf(node));
            case PLIST_DATE: {
                int32_t sec = 0, usec = 0;
                plist_get_date_val(node, &sec, &usec);
                // The same reference offset as NS.time below is added; e.g. sec 0 and usec 500000
                // become 978307200.5 seconds since 1970.
                return Value(Date{double(sec) + double(usec) / 1e6 + kReferenceDateOffset});
            }
            case PLIST_DICT: return classed(node, depth);
            default: return fail(KeyedArchive::kMalformedObject);
        }
    }

    // Follows `$class` to its class entry and reads `$classname`; none for any missing piece or
    // out-of-range reference. The entry is read directly, not through object(), so it counts
    // toward neither depth nor the value limit.
    std::optional<std::string> classNameOf(plist_t dict) {
        plist_t ref = plist_dict_get_item(dict, kClassKey);
        if (!isType(ref, PLIST_UID)) return std::nullopt;
        uint64_t uid = 0;
        plist_get_uid_val(ref, &uid);
        if (uid >= archive_.count) return std::nullopt;
        plist_t cls = plist_array_get_item(archive_.objects, uint32_t(uid));
        plist_t name = isType(cls, PLIST_DICT) ? plist_dict_get_item(cls, kClassNameKey) : nullptr;
        if (!isType(name, PLIST_STRING)) return std::nullopt;
        return std::string(stringOf(name));
    }

    // Dispatches on the class name: the array, set and ordered-set families all become a
    // ValueList, both dictionary classes a ValueDictionary, and any class not named here is
    // refused with its name appended to the message.
    std::optional<Value> classed(plist_t dict, int depth) {
        auto name = classNameOf(dict);
        if (!name) return fail(KeyedArchive::kMalformedObject);
        const std::string& cls = *name;
        if (cls == "NSArray" || cls == "NSMutableArray" || cls == "NSSet" || cls == "NSMutableSet" ||
            cls == "NSOrderedSet" || cls == "NSMutableOrderedSet") {
            plist_t items = plist_dict_get_item(dict, kObjectsField);
            if (!isType(items, PLIST_ARRAY)) return fail(KeyedArchive::kMalformedObject);
            ValueList list;
            uint32_t n = plist_array_get_size(items);
            list.reserve(n);
            for (uint32_t i = 0; i < n; ++i) {
                auto v = field(plist_array_get_item(items, i), depth);
                // The item's failure has already set the message, so it is only passed on.
                if (!v) return std::nullopt;
                list.push_back(std::move(*v));
            }
            return Value(std::move(list));
        }
        if (cls == "NSDictionary" || cls == "NSMutableDictionary") {
            plist_t keys = plist_dict_get_item(dict, kKeysField);
            plist_t items = plist_dict_get_item(dict, kObjectsField);
            // Keys and objects are parallel arrays, so unequal lengths are refused before pairing.
            if (!isType(keys, PLIST_ARRAY) || !isType(items, PLIST_ARRAY) ||
                plist_array_get_size(keys) != plist_array_get_size(items))
                return fail(KeyedArchive::kMalformedObject);
            ValueDictionary result;
            uint32_t n = plist_array_get_size(keys);
            for (uint32_t i = 0; i < n; ++i) {
                auto key = field(plist_array_get_item(keys, i), depth);
                if (!key) return std::nullopt;
                // Only a key that decodes to text is kept; a null key (the marker, or UID 0) is
                // refused here too.
                if (!key->textValue()) return fail(KeyedArchive::kNonTextKey);
                auto v = field(plist_array_get_item(items, i), depth);
                if (!v) return std::nullopt;
                // A duplicate key keeps the later value.
                result.insert_or_assign(*key->textValue(), std::move(*v));
            }
            return Value(std::move(result));
        }
        if (cls == "NSString" || cls == "NSMutableString") {
            if (plist_t s = plist_dict_get_item(dict, kStringField); isType(s, PLIST_STRING))
                return text(stringOf(s));
            // NS.bytes is taken as UTF-8 and passes the same text checks as NS.string.
            if (plist_t b = plist_dict_get_item(dict, kStringBytesField); isType(b, PLIST_DATA)) {
                Bytes bytes = bytesOf(b);
                return text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            }
            return fail(KeyedArchive::kMalformedObject);
        }
        if (cls == "NSData" || cls == "NSMutableData") {
            plist_t d = plist_dict_get_item(dict, kDataField);
            // NS.data may be a UID or data written in place; either way the result must be bytes,
            // so e.g. a UID pointing at a string is refused.
            auto v = d ? field(d, depth) : std::nullopt;
            if (!v) return fail(KeyedArchive::kMalformedObject);
            if (!v->bytesValue()) return fail(KeyedArchive::kMalformedObject);
            return v;
        }
        if (cls == "NSDate") {
            plist_t t = plist_dict_get_item(dict, kTimeField);
            // NS.time must be a real; an integer time is refused.
            if (!isType(t, PLIST_REAL)) return fail(KeyedArchive::kMalformedObject);
            double seconds = 0;
            plist_get_real_val(t, &seconds);
            return Value(Date{seconds + kReferenceDateOffset});
        }
        if (cls == "NSNull") return Value();
        if (cls == "NSDecimalNumber") return decimalNumber(dict);
        return fail(std::string(KeyedArchive::kUnsupportedClass) + cls);
    }

    // NSDecimalNumber: mantissa x 10^exponent, the mantissa as up to eight 16-bit
    // words, least significant first, in the byte order NS.mantissa.bo names
    // (1: little endian). A zero length with the sign set is NaN.
    std::optional<Value> decimalNumber(plist_t dict) {
        // Reads an integer field as signed, as decode() does; none when absent or not an integer.
        auto integer = [&](const char* key) -> std::optional<int64_t> {
            plist_t n = plist_dict_get_item(dict, key);
            if (!isType(n, PLIST_UINT)) return std::nullopt;
            uint64_t u = 0;
            plist_get_uint_val(n, &u);
            return static_cast<int64_t>(u);
        };
        // An absent or non-boolean flag counts as false.
        auto flag = [&](const char* key) {
            plist_t b = plist_dict_get_item(dict, key);
            uint8_t v = 0;
            if (isType(b, PLIST_BOOLEAN)) plist_get_bool_val(b, &v);
            return v != 0;
        };
        auto exponent = integer("NS.exponent");
        auto length = integer("NS.length");
        auto byteOrder = integer("NS.mantissa.bo");
        plist_t mantissa = plist_dict_get_item(dict, "NS.mantissa");
        // Length must be 0 to 8 words and the exponent -128 to 127; NS.mantissa.bo may be absent,
        // else it must be 1. E.g. length 9 or exponent 200 is malformed.
        if (!exponent || !length || *length < 0 || *length > 8 || *exponent < -128 || *exponent > 127 ||
            (byteOrder && *byteOrder != 1) || !isType(mantissa, PLIST_DATA))
            return fail(KeyedArchive::kMalformedObject);
        const bool negative = flag("NS.negative");
        // Length 0 needs no mantissa bytes: zero, or NaN when the sign is set.
        if (*length == 0) return Value(negative ? Decimal::notANumber() : Decimal());
        Bytes words = bytesOf(mantissa);
        // Mantissa bytes beyond the length are ignored; too few are refused.
        if (words.size() < size_t(*length) * 2) return fail(KeyedArchive::kMalformedObject);
        UInt128 coefficient = 0;
        // Builds the coefficient from the most significant word down, each word little endian;
        // e.g. length 2 with bytes 01 00 02 00 gives 2 × 65536 + 1 = 131073.
        for (int64_t i = *length - 1; i >= 0; --i)
            coefficient = (coefficient << 16) | UInt128(words[size_t(2 * i)] | (words[size_t(2 * i + 1)] << 8));
        auto result = Decimal::fromParts(negative, coefficient, int(*exponent));
        // Parts that fromParts refuses read as malformed.
        if (!result.ok()) return fail(KeyedArchive::kMalformedObject);
        return Value(result.value);
    }

    const ParsedArchive& archive_;
    std::vector<bool> onPath_;
    // Counts every object() call across the whole decode, a shared object once per visit.
    size_t produced_ = 0;
};

// Looks for image bytes anywhere below the root. Every object is visited at most
// once, so shared and cyclic references cost nothing.
class ImageFinder {
public:
    // visited_ marks slots for the whole search, not just the current path, so no object is
    // searched twice.
    explicit ImageFinder(const ParsedArchive& archive) : archive_(archive), visited_(archive.count, false) {}

    // Slot 0, an out-of-range UID and an already visited slot all yield nothing rather than an
    // error.
    std::optional<Bytes> objectAt(uint64_t uid, int depth) {
        if (uid == 0 || uid >= archive_.count || visited_[uid]) return std::nullopt;
        visited_[uid] = true;
        return node(plist_array_get_item(archive_.objects, uint32_t(uid)), depth);
    }

    bool tooDeep = false;

private:
    std::optional<Bytes> node(plist_t n, int depth) {
        // Depth grows on every step, through UIDs and through arrays and dictionaries in place;
        // passing the bound drops only this branch and flags the search, so the caller can report
        // depth when no image turns up.
        if (depth > KeyedArchive::kMaximumDepth) {
            tooDeep = true;
            return std::nullopt;
        }
        switch (n ? plist_get_node_type(n) : PLIST_NONE) {
            case PLIST_UID: {
                uint64_t uid = 0;
                plist_get_uid_val(n, &uid);
                return objectAt(uid, depth + 1);
            }
            case PLIST_DATA: {
                Bytes bytes = bytesOf(n);
                // Only data that imageKindOf recognizes counts; other data is skipped and the
                // search goes on.
                if (imageKindOf(bytes) != ImageKind::Unknown) return bytes;
                return std::nullopt;
            }
            case PLIST_ARRAY: {
                uint32_t count = plist_array_get_size(n);
                for (uint32_t i = 0; i < count; ++i)
                    if (auto found = node(plist_array_get_item(n, i), depth + 1)) return found;
                return std::nullopt;
            }
            case PLIST_DICT: {
                std::optional<Bytes> found;
                // Class entries hold only texts, so following `$class` finds nothing.
                forEachValue(n, [&](plist_t value) {
                    // Returning false once something is found ends the walk, so the first value in
                    // stored order wins.
                    found = node(value, depth + 1);
                    return !found;
                });
                return found;
            }
            default: return std::nullopt;
        }
    }

    const ParsedArchive& archive_;
    std::vector<bool> visited_;
};

// Builds `$objects` as the platform's archiver does: a container takes its slot
// before its children, equal texts and class entries are written once.
class Encoder {
public:
    // Slot 0 is the null marker, which every None value refers to as UID 0.
    Encoder() : objects_(plist_new_array()) { append(plist_new_string(kNullObject)); }

    // Returns the UID of the value's slot. Scalars get a new slot each time they occur, texts are
    // shared through text(), and dates and containers reserve their slot before their children, so
    // a parent's UID is lower than its children's.
    std::optional<uint64_t> encode(const Value& value, std::string* error) {
        switch (value.kind()) {
            case Value::Kind::None: return 0;
            case Value::Kind::Bool: return append(plist_new_bool(*value.boolValue() ? 1 : 0));
            // A negative integer is written as its two's-complement bit pattern, which decode()
            // reads back as signed.
            case Value::Kind::Integer: return append(plist_new_uint(static_cast<uint64_t>(*value.integerValue())));
            case Value::Kind::Double: return append(plist_new_real(*value.doubleValue()));
            case Value::Kind::Text: return text(*value.textValue(), error);
            case Value::Kind::Bytes: {
                const Bytes& b = *value.bytesValue();
                return append(plist_new_data(reinterpret_cast<const char*>(b.data()), b.size()));
            }
            case Value::Kind::Date: {
                uint64_t slot = reserve();
                plist_t dict = plist_new_dict();
                plist_dict_set_item(dict, kTimeField,
                                    plist_new_real(value.dateValue()->secondsSince1970 - kReferenceDateOffset));
                plist_dict_set_item(dict, kClassKey, plist_new_uid(classUid("NSDate", {"NSDate", "NSObject"})));
                fill(slot, dict);
                return slot;
            }
            case Value::Kind::List: {
                uint64_t slot = reserve();
                // refs stays owned until it is handed to the dictionary, so an item failing midway
                // frees it; the reserved slot then keeps the null marker.
                PlistPtr refs(plist_new_array());
                for (const Value& item : *value.listValue()) {
                    auto uid = encode(item, error);
                    if (!uid) return std::nullopt;
                    plist_array_append_item(refs.get(), plist_new_uid(*uid));
                }
                plist_t dict = plist_new_dict();
                plist_dict_set_item(dict, kObjectsField, refs.release());
                plist_dict_set_item(dict, kClassKey,
                                    plist_new_uid(classUid("NSMutableArray", {"NSMutableArray", "NSArray", "NSObject"})));
                fill(slot, dict);
                return slot;
            }
            case Value::Kind::Dictionary: {
                uint64_t slot = reserve();
                PlistPtr keys(plist_new_array());
                PlistPtr refs(plist_new_array());
                for (const auto& [key, item] : *value.dictionaryValue()) {
                    // All keys are encoded before any value, so key texts take their slots ahead
                    // of the values' slots; a key equal to an earlier text reuses that slot.
                    auto keyUid = text(key, error);
                    if (!keyUid) return std::nullopt;
                    plist_array_append_item(keys.get(), plist_new_uid(*keyUid));
                }
                for (const auto& [key, item] : *value.dictionaryValue()) {
                    auto uid = encode(item, error);
                    if (!uid) return std::nullopt;
                    plist_array_append_item(refs.get(), plist_new_uid(*uid));
                }
                plist_t dict = plist_new_dict();
                plist_dict_set_item(dict, kKeysField, keys.release());
                plist_dict_set_item(dict, kObjectsField, refs.release());
                plist_dict_set_item(
                    dict, kClassKey,
                    plist_new_uid(classUid("NSMutableDictionary", {"NSMutableDictionary", "NSDictionary", "NSObject"})));
                fill(slot, dict);
                return slot;
            }
            // Decimal and object values have no encoding here and are refused by kind name.
            case Value::Kind::Decimal:
            case Value::Kind::Object:
                setError(error, std::string(KeyedArchive::kCannotArchiveKind) + kindName(value.kind()));
                return std::nullopt;
        }
        return std::nullopt;
    }

    // A class entry of our own making (for the image shape).
    uint64_t classUid(const std::string& name, std::vector<std::string> chain) {
        // One class entry per name per archive: the first call appends `$classname` and `$classes`
        // with the chain as given, and later calls return the same UID.
        if (auto it = classes_.find(name); it != classes_.end()) return it->second;
        plist_t dict = plist_new_dict();
        plist_dict_set_item(dict, kClassNameKey, plist_new_string(name.c_str()));
        plist_t list = plist_new_array();
        for (const auto& c : chain) plist_array_append_item(list, plist_new_string(c.c_str()));
        plist_dict_set_item(dict, kClassesKey, list);
        uint64_t uid = append(dict);
        classes_.emplace(name, uid);
        return uid;
    }

    // A placeholder holding the null marker until fill() puts the container in its place; a slot
    // never filled reads as null.
    uint64_t reserve() { return append(plist_new_string(kNullObject)); }
    void fill(uint64_t slot, plist_t node) { plist_array_set_item(objects_.get(), node, uint32_t(slot)); }
    // UIDs equal append order, counted here rather than asked of the array.
    uint64_t append(plist_t node) {
        plist_array_append_item(objects_.get(), node);
        return count_++;
    }

    // Wraps `$objects` with `$version`, `$archiver` and `$top` and serializes to binary.
    // `$objects` moves into the top dictionary, so the encoder is not to be used after this.
    Bytes finish(uint64_t root) {
        PlistPtr top(plist_new_dict());
        plist_dict_set_item(top.get(), kVersionKey, plist_new_uint(kArchiveVersion));
        plist_dict_set_item(top.get(), kArchiverKey, plist_new_string(kArchiverName));
        plist_t topDict = plist_new_dict();
        plist_dict_set_item(topDict, kRootKey, plist_new_uid(root));
        plist_dict_set_item(top.get(), kTopKey, topDict);
        plist_dict_set_item(top.get(), kObjectsKey, objects_.release());
        char* raw = nullptr;
        uint32_t length = 0;
        plist_to_bin(top.get(), &raw, &length);
        // The library's buffer is copied out and released with the library's own function; no
        // buffer gives empty bytes.
        Bytes out(reinterpret_cast<uint8_t*>(raw), reinterpret_cast<uint8_t*>(raw) + (raw ? length : 0));
        if (raw) plist_to_bin_free(raw);
        return out;
    }

private:
    std::optional<uint64_t> text(const std::string& s, std::string* error) {
        // The property-list library takes C strings; a NUL inside would cut the text.
        if (s.find('\0') != std::string::npos) {
            setError(error, std::string(KeyedArchive::kCannotArchiveKind) + "text holding a NUL character");
            return std::nullopt;
        }
        // Equal texts share one slot; e.g. a dictionary key "a" and a list item "a" point to the
        // same UID.
        if (auto it = strings_.find(s); it != strings_.end()) return it->second;
        uint64_t uid = append(plist_new_string(s.c_str()));
        strings_.emplace(s, uid);
        return uid;
    }

    PlistPtr objects_;
    uint64_t count_ = 0;
    // Text to slot, for sharing equal texts across the whole archive.
    std::map<std::string, uint64_t> strings_;
    // Class name to the slot of its entry.
    std::map<std::string, uint64_t> classes_;
};


}  // namespace

// The root is decoded at depth 0; when decoding fails without a message, the general malformed
// message is set.
std::optional<Value> KeyedArchive::unarchive(std::span<const uint8_t> archive, std::string* error) {
    auto parsed = parse(archive, error);
    if (!parsed) return std::nullopt;
    Decoder decoder(*parsed);
    auto value = decoder.object(parsed->root, 0);
    if (!value) setError(error, decoder.error.empty() ? std::string(kMalformedObject) : decoder.error);
    return value;
}

// Encoder sets the message itself, so a failure returns none with `error` already filled.
std::optional<Bytes> KeyedArchive::archive(const Value& value, std::string* error) {
    Encoder encoder;
    auto root = encoder.encode(value, error);
    if (!root) return std::nullopt;
    return encoder.finish(*root);
}

// A null root gives a null Value rather than an error; otherwise the first image bytes found below
// the root are returned, and when none are found the error says whether the search was cut off by
// depth.
std::optional<Value> KeyedArchive::unarchiveImageData(std::span<const uint8_t> archive, std::string* error) {
    auto parsed = parse(archive, error);
    if (!parsed) return std::nullopt;
    if (parsed->root == 0 || isNullObject(plist_array_get_item(parsed->objects, uint32_t(parsed->root))))
        return Value();
    ImageFinder finder(*parsed);
    if (auto bytes = finder.objectAt(parsed->root, 0)) return Value(std::move(*bytes));
    setError(error, finder.tooDeep ? kTooDeep : kNoImage);
    return std::nullopt;
}

// Lays out an image as six objects in fixed slots, reserved before they are filled: the image (1,
// the root), its reps list (2), one entry array (3), the index 0 (4), the rep (5) and the image
// bytes (6). Class entries follow from slot 7. The rep's key and class depend on whether the bytes
// are PDF.
Bytes KeyedArchive::archiveImageData(const Bytes& imageFile) {
    const bool pdf = imageKindOf(imageFile) == ImageKind::PDF;
    Encoder encoder;
    uint64_t image = encoder.reserve();
    uint64_t reps = encoder.reserve();
    uint64_t entry = encoder.reserve();
    uint64_t index = encoder.append(plist_new_uint(0));
    uint64_t rep = encoder.reserve();
    uint64_t data = encoder.append(plist_new_data(reinterpret_cast<const char*>(imageFile.data()), imageFile.size()));

    plist_t repDict = plist_new_dict();
    plist_dict_set_item(repDict, pdf ? "NSPDFRepresentation" : "NSTIFFRepresentation", plist_new_uid(data));
    plist_dict_set_item(repDict, kClassKey,
                        plist_new_uid(pdf ? encoder.classUid("NSPDFImageRep", {"NSPDFImageRep", "NSImageRep", "NSObject"})
                                          : encoder.classUid("NSBitmapImageRep",
                                                             {"NSBitmapImageRep", "NSImageRep", "NSObject"})));
    encoder.fill(rep, repDict);

    // The entry pairs the index 0 with the rep.
    plist_t entryItems = plist_new_array();
    plist_array_append_item(entryItems, plist_new_uid(index));
    plist_array_append_item(entryItems, plist_new_uid(rep));
    plist_t entryDict = plist_new_dict();
    plist_dict_set_item(entryDict, kObjectsField, entryItems);
    plist_dict_set_item(entryDict, kClassKey, plist_new_uid(encoder.classUid("NSArray", {"NSArray", "NSObject"})));
    encoder.fill(entry, entryDict);

    plist_t repsItems = plist_new_array();
    plist_array_append_item(repsItems, plist_new_uid(entry));
    plist_t repsDict = plist_new_dict();
    plist_dict_set_item(repsDict, kObjectsField, repsItems);
    plist_dict_set_item(repsDict, kClassKey,
                        plist_new_uid(encoder.classUid("NSMutableArray", {"NSMutableArray", "NSArray", "NSObject"})));
    encoder.fill(reps, repsDict);

    plist_t imageDict = plist_new_dict();
    plist_dict_set_item(imageDict, "NSReps", plist_new_uid(reps));
    plist_dict_set_item(imageDict, kClassKey, plist_new_uid(encoder.classUid("NSImage", {"NSImage", "NSObject"})));
    encoder.fill(image, imageDict);

    return encoder.finish(image);
}


}  // namespace vantalo
