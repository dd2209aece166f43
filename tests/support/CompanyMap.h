/*
 * Answers CompanyLookup queries from an in-memory map of companies keyed by uuid, so tests can
 * resolve companies and their clients with no store behind them.
 */
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/DXCompany.h"
#include "model/RecordContext.h"

namespace vantalo::test {

// Answers company lookups from a plain map by uuid, as the application would.
struct CompanyMap : CompanyLookup {
    // The transparent comparator lets `find` take a string_view without building a std::string.
    std::map<std::string, std::shared_ptr<DXCompany>, std::less<>> companies;

    // An unknown uuid gives nullptr, and a deleted company is still returned.
    std::shared_ptr<DXCompany> companyWithUUID(std::string_view uuid) const override {
        auto it = companies.find(uuid);
        return it == companies.end() ? nullptr : it->second;
    }
    // Scans every entry and skips deleted companies, so the result is in uuid key order.
    std::vector<std::shared_ptr<DXCompany>> clientsOfBusinessWithUUID(std::string_view uuid) const override {
        std::vector<std::shared_ptr<DXCompany>> list;
        for (const auto& [key, company] : companies)
            if (!company->isDeleted() && company->clientOfBusinessUUID() == uuid) list.push_back(company);
        return list;
    }
};

}  // namespace vantalo::test
