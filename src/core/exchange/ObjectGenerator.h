#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "formats/Decimal.h"

namespace vantalo {

class AppController;

namespace objectgeneratortext {
inline constexpr const char* timeElapsed = "Time elapsed: %.1f seconds.";
inline constexpr const char* chargeNote = "From Invoice Number:%@";
inline constexpr const char* paymentNote = "For Invoice Number:%@";
}  // namespace objectgeneratortext

// How many records to make, each count per owner: clients per business, to-dos
// and invoices per client, line items per invoice, categories and expenses per
// business.
struct GeneratorCounts {
    int64_t businesses = 1;
    int64_t clients = 0;
    int64_t toDos = 0;
    int64_t invoices = 0;
    int64_t items = 0;
    int64_t categories = 0;
    int64_t expenses = 0;
    struct Tax {
        std::string label;
        Decimal rate;
    };
    std::optional<Tax> tax1, tax2;

    // Records in all; what the counts ask for before anything is made.
    int64_t totalRecords() const;
};

// The stress-test generator: replaces the whole data set with numbered records
// ("Business 1", "Client 1", ...), each invoice published with its charge and
// paid with a payment. Large sets are the point, so the lists are built whole
// and installed at once, without undo steps; the caller saves once, through the
// ordinary save, which then writes every record.
class ObjectGenerator {
public:
    explicit ObjectGenerator(AppController& app);

    // True when the data set holds anything beyond the untouched first business
    // of a new store: what replacing would lose.
    bool dataSetHoldsData() const;

    // Builds and installs the new data set; the next save empties the store's
    // record tables and writes it, in one transaction after a backup, so that the
    // store holds either the old set or the new one.
    void replaceDataSet(const GeneratorCounts& counts);

private:
    AppController& app_;
};

}  // namespace vantalo
