#pragma once

#include <cstddef>

#include "formats/Date.h"

namespace vantalo {

class DXDatabase;
class SaveJournal;

// What the save walks, one after another inside its transaction: a controller's
// record list, the one tracker the lists inside records of a kind report to, the
// records taken out of their lists. Each knows what changed since the last save,
// so the save never visits a record that did not.
class SaveableRecords {
public:
    virtual ~SaveableRecords() = default;
    virtual size_t recordsNeedingSave() const = 0;
    virtual void saveChanges(DXDatabase& db, Date now, SaveJournal& journal) = 0;
};

}  // namespace vantalo
