/*
 * Loads template bundles from disk. A bundle folder's Info.plist is read through libplist under
 * byte, node and depth limits, turned into a Value tree, and its known keys are copied into
 * DXTemplateBundle fields. templateBundlesForType lists the built-in and then the user bundle
 * folders of one extension, each sorted, and lets a user bundle in only when no earlier bundle has
 * its name. resolvesInsideFolder gates both the Info.plist read and pathToTemplate against
 * symbolic links that lead out of the bundle. Failures come back through an optional error string
 * or a logger line.
 */
#include "templates/DXTemplateBundle.h"

#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "formats/FileReading.h"
#include "formats/strings.h"
#include "platform/Logger.h"
#include "platform/Paths.h"
#include "store/PropertyList.h"

namespace vantalo {

namespace fs = std::filesystem;

namespace {

// NSDate counts from 2001-01-01 00:00:00 UTC.
constexpr double kReferenceDateOffset = 978307200.0;

// Converts a libplist node into a Value, recursing into arrays and dictionaries; any node type not
// handled below becomes an empty Value.
Value valueOf(plist_t node) {
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return Value(b != 0);
        }
        case PLIST_UINT: {
            uint64_t v = 0;
            plist_get_uint_val(node, &v);
            return Value(static_cast<long long>(v));
        }
        case PLIST_REAL: {
            double v = 0;
            plist_get_real_val(node, &v);
            return Value(v);
        }
        case PLIST_STRING: {
            uint64_t length = 0;
            const char* p = plist_get_string_ptr(node, &length);
            // The text is copied with its length, so embedded NUL bytes are kept; a null pointer
            // gives an empty text.
            return p ? Value(std::string(p, length)) : Value(std::string());
        }
        case PLIST_DATA: {
            uint64_t length = 0;
            const char* p = plist_get_data_ptr(node, &length);
            if (!p) return Value(Bytes{});
            return Value(Bytes(reinterpret_cast<const uint8_t*>(p), reinterpret_cast<const uint8_t*>(p) + length));
        }
        case PLIST_DATE: {
            int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            // Seconds and microseconds since 2001 are shifted onto the Unix epoch: sec 0 and usec
            // 500000 give 978307200.5.
            return Value(Date{kReferenceDateOffset + sec + usec / 1e6});
        }
        case PLIST_ARRAY: {
            ValueList list;
            uint32_t n = plist_array_get_size(node);
            list.reserve(n);
            for (uint32_t i = 0; i < n; ++i) list.push_back(valueOf(plist_array_get_item(node, i)));
            return Value(std::move(list));
        }
        case PLIST_DICT: {
            ValueDictionary dict;
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            // The iterator marks the end with a null item; each key it hands out is freed here, on
            // the last round too.
            for (;;) {
                char* key = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, it, &key, &item);
                if (!item) {
                    free(key);
                    break;
                }
                // A key met twice keeps the later item.
                if (key) dict.insert_or_assign(std::string(key), valueOf(item));
                free(key);
            }
            free(it);
            return Value(std::move(dict));
        }
        default:
            return Value();
    }
}

// The text under the key, or none when the key is missing or holds another type.
std::optional<std::string> textOf(const ValueDictionary& dict, const char* key) {
    auto it = dict.find(key);
    if (it == dict.end()) return std::nullopt;
    if (auto t = it->second.textValue()) return *t;
    return std::nullopt;
}

// The entry itself when it is a number, so an integer or a real keeps its kind; otherwise an empty
// Value.
Value numberOf(const ValueDictionary& dict, const char* key) {
    auto it = dict.find(key);
    if (it == dict.end() || !it->second.isNumber()) return Value();
    return it->second;
}

// Whether every text and key of a property list is UTF-8.
bool textIsUTF8(const Value& value) {
    // Recurses through lists and dictionaries, checking dictionary keys as well as values; any
    // other leaf passes.
    if (auto text = value.textValue()) return isValidUTF8(*text);
    if (auto list = value.listValue())
        return std::all_of(list->begin(), list->end(), [](const Value& v) { return textIsUTF8(v); });
    if (auto dict = value.dictionaryValue())
        return std::all_of(dict->begin(), dict->end(),
                           [](const auto& entry) { return isValidUTF8(entry.first) && textIsUTF8(entry.second); });
    return true;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

// Reads at most kMaximumInfoPlistBytes, refuses a binary list over the tighter binary cap, parses
// with node and depth limits, rebuilds a binary tree through XML, converts it, and finally refuses
// any text that is not UTF-8.
std::optional<Value> readPropertyListFile(const std::string& path, std::string* error) {
    auto fail = [&](std::string message) -> std::optional<Value> {
        if (error) *error = std::move(message);
        return std::nullopt;
    };
    auto data = readFileWithin(path, DXTemplateBundle::kMaximumInfoPlistBytes, error);
    if (!data) return std::nullopt;
    // A binary list is recognised by its header; anything else goes to the parser as it is.
    bool binary = data->starts_with("bplist00");
    if (binary && data->size() > DXTemplateBundle::kMaximumBinaryInfoPlistBytes) return fail(filetext::tooLarge);
    PropertyListLimits limits;
    limits.maxBytes = DXTemplateBundle::kMaximumInfoPlistBytes;
    limits.maxNodes = DXTemplateBundle::kMaximumInfoPlistNodes;
    limits.maxDepth = DXTemplateBundle::kMaximumInfoPlistDepth;
    std::string why;
    PlistPtr root = parsePropertyList(*data, &why, limits);
    if (root && binary) {
        // libplist aborts when asked for a dictionary key it read from a binary
        // list with a NUL inside the key; the same tree written as XML and read
        // back has consistent keys, so the keys are read from that.
        char* xml = nullptr;
        uint32_t length = 0;
        plist_to_xml(root.get(), &xml, &length);
        plist_t raw = nullptr;
        if (xml) plist_from_xml(xml, length, &raw);
        free(xml);
        // The binary tree is replaced by the one read back; if the XML did not read back, root is
        // null and the list counts as unreadable.
        root.reset(raw);
        if (!root) why = plisttext::notAPropertyList;
    }
    if (!root) return fail(why);
    Value value = valueOf(root.get());
    // Checked after conversion, so keys and texts at every depth are covered.
    if (!textIsUTF8(value)) return fail("it holds text that is not valid UTF-8");
    return value;
}

// Fills the bundle step by step and returns at the first failure, so a returned bundle keeps
// whatever was set before that point.
DXTemplateBundle DXTemplateBundle::initWithFile(const std::string& path, Logger* logger) {
    DXTemplateBundle bundle;
    std::error_code ec;
    if (path.empty() || !fs::exists(path, ec)) {
        if (logger) logger->log(formatWithObjects(bundletext::didNotInit, {"DXTemplateBundle", path}));
        return bundle;
    }
    bundle.pathToBundle_ = path;
    // The name is the folder's last component without its extension: ".../Plain.VOInvoiceTemplate"
    // gives "Plain".
    bundle.templateName_ = fs::path(path).stem().string();

    // Only an entry named exactly "Info.plist" counts, whatever the file system's case rules.
    bool hasInfo = false;
    // A listing error ends the loop with no match, leaving a bundle with only its name and path.
    for (const auto& entry : fs::directory_iterator(path, ec))
        if (entry.path().filename() == bundletext::infoPlist) {
            hasInfo = true;
            break;
        }
    if (!hasInfo) return bundle;

    std::string infoPath = path + "/" + bundletext::infoPlist;
    std::string error;
    std::optional<Value> info;
    // The plist is read only when it resolves inside the bundle; a link leading out is reported
    // through error, like a failed read.
    if (resolvesInsideFolder(path, infoPath))
        info = readPropertyListFile(infoPath, &error);
    else
        error = bundletext::leadsOutside;
    const ValueDictionary* dict = info ? info->dictionaryValue() : nullptr;
    if (!dict) {
        if (logger)
            logger->log(formatWithObjects(bundletext::unreadableInfoPlist,
                                          {infoPath, info ? "it is not a dictionary" : error}));
        return bundle;
    }
    bundle.version_ = numberOf(*dict, bundlekey::version);
    bundle.minimumAppVersion_ = numberOf(*dict, bundlekey::minimumAppVersion);
    bundle.creatorName_ = textOf(*dict, bundlekey::creatorName);
    bundle.creatorHomePage_ = textOf(*dict, bundlekey::creatorHomePage);
    bundle.shortDescription_ = textOf(*dict, bundlekey::shortDescription);
    bundle.templateIdentifier_ = textOf(*dict, bundlekey::templateIdentifier);
    bundle.dataSet_ = textOf(*dict, bundlekey::requiredDataSet);
    bundle.templateKind_ = textOf(*dict, bundlekey::templateKind);
    // Labels are kept only when they form a list; their entries are checked later, in
    // defaultWordPairs.
    if (auto it = dict->find(bundlekey::labels); it != dict->end())
        if (auto list = it->second.listValue()) bundle.labels_ = *list;
    return bundle;
}

std::vector<std::pair<std::string, std::string>> DXTemplateBundle::defaultWordPairs() const {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!labels_) return pairs;
    // Each entry needs text under DXLabel and a dictionary under DXLabelValues holding text under
    // "en"; any other entry is skipped without a log line.
    for (const Value& entry : *labels_) {
        const ValueDictionary* dict = entry.dictionaryValue();
        if (!dict) continue;
        auto name = textOf(*dict, bundlekey::label);
        auto values = dict->find(bundlekey::labelValues);
        if (!name || values == dict->end() || !values->second.dictionaryValue()) continue;
        auto english = textOf(*values->second.dictionaryValue(), bundlekey::english);
        if (english) pairs.emplace_back(*name, *english);
    }
    return pairs;
}

std::string DXTemplateBundle::pathToTemplate() const {
    if (!pathToBundle_) return {};
    std::string path = *pathToBundle_ + "/" + bundletext::templateFile;
    // Checked on every call, so a link put in place after loading is still caught.
    return resolvesInsideFolder(*pathToBundle_, path) ? path : std::string();
}

// Both paths are made canonical (links followed, "." and ".." removed) and compared component by
// component; the folder must be a strict prefix of the file.
bool resolvesInsideFolder(const std::string& folder, const std::string& file) {
    std::error_code ec;
    // Nothing there: nothing is read, and the reader says it is missing.
    if (!fs::exists(fs::symlink_status(file, ec))) return true;
    fs::path base = fs::canonical(folder, ec);
    if (ec) return false;
    fs::path target = fs::canonical(file, ec);
    if (ec) return false;
    // Folder /a/B.VO and file /a/B.VO/x agree on every folder component, so end reaches
    // base.end(); /a/B.VOx differs at the last component and is refused.
    auto [end, _] = std::mismatch(base.begin(), base.end(), target.begin(), target.end());
    // A file that resolves to the folder itself is not inside it.
    return end == base.end() && target != base;
}

std::string builtInTemplateFolder(const Paths& paths, std::string_view extension) {
    // Any other extension gives an empty path, whose listing then yields no entries.
    if (extension == bundletext::invoiceExtension) return paths.resourcesFolder() + "/" + bundletext::invoiceFolderName;
    if (extension == bundletext::reportExtension) return paths.resourcesFolder() + "/" + bundletext::reportFolderName;
    return {};
}

std::string userTemplateFolder(const Paths& paths, std::string_view extension) {
    if (extension == bundletext::invoiceExtension)
        return paths.applicationSupportFolder() + "/" + bundletext::invoiceFolderName;
    if (extension == bundletext::reportExtension)
        return paths.applicationSupportFolder() + "/" + bundletext::reportFolderName;
    return {};
}

std::vector<DXTemplateBundle> templateBundlesForType(std::string_view extension, const Paths& paths,
                                                     Logger* logger) {
    std::vector<DXTemplateBundle> bundles;
    if (extension != bundletext::invoiceExtension && extension != bundletext::reportExtension) return bundles;

    // Folder order is whatever the file system gives; sorting makes the lists (and
    // which of two same-named user bundles wins) the same on every machine.
    // A folder's name becomes a bundle's name, kept in the store and printed, so a
    // name that is not UTF-8 is not taken. A user bundle that is a link could lead
    // anywhere (even to "/"), and all of it would count as the bundle's own.
    auto entriesOf = [&](const std::string& folder, bool user) {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            std::string name = entry.path().filename().string();
            // Only entries ending with the extension are taken as bundles; other files in the
            // folder are passed over without a log line.
            if (!endsWith(name, extension)) continue;
            std::error_code linkError;
            if (!isValidUTF8(name)) {
                if (logger) logger->log(formatWithObjects(bundletext::nameNotUTF8, {folder}));
            } else if (user && entry.is_symlink(linkError)) {
                if (logger) logger->log(formatWithObjects(bundletext::bundleIsLink, {entry.path().string()}));
            } else
                names.push_back(entry.path().string());
        }
        // Plain byte-wise string order of the full paths.
        std::sort(names.begin(), names.end());
        return names;
    };
    // Every built-in bundle is added, with no name check among them.
    for (const auto& path : entriesOf(builtInTemplateFolder(paths, extension), false))
        bundles.push_back(DXTemplateBundle::initWithFile(path, logger));
    for (const auto& path : entriesOf(userTemplateFolder(paths, extension), true)) {
        DXTemplateBundle bundle = DXTemplateBundle::initWithFile(path, logger);
        // Names are compared only against bundles already listed, so a user "Plain" is dropped
        // when a built-in "Plain" exists.
        bool taken = std::any_of(bundles.begin(), bundles.end(),
                                 [&](const DXTemplateBundle& b) { return b.templateName() == bundle.templateName(); });
        if (!taken) bundles.push_back(std::move(bundle));
    }
    return bundles;
}

// Linear search in list order, so when names repeat the earlier bundle is returned; a bundle
// without a name never matches.
const DXTemplateBundle* templateBundleWithName(const std::vector<DXTemplateBundle>& bundles, std::string_view name) {
    for (const auto& b : bundles)
        if (b.templateName() && *b.templateName() == name) return &b;
    return nullptr;
}

}  // namespace vantalo
