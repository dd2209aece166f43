/*
 * Renders a standalone template file for `template render`, outside any business. The optional
 * variables file is read up to a byte limit and must parse as a JSON object. A fresh template
 * engine is then set up with the system clock, the decimal-math marker and the currency and income
 * filters, and it renders the template. Engine errors pass through a TemplateErrorLogger to the
 * error stream, and their count sets the exit code to 0 or 1.
 */
#include "TemplateRendering.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>

#include "Json.h"
#include "platform/Logger.h"
#include "templates/DXCurrencyTemplateFilter.h"
#include "templates/DXDecimalMathTemplateMarker.h"
#include "templates/DXIncomeFromMonthYear.h"
#include "templates/TemplateEngine.h"
#include "templates/TemplateErrorLogger.h"
#include "SystemClock.h"
#include "formats/strings.h"

namespace vantalo {

namespace {

constexpr const char* kToolName = "vantalo-cli";

class StreamLogger : public Logger {
public:
    explicit StreamLogger(std::ostream& err) : err_(err) {}
    void log(std::string_view line) override { err_ << printableForTerminal(line) << "\n"; }

private:
    std::ostream& err_;
};

// Error lines carry the tool's name, and the function returns 1, the failing exit code.
int fail(std::ostream& err, const std::string& message) {
    err << kToolName << ": " << printableForTerminal(message) << "\n";
    return 1;
}

// At most `limit` bytes; nullopt when the file can't be read, `tooLong` when it
// holds more. Pipes are fine: the limit, not the file's size, ends the read.
std::optional<std::string> readBounded(const std::string& path, size_t limit, bool& tooLong) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes;
    char chunk[1 << 16];
    // The loop stops once more than `limit` bytes are held, so at most one 65536-byte chunk past
    // the limit is read. Example: with limit 100, a large file's first read takes 65536 bytes and
    // tooLong is set. A file of exactly 100 bytes ends with a zero-count read and is not too long.
    while (bytes.size() <= limit && in.read(chunk, sizeof chunk).gcount() > 0)
        bytes.append(chunk, static_cast<size_t>(in.gcount()));
    // A short final read sets eof and fail but not bad, so only a real read error makes the file
    // unreadable.
    if (in.bad()) return std::nullopt;
    tooLong = bytes.size() > limit;
    return bytes;
}

}  // namespace

int renderTemplateFile(const std::string& templateFile, const std::string& varsFile, std::ostream& out,
                       std::ostream& err) {
    std::error_code error;
    if (!std::filesystem::exists(templateFile, error)) return fail(err, "cannot read the template " + templateFile);
    // A device or a pipe never ends ("/dev/zero"); a theme is a file.
    if (!std::filesystem::is_regular_file(templateFile, error))
        return fail(err, "the template " + templateFile + " is not a regular file");

    std::optional<ValueDictionary> variables;
    if (!varsFile.empty()) {
        const JsonLimits limits;
        bool tooLong = false;
        auto json = readBounded(varsFile, limits.maxBytes, tooLong);
        if (!json) return fail(err, "cannot read the variables " + varsFile);
        if (tooLong) return fail(err, varsFile + ": longer than " + std::to_string(limits.maxBytes) + " bytes");
        std::string message;
        auto parsed = valueFromJson(*json, message, limits);
        if (!parsed) return fail(err, varsFile + ": " + message);
        // Valid JSON that is an array, number or string is still refused, because the engine takes
        // a dictionary of variables.
        if (!parsed->dictionaryValue()) return fail(err, varsFile + ": the variables must be a JSON object");
        variables = std::move(*parsed->dictionaryValue());
    }

    auto engine = TemplateEngine::create();
    SystemClock clock;
    // The clock, delegate, marker and filters are all in place before the one processing call. The
    // clock and delegate are locals that live until after that call.
    engine->setClock(&clock);
    StreamLogger log(err);
    TemplateErrorLogger delegate(log);
    engine->setDelegate(&delegate);
    engine->loadMarker(std::make_shared<DXDecimalMathTemplateMarker>(*engine));
    engine->loadFilter(std::make_shared<DXCurrencyTemplateFilter>(*engine));
    engine->loadFilter(std::make_shared<DXIncomeFromMonthYear>());
    auto output = engine->processTemplateInFileAtPath(templateFile, variables ? &*variables : nullptr);
    // No output without any logged error is taken as a read failure. When errors were logged,
    // whatever output exists is still written and the exit code is 1.
    if (!output && delegate.errorCount() == 0) return fail(err, "cannot read the template " + templateFile);
    out << output.value_or("");
    return delegate.errorCount() > 0 ? 1 : 0;
}

}  // namespace vantalo
