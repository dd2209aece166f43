/*
 * Reorders a template list variable in place by each element's company address: first by the rank
 * of its country name in the user's collation, then by state, then by city. The company at a
 * dotted path is read once per object into a Place. The distinct country names are ranked with an
 * ICU collator. An index permutation is then stable-sorted, and the elements are moved into that
 * order.
 */
#include "templates/DXCountryOrderTemplateMarker.h"

#include <unicode/coll.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>
#include <memory>
#include <numeric>
#include <tuple>

#include "formats/KeyValueObject.h"
#include "templates/CountryName.h"
#include "templates/TemplateEngine.h"
#include "templates/TemplatePaths.h"

namespace vantalo {

namespace {

std::optional<std::string> optionalText(const Value& value) {
    if (auto text = value.textValue()) return *text;
    return std::nullopt;
}

struct Place {
    std::string country;
    std::optional<std::string> state, city;
};

// Each distinct country's place in the user's language; byte order where no
// collator can be had.
std::map<std::string, size_t> countryRanks(const std::vector<Place>& places, const std::string& language) {
    std::vector<std::string> names;
    for (const auto& place : places) names.push_back(place.country);
    // Sorting and removing duplicates leaves each name once, in byte order; that order stands when
    // no collator can be made.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale(language.c_str()), status));
    if (collator && U_SUCCESS(status)) {
        // Names the collator calls equal keep their byte order and still get distinct ranks.
        // Comparison errors are ignored.
        std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
            UErrorCode error = U_ZERO_ERROR;
            return collator->compareUTF8(a, b, error) == UCOL_LESS;
        });
    }
    std::map<std::string, size_t> rank;
    // Ranks follow sorted position; for example, ["Spain", "France"] give France 0 and Spain 1.
    for (size_t i = 0; i < names.size(); ++i) rank.emplace(names[i], i);
    return rank;
}

}  // namespace

Value DXCountryOrderTemplateMarker::markerEncountered(const std::string&, const std::vector<std::string>& args,
                                                      TemplateRange, TemplateMarkerCall& call, const BlockFrame*) {
    // A wrong argument count or disabled output makes this a no-op. A list with fewer than two
    // elements has nothing to reorder.
    if (args.size() != 2 || !call.outputEnabled) return Value();
    Value* slot = engine_.findMutableVariable(args[0]);
    ValueList* list = slot ? slot->listValue() : nullptr;
    if (!list || list->size() < 2) return Value();

    const std::string& language = engine_.formattingLocale(LocaleCategory::Collate).localeName;
    // Many elements share a company: each is read once.
    std::map<const KeyValueObject*, Place> placeOf;
    std::vector<Place> places;
    places.reserve(list->size());
    for (const Value& element : *list) {
        Value found = valueAtPath(element, args[1]);
        auto company = found.objectValue();
        // An element with no company gets an empty country and no state or city.
        if (!company) {
            places.push_back({});
            continue;
        }
        // The place is keyed by object address, so a company shared by many elements is read once.
        auto [it, added] = placeOf.try_emplace(company->get());
        if (added)
            it->second = Place{countryNameOfCompany(**company, language),
                               optionalText((*company)->valueForKey("addressState")),
                               optionalText((*company)->valueForKey("addressCity"))};
        places.push_back(it->second);
    }
    const auto rank = countryRanks(places, language);

    std::vector<size_t> order(list->size());
    std::iota(order.begin(), order.end(), size_t(0));
    auto key = [&](size_t i) {
        const Place& p = places[i];
        // std::tie compares by reference, with no copies. For state and city, none sorts before
        // any text.
        return std::tie(rank.at(p.country), p.state, p.city);
    };
    // Indices are sorted rather than elements, so each one stays aligned with its place. For
    // example, ranks 1,0,1 give the order 1,0,2.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key(a) < key(b); });
    ValueList sorted;
    sorted.reserve(list->size());
    // Elements are moved, not copied, and the sorted list then replaces the old one.
    for (size_t i : order) sorted.push_back(std::move((*list)[i]));
    *list = std::move(sorted);
    return Value();
}

}  // namespace vantalo
