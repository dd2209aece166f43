#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "formats/Date.h"
#include "formats/Decimal.h"

namespace vantalo {

class KeyValueObject;
class Value;

using Bytes = std::vector<uint8_t>;
using ValueList = std::vector<Value>;
using ValueDictionary = std::map<std::string, Value, std::less<>>;
using ObjectRef = std::shared_ptr<KeyValueObject>;

// The one variant the layers share: SQL binding, template variables, key-value
// access, undo of edits and CSV export all speak Value. Lists and dictionaries
// are held by value, so copying a Value copies them deeply; records are held by
// reference (Object).
class Value {
public:
    enum class Kind { None, Bool, Integer, Double, Decimal, Text, Date, Bytes, List, Dictionary, Object };

    Value() = default;
    Value(std::nullopt_t) {}
    Value(bool v) : data_(v) {}
    Value(int v) : data_(int64_t(v)) {}
    Value(long v) : data_(int64_t(v)) {}
    Value(long long v) : data_(int64_t(v)) {}
    Value(double v) : data_(v) {}
    Value(const vantalo::Decimal& v) : data_(v) {}
    Value(std::string v) : data_(std::move(v)) {}
    Value(const char* v) : data_(std::string(v)) {}
    Value(vantalo::Date v) : data_(v) {}
    Value(vantalo::Bytes v) : data_(std::move(v)) {}
    Value(ValueList v) : data_(std::move(v)) {}
    Value(ValueDictionary v) : data_(std::move(v)) {}
    Value(ObjectRef v) : data_(v ? Data(std::move(v)) : Data()) {}
    template <typename T>
    Value(const std::optional<T>& v) : Value() {
        if (v) *this = Value(*v);
    }

    Kind kind() const { return static_cast<Kind>(data_.index()); }
    bool isNone() const { return kind() == Kind::None; }

    // Typed views: nullptr when the Value holds another kind.
    const bool* boolValue() const { return std::get_if<bool>(&data_); }
    const int64_t* integerValue() const { return std::get_if<int64_t>(&data_); }
    const double* doubleValue() const { return std::get_if<double>(&data_); }
    const vantalo::Decimal* decimalValue() const { return std::get_if<vantalo::Decimal>(&data_); }
    const std::string* textValue() const { return std::get_if<std::string>(&data_); }
    const vantalo::Date* dateValue() const { return std::get_if<vantalo::Date>(&data_); }
    const vantalo::Bytes* bytesValue() const { return std::get_if<vantalo::Bytes>(&data_); }
    const ValueList* listValue() const { return std::get_if<ValueList>(&data_); }
    ValueList* listValue() { return std::get_if<ValueList>(&data_); }
    const ValueDictionary* dictionaryValue() const { return std::get_if<ValueDictionary>(&data_); }
    ValueDictionary* dictionaryValue() { return std::get_if<ValueDictionary>(&data_); }
    const ObjectRef* objectValue() const { return std::get_if<ObjectRef>(&data_); }

    bool isNumber() const {
        auto k = kind();
        return k == Kind::Bool || k == Kind::Integer || k == Kind::Double || k == Kind::Decimal;
    }

    // Conversions used where a caller wants one kind and accepts the obvious
    // equivalents; nullopt when no sensible conversion exists.
    std::optional<vantalo::Decimal> toDecimal() const;   // numbers, and text that parses
    std::optional<int64_t> toInteger() const;            // numbers (truncated), and text that parses
    std::optional<double> toDouble() const;              // numbers, and text that parses
    std::optional<bool> toBool() const;                  // numbers, "1"/"0"/"true"/"false"/"yes"/"no"

    // A short readable form for logs and messages.
    std::string description() const;

    friend bool operator==(const Value& a, const Value& b);

private:
    using Data = std::variant<std::monostate, bool, int64_t, double, vantalo::Decimal, std::string, vantalo::Date,
                              vantalo::Bytes, ValueList, ValueDictionary, ObjectRef>;
    Data data_;
};

const char* kindName(Value::Kind kind);

}  // namespace vantalo
