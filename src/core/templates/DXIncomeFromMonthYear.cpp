/*
 * Returns the filter's two arguments joined by one space when the value is a DXCompany object; any
 * other value or argument count comes back unchanged.
 */
#include "templates/DXIncomeFromMonthYear.h"

#include "model/DXCompany.h"

namespace vantalo {

Value DXIncomeFromMonthYear::filterInvoked(const std::string&, const std::vector<std::string>& args,
                                           const Value& value) {
    auto object = value.objectValue();
    if (args.size() != 2 || !object || !dynamic_cast<const DXCompany*>(object->get())) return value;
    return Value(args[0] + " " + args[1]);
}

}  // namespace vantalo
