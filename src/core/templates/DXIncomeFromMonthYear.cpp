#include "templates/DXIncomeFromMonthYear.h"

namespace vantalo {

Value DXIncomeFromMonthYear::filterInvoked(const std::string&, const std::vector<std::string>& args,
                                           const Value& value) {
    if (args.size() != 2 || !value.objectValue()) return value;
    return Value(args[0] + " " + args[1]);
}

}  // namespace vantalo
