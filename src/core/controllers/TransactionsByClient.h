#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "model/DXTransaction.h"
#include "store/RecordList.h"

namespace vantalo {

// Every transaction (deleted ones too) by the uuid of its client, kept in step by
// the list's notices alone, so a client's balance reads only that client's
// transactions however many the books hold.
class TransactionsByClient : public RecordListListener<DXTransaction> {
public:
    explicit TransactionsByClient(const RecordList<DXTransaction>& list) : list_(list) { rebuild(); }

    const std::vector<DXTransaction*>& transactionsOfClientWithUUID(std::string_view uuid) const {
        static const std::vector<DXTransaction*> none;
        auto it = byClient_.find(uuid);
        return it == byClient_.end() ? none : it->second;
    }

    void recordsInserted(size_t position, size_t count) override {
        for (size_t i = position; i < position + count; ++i) add(*list_[i], list_[i]->transactionOfClientUUID());
    }
    void recordsAboutToBeRemoved(size_t position, size_t count) override {
        for (size_t i = position; i < position + count; ++i) drop(*list_[i], list_[i]->transactionOfClientUUID());
    }
    void recordChanged(DXTransaction& t, size_t, std::string_view key, const Value& oldValue) override {
        if (key != "transactionOfClientUUID") return;
        std::optional<std::string> previous;
        if (auto text = oldValue.textValue()) previous = *text;
        drop(t, previous);
        add(t, t.transactionOfClientUUID());
    }
    void listReplaced() override { rebuild(); }

private:
    void rebuild() {
        byClient_.clear();
        // A client's transactions often follow each other (an invoice's payments,
        // an import): the entry of the one before is reused without a search.
        std::vector<DXTransaction*>* entry = nullptr;
        const std::string* entryClient = nullptr;
        for (const auto& t : list_) {
            const auto& client = t->transactionOfClientUUID();
            if (!client) continue;
            if (!entryClient || *client != *entryClient) {
                entry = &byClient_[*client];
                entryClient = &*client;
            }
            entry->push_back(t.get());
        }
    }
    void add(DXTransaction& t, const std::optional<std::string>& client) {
        if (client) byClient_[*client].push_back(&t);
    }
    void drop(const DXTransaction& t, const std::optional<std::string>& client) {
        if (!client) return;
        auto it = byClient_.find(*client);
        if (it == byClient_.end()) return;
        std::erase(it->second, &t);
        if (it->second.empty()) byClient_.erase(it);
    }

    const RecordList<DXTransaction>& list_;
    std::map<std::string, std::vector<DXTransaction*>, std::less<>> byClient_;
};

}  // namespace vantalo
