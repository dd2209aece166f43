/*
 * Measures property list bytes against size, depth and node limits before libplist may build a
 * tree from them. For the binary form, BinaryWalk follows the offset table from the top object. It
 * stores each object's subtree count and height in seen_, so a shared object is measured once but
 * charged every time it is referred to. For the XML form, two text scans bound the nesting depth
 * and the element count.
 */
#include "store/PropertyList.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace vantalo {

namespace {

constexpr size_t kHeaderBytes = 8;
constexpr size_t kTrailerBytes = 32;

// Reads n bytes as an unsigned big-endian number, so {0x01, 0x02} gives 258. Callers keep n at 8
// or below.
uint64_t bigEndian(const uint8_t* p, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

// Walks the object graph of a binary list the way libplist will, without making
// anything: each object's expanded size is worked out once and reused wherever it
// is referred to again.
class BinaryWalk {
public:
    // Only references are kept, so the bytes and the limits must outlive the walk.
    BinaryWalk(std::span<const uint8_t> bytes, const PropertyListLimits& limits) : bytes_(bytes), limits_(limits) {}

    // In the trailer, bytes 6 and 7 give the offset width and the reference width. Bytes 8 to 15
    // give the object count, 16 to 23 the top object, and 24 to 31 the start of the offset table.
    std::optional<std::string> run() {
        if (bytes_.size() < kHeaderBytes + kTrailerBytes) return plisttext::damaged;
        const uint8_t* trailer = bytes_.data() + bytes_.size() - kTrailerBytes;
        offsetSize_ = trailer[6];
        refSize_ = trailer[7];
        count_ = bigEndian(trailer + 8, 8);
        uint64_t top = bigEndian(trailer + 16, 8);
        tableStart_ = bigEndian(trailer + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return plisttext::damaged;
        const uint64_t tableRoom = bytes_.size() - kTrailerBytes;
        // The count test divides so that count times offset width cannot overflow; it keeps the
        // whole offset table before the trailer.
        if (count_ == 0 || top >= count_ || tableStart_ < kHeaderBytes || tableStart_ > tableRoom ||
            count_ > (tableRoom - tableStart_) / offsetSize_)
            return plisttext::damaged;
        Info info;
        if (auto problem = visit(top, 1, info)) return problem;
        return std::nullopt;
    }

private:
    // nodes and height cover the whole subtree, the object included. done is set only after the
    // children, so an object met again while not done lies on the current path.
    struct Info {
        uint64_t nodes = 0;
        int height = 0;
        bool done = false;
    };

    std::optional<std::string> visit(uint64_t object, int level, Info& out) {
        if (level > limits_.maxDepth) return plisttext::tooDeep;
        auto [it, fresh] = seen_.try_emplace(object);
        // A finished shared object is charged its whole subtree again, since libplist copies it at
        // each reference. Its height counts from the current level: height 3 reached at level 31
        // ends at 33, past a maxDepth of 32.
        if (!fresh) {
            if (!it->second.done) return plisttext::selfReference;
            out = it->second;
            if (level + out.height - 1 > limits_.maxDepth) return plisttext::tooDeep;
            return charge(out.nodes);
        }
        uint64_t offset = bigEndian(bytes_.data() + tableStart_ + object * offsetSize_, offsetSize_);
        // The offset must lie between the header and the table, which keeps the marker read inside
        // bytes_.
        if (offset < kHeaderBytes || offset >= tableStart_) return plisttext::damaged;
        const uint8_t marker = bytes_[offset];
        const uint8_t kind = marker >> 4;
        Info info{1, 1, false};
        // Charging this node before its children stops the walk as soon as the total passes the
        // budget.
        if (auto problem = charge(1)) return problem;
        // Arrays (0xA), sets (0xC) and dictionaries (0xD) refer to other objects; a
        // dictionary's keys are nodes of their own.
        if (kind == 0xA || kind == 0xC || kind == 0xD) {
            uint64_t position = offset + 1;
            uint64_t entries = marker & 0x0F;
            // A low nibble of 0x0F means the count follows as an integer object: its marker's high
            // nibble is 0x1 and its width is 2 to the power of the low nibble, at most 8 bytes.
            if (entries == 0x0F) {
                if (position >= tableStart_) return plisttext::damaged;
                uint8_t intMarker = bytes_[position];
                size_t width = size_t(1) << (intMarker & 0x0F);
                if ((intMarker >> 4) != 0x1 || width > 8 || position + 1 + width > tableStart_) return plisttext::damaged;
                entries = bigEndian(bytes_.data() + position + 1, width);
                position += 1 + width;
            }
            // A dictionary has a key reference and a value reference per entry. The test below
            // guards that doubling and keeps every reference before the offset table.
            uint64_t refs = kind == 0xD ? entries * 2 : entries;
            if ((kind == 0xD && entries > std::numeric_limits<uint64_t>::max() / 2) ||
                refs > (tableStart_ - position) / refSize_)
                return plisttext::damaged;
            for (uint64_t i = 0; i < refs; ++i) {
                uint64_t child = bigEndian(bytes_.data() + position + i * refSize_, refSize_);
                if (child >= count_) return plisttext::damaged;
                Info childInfo;
                if (auto problem = visit(child, level + 1, childInfo)) return problem;
                info.nodes += childInfo.nodes;
                info.height = std::max(info.height, childInfo.height + 1);
            }
        }
        info.done = true;
        // The map may have grown while the children were visited.
        seen_[object] = info;
        out = info;
        return std::nullopt;
    }

    // nodes above maxNodes are rejected first; since total_ never exceeds maxNodes, the sum then
    // cannot overflow.
    std::optional<std::string> charge(uint64_t nodes) {
        if (nodes > limits_.maxNodes || total_ + nodes > limits_.maxNodes) return plisttext::tooManyNodes;
        total_ += nodes;
        return std::nullopt;
    }

    std::span<const uint8_t> bytes_;
    const PropertyListLimits& limits_;
    size_t offsetSize_ = 0, refSize_ = 0;
    uint64_t count_ = 0, tableStart_ = 0;
    uint64_t total_ = 0;
    std::unordered_map<uint64_t, Info> seen_;
};

// An upper bound of the nodes of the XML form: every element that opens.
size_t xmlElementCount(std::string_view text) {
    size_t count = 0;
    // Counts each < followed by a letter, so closing tags, <?xml and <! declarations are left out:
    // "<dict><key>a</key></dict>" gives 2.
    for (size_t i = text.find('<'); i != std::string_view::npos && i + 1 < text.size(); i = text.find('<', i + 1))
        if (std::isalpha(static_cast<unsigned char>(text[i + 1]))) ++count;
    return count;
}

}  // namespace

std::optional<std::string> binaryPropertyListProblem(std::span<const uint8_t> bytes, const PropertyListLimits& limits) {
    if (bytes.size() > limits.maxBytes) return plisttext::tooLarge;
    return BinaryWalk(bytes, limits).run();
}

// Only dict and array tags change the depth. A self-closing one adds nothing, and a tag with no >
// ends the scan: "<array><dict/></array>" gives 1.
int xmlPropertyListDepth(std::string_view text) {
    int depth = 0, deepest = 0;
    for (size_t i = text.find('<'); i != std::string_view::npos; i = text.find('<', i + 1)) {
        std::string_view rest = text.substr(i + 1);
        bool closing = !rest.empty() && rest[0] == '/';
        if (closing) rest.remove_prefix(1);
        size_t nameLength = rest.starts_with("dict") ? 4 : rest.starts_with("array") ? 5 : 0;
        if (nameLength == 0) continue;
        size_t end = rest.find('>');
        if (end == std::string_view::npos) break;
        bool selfClosing = end > 0 && rest[end - 1] == '/';
        if (closing)
            --depth;
        else if (!selfClosing)
            deepest = std::max(deepest, ++depth);
    }
    return deepest;
}

PlistPtr parsePropertyList(std::span<const uint8_t> bytes, std::string* error, const PropertyListLimits& limits) {
    auto fail = [&](const char* message) {
        if (error) *error = message;
        return PlistPtr();
    };
    // libplist takes the length as a 32-bit count, so larger input is refused whatever the limit
    // is.
    if (bytes.size() > limits.maxBytes || bytes.size() > std::numeric_limits<uint32_t>::max())
        return fail(plisttext::tooLarge);
    if (bytes.empty()) return fail(plisttext::notAPropertyList);
    const char* data = reinterpret_cast<const char*>(bytes.data());
    plist_t raw = nullptr;
    if (plist_is_binary(data, uint32_t(bytes.size()))) {
        if (auto problem = BinaryWalk(bytes, limits).run()) {
            if (error) *error = *problem;
            return PlistPtr();
        }
        plist_from_bin(data, uint32_t(bytes.size()), &raw);
    } else {
        std::string_view text(data, bytes.size());
        if (xmlPropertyListDepth(text) > limits.maxDepth) return fail(plisttext::tooDeep);
        if (xmlElementCount(text) > limits.maxNodes) return fail(plisttext::tooManyNodes);
        plist_from_xml(data, uint32_t(bytes.size()), &raw);
    }
    // raw stays null when libplist cannot read the bytes.
    if (!raw) return fail(plisttext::notAPropertyList);
    return PlistPtr(raw);
}

}  // namespace vantalo
