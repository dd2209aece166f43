#pragma once

#include <memory>
#include <string>
#include <vector>

#include "formats/KeyValueObject.h"
#include "templates/TemplateEngine.h"
#include "templates/TemplateEngineDelegate.h"

namespace vantalo::test {

// A record whose properties are the entries of a dictionary; stands in for the
// application's records wherever a test only needs key-value access.
class DictionaryRecord : public KeyValueObject {
public:
    explicit DictionaryRecord(ValueDictionary properties) : properties_(std::move(properties)) {}
    static ObjectRef make(ValueDictionary properties) { return std::make_shared<DictionaryRecord>(std::move(properties)); }

    Value valueForKey(std::string_view key) const override;
    bool hasKey(std::string_view key) const override { return properties_.find(key) != properties_.end(); }
    SetValueResult setValueForKey(std::string_view key, const Value& value) override;
    std::vector<std::string> keys() const override;
    std::string objectDescription() const override { return "record"; }

    int setCount = 0;  // how often a property was set

private:
    ValueDictionary properties_;
};

// Records everything the engine tells its delegate.
struct RecordingDelegate : TemplateEngineDelegate {
    struct Error {
        int code;
        std::string description;
        bool continuing;
        TemplateEngineError error;  // as told, with its position
    };
    std::vector<Error> errors;
    std::vector<std::string> events;  // "start:if", "end:if"
    int finished = 0;

    void templateEngineBlockStarted(TemplateEngine&, const BlockFrame& block) override {
        events.push_back("start:" + block.name);
    }
    void templateEngineBlockEnded(TemplateEngine&, const BlockFrame& block) override {
        events.push_back("end:" + block.name);
    }
    void templateEngineFinishedProcessingTemplate(TemplateEngine&) override { ++finished; }
    void templateEngineEncounteredError(TemplateEngine&, const TemplateEngineError& error, bool continuing) override {
        errors.push_back({error.code, error.description, continuing, error});
    }
    std::vector<int> codes() const {
        std::vector<int> out;
        for (const auto& e : errors) out.push_back(e.code);
        return out;
    }
};

// The variables most cases render with.
ValueDictionary sampleVariables();

// An engine with a fixed locale and time zone, so output is the same everywhere.
std::unique_ptr<TemplateEngine> makeTestEngine(RecordingDelegate& delegate);

}  // namespace vantalo::test
