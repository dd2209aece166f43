#include "templates/DXTemplateBundle.h"

#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "formats/strings.h"
#include "platform/Logger.h"
#include "platform/Paths.h"

namespace vantalo {

namespace fs = std::filesystem;

namespace {

struct PlistDeleter {
    void operator()(plist_t node) const {
        if (node) plist_free(node);
    }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// NSDate counts from 2001-01-01 00:00:00 UTC.
constexpr double kReferenceDateOffset = 978307200.0;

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
            for (;;) {
                char* key = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, it, &key, &item);
                if (!item) {
                    free(key);
                    break;
                }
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

// How deeply the XML form nests its containers, counted without parsing.
int xmlNestingDepth(std::string_view text) {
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

std::optional<std::string> textOf(const ValueDictionary& dict, const char* key) {
    auto it = dict.find(key);
    if (it == dict.end()) return std::nullopt;
    if (auto t = it->second.textValue()) return *t;
    return std::nullopt;
}

Value numberOf(const ValueDictionary& dict, const char* key) {
    auto it = dict.find(key);
    if (it == dict.end() || !it->second.isNumber()) return Value();
    return it->second;
}

// Whether every text and key of a property list is UTF-8.
bool textIsUTF8(const Value& value) {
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

std::optional<Value> readPropertyListFile(const std::string& path, std::string* error) {
    auto fail = [&](std::string message) -> std::optional<Value> {
        if (error) *error = std::move(message);
        return std::nullopt;
    };
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    if (ec) return fail("the file cannot be read");
    if (size > DXTemplateBundle::kMaximumInfoPlistBytes) return fail("the file is larger than its limit");
    std::ifstream in(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return fail("the file cannot be read");
    if (data.size() > DXTemplateBundle::kMaximumInfoPlistBytes) return fail("the file is larger than its limit");
    bool binary = data.starts_with("bplist00");
    if (binary && data.size() > DXTemplateBundle::kMaximumBinaryInfoPlistBytes)
        return fail("the file is larger than its limit");
    if (!binary && xmlNestingDepth(data) > DXTemplateBundle::kMaximumInfoPlistDepth)
        return fail("the property list nests too deeply");
    plist_t raw = nullptr;
    if (binary) {
        plist_from_bin(data.data(), static_cast<uint32_t>(data.size()), &raw);
        // libplist aborts when asked for a dictionary key it read from a binary
        // list with a NUL inside the key; the same tree written as XML and read
        // back has consistent keys, so the keys are read from that.
        char* xml = nullptr;
        uint32_t length = 0;
        if (raw) plist_to_xml(raw, &xml, &length);
        PlistPtr binaryRoot(raw);
        raw = nullptr;
        if (xml) plist_from_xml(xml, length, &raw);
        free(xml);
    } else
        plist_from_xml(data.data(), static_cast<uint32_t>(data.size()), &raw);
    PlistPtr root(raw);
    if (!root) return fail("it is not a property list");
    Value value = valueOf(root.get());
    if (!textIsUTF8(value)) return fail("it holds text that is not valid UTF-8");
    return value;
}

DXTemplateBundle DXTemplateBundle::initWithFile(const std::string& path, Logger* logger) {
    DXTemplateBundle bundle;
    std::error_code ec;
    if (path.empty() || !fs::exists(path, ec)) {
        if (logger) logger->log(formatWithObjects(bundletext::didNotInit, {"DXTemplateBundle", path}));
        return bundle;
    }
    bundle.pathToBundle_ = path;
    bundle.templateName_ = fs::path(path).stem().string();

    // Only an entry named exactly "Info.plist" counts, whatever the file system's case rules.
    bool hasInfo = false;
    for (const auto& entry : fs::directory_iterator(path, ec))
        if (entry.path().filename() == bundletext::infoPlist) {
            hasInfo = true;
            break;
        }
    if (!hasInfo) return bundle;

    std::string infoPath = path + "/" + bundletext::infoPlist;
    std::string error;
    auto info = readPropertyListFile(infoPath, &error);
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
    if (auto it = dict->find(bundlekey::labels); it != dict->end())
        if (auto list = it->second.listValue()) bundle.labels_ = *list;
    return bundle;
}

std::vector<std::pair<std::string, std::string>> DXTemplateBundle::defaultWordPairs() const {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!labels_) return pairs;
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
    return pathToBundle_ ? *pathToBundle_ + "/" + bundletext::templateFile : std::string();
}

std::string builtInTemplateFolder(const Paths& paths, std::string_view extension) {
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
    auto entriesOf = [&](const std::string& folder) {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            std::string name = entry.path().filename().string();
            if (endsWith(name, extension)) names.push_back(entry.path().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    for (const auto& path : entriesOf(builtInTemplateFolder(paths, extension)))
        bundles.push_back(DXTemplateBundle::initWithFile(path, logger));
    for (const auto& path : entriesOf(userTemplateFolder(paths, extension))) {
        DXTemplateBundle bundle = DXTemplateBundle::initWithFile(path, logger);
        bool taken = std::any_of(bundles.begin(), bundles.end(),
                                 [&](const DXTemplateBundle& b) { return b.templateName() == bundle.templateName(); });
        if (!taken) bundles.push_back(std::move(bundle));
    }
    return bundles;
}

const DXTemplateBundle* templateBundleWithName(const std::vector<DXTemplateBundle>& bundles, std::string_view name) {
    for (const auto& b : bundles)
        if (b.templateName() && *b.templateName() == name) return &b;
    return nullptr;
}

}  // namespace vantalo
