#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "formats/Value.h"

namespace vantalo {

// Reads and writes the keyed-archive form of the platform's archiver: a binary
// property list (bplist00) whose top dictionary holds `$archiver`
// ("NSKeyedArchiver"), `$version` (100000), `$top` ({"root": UID}) and
// `$objects` (["$null", ...]); objects refer to one another by UID and name their
// class through a class dictionary (`$classname`, `$classes`).
//
// Stores written by earlier releases keep two such blobs per company: the
// invoice-number scheme (a list of texts and string-keyed dictionaries) and the
// logo (an image). Reading never throws and never trusts the input: anything the
// reader cannot decode comes back as nullopt with a message in `error`.
//
// An empty blob is not an archive: every reader reports it as an error
// (kEmptyArchive). Callers that treat an empty column as "no value" (the logo, the
// scheme) check for emptiness before calling.
class KeyedArchive {
public:
    // Error texts, word for word as they appear in `error`.
    static constexpr const char* kEmptyArchive = "The archive is empty.";
    static constexpr const char* kNotAPropertyList = "The archive is not a binary property list.";
    static constexpr const char* kNotAKeyedArchive = "The property list is not a keyed archive.";
    static constexpr const char* kNoRootObject = "The keyed archive has no root object.";
    static constexpr const char* kBadReference = "The keyed archive refers to an object it does not hold.";
    static constexpr const char* kCyclicReference = "The keyed archive refers to an object inside itself.";
    static constexpr const char* kTooDeep = "The keyed archive nests too deeply.";
    static constexpr const char* kTooLarge = "The keyed archive expands to too many objects.";
    static constexpr const char* kMalformedObject = "The keyed archive holds an object it cannot decode.";
    static constexpr const char* kUnsupportedClass = "The keyed archive holds an object of an unsupported class: ";
    static constexpr const char* kNonTextKey = "The keyed archive holds a dictionary whose key is not a text.";
    static constexpr const char* kNoImage = "The keyed archive holds no image data.";
    static constexpr const char* kCannotArchiveKind = "A value of this kind cannot be archived: ";

    // How deep lists and dictionaries may nest, and how many values one archive may
    // expand to (shared objects are copied into each place that refers to them, so
    // a small archive could otherwise expand without bound).
    static constexpr int kMaximumDepth = 200;
    static constexpr size_t kMaximumValues = 1'000'000;

    // The archived object graph as a Value: none for the absent value ("$null"),
    // lists (NSArray, NSMutableArray, NSSet, NSOrderedSet), dictionaries with text
    // keys (NSDictionary, NSMutableDictionary), text (plain strings, NSString,
    // NSMutableString), numbers (integers, reals, booleans), bytes (plain data,
    // NSData, NSMutableData), dates (NSDate) and exact decimals (NSDecimalNumber,
    // as a Decimal). nullopt, with `error` set, for
    // anything else.
    static std::optional<Value> unarchive(std::span<const uint8_t> archive, std::string* error = nullptr);

    // Writes `value` the way the platform's archiver writes it: lists as
    // NSMutableArray, dictionaries as NSMutableDictionary, texts, numbers and bytes
    // as plain objects, dates as NSDate, none as the absent value. Equal texts and
    // class entries are written once. nullopt, with `error` set, for Decimal and
    // Object values, which the archive has no form for.
    static std::optional<Bytes> archive(const Value& value, std::string* error = nullptr);

    // The image file held by an archived image (NSImage): walks the object graph
    // from the root and returns the first data blob that starts like a PNG, TIFF,
    // PDF or JPEG file. A Value of kind Bytes for an image, none for an archive of
    // the absent value, nullopt with `error` set when the archive cannot be read or
    // holds no image data.
    static std::optional<Value> unarchiveImageData(std::span<const uint8_t> archive, std::string* error = nullptr);

    // An archived image holding `imageFile` as given, in the shape
    //   NSImage { NSReps: NSMutableArray [ NSArray [ 0, rep ] ] }
    // where rep is an NSPDFImageRep { NSPDFRepresentation: data } for a PDF and an
    // NSBitmapImageRep { NSTIFFRepresentation: data } for anything else (the key
    // names the slot, not the bytes' format). unarchiveImageData reads it back as
    // long as the bytes are an image file; to store "no logo" archive a none Value.
    static Bytes archiveImageData(const Bytes& imageFile);

};

}  // namespace vantalo
