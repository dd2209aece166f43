#pragma once

#include <set>
#include <string>
#include <string_view>

#include "models/RecordTableModel.h"
#include "store/RecordList.h"

namespace vantalo {

// Keeps a model of a filtered, sorted view of a record list in step with the
// list's notices alone: an insertion, removal or replacement brings the rows to
// the view again (row by row), an edit redraws the record's row, and an edit of a
// key the filter or the order reads (`reshapingKeys`) also brings the rows to
// the view.
template <typename T>
class ListFollower : public RecordListListener<T> {
public:
    ListFollower(RecordList<T>& list, RecordTableModel& model, std::set<std::string, std::less<>> reshapingKeys)
        : list_(list), model_(model), reshaping_(std::move(reshapingKeys)) {
        list_.addListener(this);
    }
    ~ListFollower() override { list_.removeListener(this); }
    ListFollower(const ListFollower&) = delete;
    ListFollower& operator=(const ListFollower&) = delete;

    void recordsInserted(size_t, size_t) override { model_.resync(); }
    void recordsRemoved(size_t, size_t) override { model_.resync(); }
    void listReplaced() override { model_.resync(); }
    void recordChanged(T& record, size_t, std::string_view key, const Value&) override {
        model_.recordChanged(&record);
        if (reshaping_.count(key)) model_.resync();
    }

private:
    RecordList<T>& list_;
    RecordTableModel& model_;
    std::set<std::string, std::less<>> reshaping_;
};

}  // namespace vantalo
