#include "support/EarlierReleaseArchives.h"

namespace vantalo::test {

// A scheme as an earlier release stored it: a mutable array holding a mutable
// string (NS.string form), a token dictionary with a boolean number, and a plain
// string shared with a dictionary value.
Bytes earlierReleaseScheme() {
    ArchiveBuilder b;
    uint64_t root = b.reserve();
    uint64_t mstrClass = b.cls("NSMutableString", {"NSMutableString", "NSString", "NSObject"});
    uint64_t prefix = b.add(ArchiveBuilder::object(mstrClass, {{"NS.string", plist_new_string("INV-")}}));
    uint64_t dict = b.reserve();
    uint64_t kType = b.text("tokenType"), kValue = b.text("tokenValue"), kDisplay = b.text("displayName"),
             kMenu = b.text("hasMenu");
    uint64_t vType = b.text("businessNumberToken"), vValue = b.text("{{nextBusinessInvoiceNumber3}}"),
             vDisplay = b.text("(Business) 0001"), vMenu = b.add(plist_new_bool(1));
    uint64_t dictClass = b.cls("NSMutableDictionary", {"NSMutableDictionary", "NSDictionary", "NSObject"});
    b.set(dict, ArchiveBuilder::object(dictClass, {{"NS.keys", ArchiveBuilder::uids({kType, kValue, kDisplay, kMenu})},
                                                   {"NS.objects", ArchiveBuilder::uids({vType, vValue, vDisplay, vMenu})}}));
    uint64_t slash = b.text("/");
    uint64_t arrayClass = b.cls("NSMutableArray", {"NSMutableArray", "NSArray", "NSObject"});
    b.set(root, ArchiveBuilder::object(arrayClass, {{"NS.objects", ArchiveBuilder::uids({prefix, dict, slash})}}));
    return b.finish(root);
}

// An image as the platform's archiver writes it: size, colour and a colour profile
// (data that is no image) before the representations.
Bytes earlierReleaseImage(const Bytes& file, const char* repClass, const char* repKey) {
    ArchiveBuilder b;
    uint64_t image = b.reserve();
    uint64_t color = b.add(ArchiveBuilder::object(b.cls("NSColor", {"NSColor", "NSObject"}),
                                                  {{"NSColorSpace", plist_new_uint(3)},
                                                   {"NSWhite", plist_new_data("0\0", 2)}}));
    uint64_t profile = b.add(plist_new_data("ICCPROFILE", 10));
    uint64_t data = b.add(plist_new_data(reinterpret_cast<const char*>(file.data()), file.size()));
    uint64_t rep = b.add(ArchiveBuilder::object(b.cls(repClass, {repClass, "NSImageRep", "NSObject"}),
                                                {{"NSColorProfile", plist_new_uid(profile)}, {repKey, plist_new_uid(data)}}));
    uint64_t zero = b.add(plist_new_uint(0));
    uint64_t entry = b.array({zero, rep});
    uint64_t reps = b.array({entry}, "NSMutableArray");
    b.set(image, ArchiveBuilder::object(b.cls("NSImage", {"NSImage", "NSObject"}),
                                        {{"NSColor", plist_new_uid(color)},
                                         {"NSImageFlags", plist_new_uint(0x20c00000)},
                                         {"NSSize", plist_new_string("{120, 40}")},
                                         {"NSReps", plist_new_uid(reps)}}));
    return b.finish(image);
}

}  // namespace vantalo::test
