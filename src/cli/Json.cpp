/*
 * Converts between the program's Values and JSON in both directions. Output goes through toJson,
 * which recurses into lists, dictionaries and records (records through recordToJson), and jsonText
 * prints the result. Input goes through valueFromJson, which drives nlohmann's SAX parser into
 * ValueBuilder so that numbers are typed from their own text, and which enforces the byte and
 * depth limits.
 */
#include "Json.h"

#include <cmath>
#include <ctime>

#include "formats/KeyValueObject.h"

namespace vantalo {

std::string isoDateText(Date date) {
    // The value is floored before the cast, so a fractional time before 1970 rounds down to the
    // earlier second.
    double seconds = std::floor(date.secondsSince1970);
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return buffer;
}

std::string jsonText(const nlohmann::json& json, int indent) {
    return json.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::json toJson(const Value& value) {
    switch (value.kind()) {
        case Value::Kind::None: return nullptr;
        case Value::Kind::Bool: return *value.boolValue();
        case Value::Kind::Integer: return *value.integerValue();
        case Value::Kind::Double: return *value.doubleValue();
        case Value::Kind::Decimal: return value.decimalValue()->text();
        case Value::Kind::Text: return *value.textValue();
        case Value::Kind::Date: return isoDateText(*value.dateValue());
        case Value::Kind::Bytes: return nullptr;
        case Value::Kind::List: {
            nlohmann::json array = nlohmann::json::array();
            for (const auto& item : *value.listValue()) array.push_back(toJson(item));
            return array;
        }
        case Value::Kind::Dictionary: {
            nlohmann::json object = nlohmann::json::object();
            for (const auto& [k, v] : *value.dictionaryValue()) object[k] = toJson(v);
            return object;
        }
        case Value::Kind::Object: return recordToJson(**value.objectValue());
    }
    return nullptr;
}

nlohmann::json recordToJson(const KeyValueObject& record, const std::vector<std::string>& derivedKeys) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& key : record.keys()) {
        Value v = record.valueForKey(key);
        // Bytes fields are left out of the stored keys entirely, while the named derived keys are
        // always written, as null when they hold none.
        if (v.kind() == Value::Kind::Bytes) continue;
        object[key] = toJson(v);
    }
    for (const auto& key : derivedKeys) object[key] = toJson(record.valueForKey(key));
    return object;
}

namespace {

// Builds Values straight from the parser's events, so a number's own text decides
// its kind and an exact decimal never passes through a double.
class ValueBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit ValueBuilder(size_t maxDepth) : maxDepth_(maxDepth) {}
    Value result;

    bool null() override { return add(Value()); }
    bool boolean(bool v) override { return add(Value(v)); }
    bool number_integer(number_integer_t v) override { return add(Value(static_cast<long long>(v))); }
    bool number_unsigned(number_unsigned_t v) override {
        // A value above INT64_MAX cannot be a long long, so it becomes a Decimal read from its
        // digits; 18446744073709551615 stays exact.
        if (v > uint64_t(INT64_MAX)) return add(Value(Decimal::fromText(std::to_string(v))));
        return add(Value(static_cast<long long>(v)));
    }
    // The parser passes the number's source text, so "0.1" becomes the decimal 0.1 rather than the
    // nearest double.
    bool number_float(number_float_t, const string_t& text) override { return add(Value(Decimal::fromText(text))); }
    bool string(string_t& v) override { return add(Value(v)); }
    bool binary(binary_t&) override { return add(Value()); }
    bool start_object(std::size_t) override {
        if (tooDeep()) return false;
        stack_.push_back({Value(ValueDictionary{}), {}});
        return true;
    }
    // The key is held in the open object's frame until its value arrives through add.
    bool key(string_t& k) override {
        stack_.back().key = k;
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override {
        if (tooDeep()) return false;
        stack_.push_back({Value(ValueList{}), {}});
        return true;
    }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) override {
        error = "at byte " + std::to_string(position) + ": " + e.what();
        return false;
    }
    std::string error;

private:
    bool tooDeep() {
        // The check runs before the push. With maxDepth 100, 100 containers can be open at once
        // and the 101st is refused.
        if (stack_.size() < maxDepth_) return false;
        error = "nested deeper than " + std::to_string(maxDepth_) + " levels";
        return true;
    }
    size_t maxDepth_;
    struct Frame {
        Value container;
        std::string key;
    };
    // A value with no open container is the whole document. Otherwise it goes into the innermost
    // list, or under the pending key of the innermost object.
    bool add(Value v) {
        if (stack_.empty()) {
            result = std::move(v);
            return true;
        }
        Frame& top = stack_.back();
        if (auto list = top.container.listValue()) {
            list->push_back(std::move(v));
        } else if (auto dict = top.container.dictionaryValue()) {
            (*dict)[top.key] = std::move(v);
        }
        return true;
    }
    // A finished container is popped and added to its parent like any scalar, so the stack unwinds
    // into result at the last close.
    bool close() {
        Value done = std::move(stack_.back().container);
        stack_.pop_back();
        return add(std::move(done));
    }
    std::vector<Frame> stack_;
};

}  // namespace

std::optional<Value> valueFromJson(std::string_view text, std::string& error, const JsonLimits& limits) {
    // The byte limit is checked before parsing, so oversized input is never parsed.
    if (text.size() > limits.maxBytes) {
        error = "longer than " + std::to_string(limits.maxBytes) + " bytes";
        return std::nullopt;
    }
    ValueBuilder builder(limits.maxDepth);
    bool ok = nlohmann::json::sax_parse(text, &builder);
    if (!ok) {
        // A reason recorded by parse_error or tooDeep is used first; the generic text covers a
        // stop with no recorded reason.
        error = builder.error.empty() ? "not valid JSON" : builder.error;
        return std::nullopt;
    }
    return builder.result;
}

}  // namespace vantalo
