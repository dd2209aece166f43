#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "formats/KeyValueObject.h"
#include "formats/ShortKeyHash.h"
#include "formats/Value.h"

namespace vantalo {

// How a C++ field type travels as a Value. fromValue accepts the obvious
// equivalents (text "8.25" for a Decimal, 1/0 for a bool) and says no otherwise.
template <typename V>
struct ValueTraits;

template <>
struct ValueTraits<std::string> {
    static constexpr Value::Kind kind = Value::Kind::Text;
    static Value toValue(const std::string& v) { return Value(v); }
    static std::optional<std::string> fromValue(const Value& v) {
        if (auto t = v.textValue()) return *t;
        if (v.isNone()) return std::string();
        return std::nullopt;
    }
};

template <>
struct ValueTraits<bool> {
    static constexpr Value::Kind kind = Value::Kind::Bool;
    static Value toValue(bool v) { return Value(v); }
    static std::optional<bool> fromValue(const Value& v) { return v.toBool(); }
};

template <>
struct ValueTraits<int64_t> {
    static constexpr Value::Kind kind = Value::Kind::Integer;
    static Value toValue(int64_t v) { return Value(static_cast<long long>(v)); }
    static std::optional<int64_t> fromValue(const Value& v) { return v.toInteger(); }
};

template <>
struct ValueTraits<int32_t> {
    static constexpr Value::Kind kind = Value::Kind::Integer;
    static Value toValue(int32_t v) { return Value(static_cast<long long>(v)); }
    static std::optional<int32_t> fromValue(const Value& v) {
        auto i = v.toInteger();
        if (!i || *i < INT32_MIN || *i > INT32_MAX) return std::nullopt;
        return static_cast<int32_t>(*i);
    }
};

template <>
struct ValueTraits<double> {
    static constexpr Value::Kind kind = Value::Kind::Double;
    static Value toValue(double v) { return Value(v); }
    static std::optional<double> fromValue(const Value& v) { return v.toDouble(); }
};

template <>
struct ValueTraits<Decimal> {
    static constexpr Value::Kind kind = Value::Kind::Decimal;
    static Value toValue(const Decimal& v) { return Value(v); }
    static std::optional<Decimal> fromValue(const Value& v) { return v.toDecimal(); }
};

template <>
struct ValueTraits<Date> {
    static constexpr Value::Kind kind = Value::Kind::Date;
    static Value toValue(Date v) { return Value(v); }
    static std::optional<Date> fromValue(const Value& v) {
        if (auto d = v.dateValue()) return *d;
        if (v.kind() == Value::Kind::Double || v.kind() == Value::Kind::Integer) return Date{*v.toDouble()};
        return std::nullopt;
    }
};

template <>
struct ValueTraits<Bytes> {
    static constexpr Value::Kind kind = Value::Kind::Bytes;
    static Value toValue(const Bytes& v) { return Value(v); }
    static std::optional<Bytes> fromValue(const Value& v) {
        if (auto b = v.bytesValue()) return *b;
        if (v.isNone()) return Bytes();
        return std::nullopt;
    }
};

template <>
struct ValueTraits<ValueList> {
    static constexpr Value::Kind kind = Value::Kind::List;
    static Value toValue(const ValueList& v) { return Value(v); }
    static std::optional<ValueList> fromValue(const Value& v) {
        if (auto l = v.listValue()) return *l;
        if (v.isNone()) return ValueList();
        return std::nullopt;
    }
};

template <>
struct ValueTraits<ValueDictionary> {
    static constexpr Value::Kind kind = Value::Kind::Dictionary;
    static Value toValue(const ValueDictionary& v) { return Value(v); }
    static std::optional<ValueDictionary> fromValue(const Value& v) {
        if (auto d = v.dictionaryValue()) return *d;
        if (v.isNone()) return ValueDictionary();
        return std::nullopt;
    }
};

template <>
struct ValueTraits<Value> {
    static constexpr Value::Kind kind = Value::Kind::None;
    static Value toValue(const Value& v) { return v; }
    static std::optional<Value> fromValue(const Value& v) { return v; }
};

// "T or none": none maps to nullopt both ways.
template <typename V>
struct ValueTraits<std::optional<V>> {
    static constexpr Value::Kind kind = ValueTraits<V>::kind;
    static Value toValue(const std::optional<V>& v) { return v ? ValueTraits<V>::toValue(*v) : Value(); }
    static std::optional<std::optional<V>> fromValue(const Value& v) {
        if (v.isNone()) return std::optional<V>();
        auto inner = ValueTraits<V>::fromValue(v);
        if (!inner) return std::nullopt;
        return std::optional<V>(std::move(*inner));
    }
};

namespace detail {
template <typename F>
struct IsOptional : std::false_type {};
template <typename V>
struct IsOptional<std::optional<V>> : std::true_type {};

}  // namespace detail

// The values a stored property accepts beyond its type: the record's own rules,
// checked for every caller that sets through the table (the command-line tool,
// templates, undo), so a value the store would refuse on the next load never gets in.
template <typename V>
struct Accepts {
    std::function<bool(const V&)> test;
    std::string description;  // "1, 2, 3 or 4", "0 or more"
};

template <typename V>
Accepts<V> oneOf(std::vector<V> values) {
    std::string text;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) text += i + 1 == values.size() ? " or " : ", ";
        if constexpr (std::is_same_v<V, std::string>)
            text += values[i];
        else
            text += std::to_string(values[i]);
    }
    return {[values](const V& v) { return std::find(values.begin(), values.end(), v) != values.end(); }, text};
}

template <typename V>
Accepts<V> atLeast(V minimum) {
    return {[minimum](const V& v) { return v >= minimum; }, std::to_string(minimum) + " or more"};
}

template <typename V>
Accepts<V> between(V minimum, V maximum) {
    return {[minimum, maximum](const V& v) { return v >= minimum && v <= maximum; },
            std::to_string(minimum) + " to " + std::to_string(maximum)};
}

// One table per record class: property name -> getter and (for stored
// properties) setter. Every property is written once, here; templates, undo and
// the command-line tool all go through it.
class PropertyTable {
public:
    struct Property {
        std::string name;
        Value::Kind kind = Value::Kind::None;
        bool optional = false;  // accepts none
        std::function<Value(const KeyValueObject&)> get;
        std::function<SetValueResult(KeyValueObject&, const Value&)> set;  // empty: read-only
        std::string accepts;  // the accepted values when narrower than the type; empty: any
    };

    // A stored property with a getter and a setter (member functions of T or a
    // base, or callables); the getter's type is the property's type.
    template <typename T, typename Getter, typename Setter>
    PropertyTable& property(std::string name, Getter getter, Setter setter) {
        using Field = std::remove_cvref_t<std::invoke_result_t<Getter, const T&>>;
        Property p;
        p.name = name;
        p.kind = ValueTraits<Field>::kind;
        p.optional = isOptional<Field>();
        p.get = [getter](const KeyValueObject& o) {
            return ValueTraits<Field>::toValue(std::invoke(getter, static_cast<const T&>(o)));
        };
        p.set = [setter](KeyValueObject& o, const Value& v) {
            auto converted = ValueTraits<Field>::fromValue(v);
            if (!converted) return SetValueResult::WrongType;
            // A setter that can refuse a value says so; any other accepts it.
            if constexpr (std::is_same_v<std::invoke_result_t<Setter, T&, Field>, SetValueResult>) {
                return std::invoke(setter, static_cast<T&>(o), std::move(*converted));
            } else {
                std::invoke(setter, static_cast<T&>(o), std::move(*converted));
                return SetValueResult::Ok;
            }
        };
        add(std::move(p));
        return *this;
    }

    // A stored property whose values are limited by the record's rules.
    template <typename T, typename Getter, typename Setter, typename V>
    PropertyTable& property(std::string name, Getter getter, Setter setter, Accepts<V> accepts) {
        using Field = std::remove_cvref_t<std::invoke_result_t<Getter, const T&>>;
        static_assert(std::is_same_v<Field, V>, "the accepted values must be of the property's type");
        property<T>(name, getter, setter);
        Property p = *find(name);
        p.accepts = accepts.description;
        p.set = [setter, test = std::move(accepts.test)](KeyValueObject& o, const Value& v) {
            auto converted = ValueTraits<Field>::fromValue(v);
            if (!converted) return SetValueResult::WrongType;
            if (!test(*converted)) return SetValueResult::OutOfRange;
            std::invoke(setter, static_cast<T&>(o), std::move(*converted));
            return SetValueResult::Ok;
        };
        add(std::move(p));
        return *this;
    }

    // A derived property: read-only, any callable returning something Value accepts.
    template <typename T, typename Getter>
    PropertyTable& derived(std::string name, Getter getter) {
        using R = std::remove_cvref_t<std::invoke_result_t<Getter, const T&>>;
        Property p;
        p.name = name;
        p.kind = ValueTraits<R>::kind;
        p.get = [getter](const KeyValueObject& o) {
            return ValueTraits<R>::toValue(std::invoke(getter, static_cast<const T&>(o)));
        };
        add(std::move(p));
        return *this;
    }

    // Puts a rule of the record's state before a stored property's own: a change
    // `refuses` answers a result for is refused with it (a published invoice's
    // currency cannot change); setting the value the property has is always fine.
    PropertyTable& guard(std::string_view name,
                         std::function<std::optional<SetValueResult>(const KeyValueObject&)> refuses) {
        const Property* found = find(name);
        if (!found || !found->set) return *this;
        Property p = *found;
        p.set = [inner = p.set, get = p.get, refuses = std::move(refuses)](KeyValueObject& o, const Value& v) {
            if (auto refused = refuses(o); refused && !(get(o) == v)) return *refused;
            return inner(o, v);
        };
        add(std::move(p));
        return *this;
    }

    // Takes every property of a base class's table.
    PropertyTable& inherit(const PropertyTable& base) {
        for (const auto& p : base.properties_) add(p);
        return *this;
    }

    const Property* find(std::string_view name) const {
        auto it = index_.find(name);
        return it == index_.end() ? nullptr : &properties_[it->second];
    }
    const std::vector<Property>& properties() const { return properties_; }

    Value get(const KeyValueObject& o, std::string_view name) const {
        const Property* p = find(name);
        return p ? p->get(o) : Value();
    }
    SetValueResult set(KeyValueObject& o, std::string_view name, const Value& v) const {
        const Property* p = find(name);
        if (!p) return SetValueResult::UnknownKey;
        if (!p->set) return SetValueResult::ReadOnly;
        return p->set(o, v);
    }
    std::vector<std::string> storedKeys() const {
        std::vector<std::string> keys;
        for (const auto& p : properties_)
            if (p.set) keys.push_back(p.name);
        return keys;
    }

private:
    template <typename F>
    static constexpr bool isOptional() {
        return detail::IsOptional<F>::value;
    }

    void add(Property p) {
        auto it = index_.find(p.name);
        if (it != index_.end()) {
            properties_[it->second] = std::move(p);  // a subclass redefines a base property
            return;
        }
        index_.emplace(p.name, properties_.size());
        properties_.push_back(std::move(p));
    }

    // Templates look a property up by name for every value they print.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return shortKeyHash(name); }
    };
    std::vector<Property> properties_;
    std::unordered_map<std::string, size_t, NameHash, std::equal_to<>> index_;
};

}  // namespace vantalo
