#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/Value.h"

namespace vantalo {

class Logger;
class Paths;

namespace bundletext {
inline constexpr const char* invoiceExtension = ".VOInvoiceTemplate";
inline constexpr const char* reportExtension = ".VOReportTemplate";
inline constexpr const char* infoPlist = "Info.plist";
inline constexpr const char* templateFile = "template.html";
inline constexpr const char* invoiceFolderName = "InvoiceTemplates";
inline constexpr const char* reportFolderName = "ReportTemplates";
inline constexpr const char* didNotInit = "Did not properly init %@. Could not find proper template bundle at %@";
// Our own log line for an Info.plist that is there but cannot be used.
inline constexpr const char* unreadableInfoPlist = "Could not read %@: %@";
inline constexpr const char* leadsOutside = "it leads outside its bundle";
// Our own log lines for folder entries that are not taken as bundles.
inline constexpr const char* nameNotUTF8 = "Skipped a template folder in %@ whose name is not valid UTF-8 text";
inline constexpr const char* bundleIsLink = "Skipped %@: a template bundle that is a symbolic link";
}  // namespace bundletext

// Info.plist keys.
namespace bundlekey {
inline constexpr const char* version = "Version";
inline constexpr const char* minimumAppVersion = "DXMinimumAppVersion";
inline constexpr const char* creatorName = "CreatorName";
inline constexpr const char* creatorHomePage = "CreatorHomePage";
inline constexpr const char* shortDescription = "ShortDescription";
inline constexpr const char* templateIdentifier = "TemplateIdentifier";
inline constexpr const char* requiredDataSet = "RequiredDataSet";
// "Reminder" in an invoice theme's list: it prints payment reminders, not invoices.
inline constexpr const char* templateKind = "DXTemplateKind";
inline constexpr const char* reminderKind = "Reminder";
inline constexpr const char* labels = "DXLabels";
inline constexpr const char* label = "DXLabel";
inline constexpr const char* labelValues = "DXLabelValues";
inline constexpr const char* english = "en";
}  // namespace bundlekey

// An invoice theme or a report template: a folder named "<name>.VOInvoiceTemplate"
// or "<name>.VOReportTemplate" holding "template.html" and an "Info.plist". Fields
// the plist does not give (or gives with the wrong type) stay absent.
class DXTemplateBundle {
public:
    // Limits on the Info.plist a bundle may bring: it comes from whoever made the
    // theme, and libplist parses nested containers recursively.
    static constexpr size_t kMaximumInfoPlistBytes = 256 * 1024;
    static constexpr size_t kMaximumBinaryInfoPlistBytes = 64 * 1024;
    static constexpr int kMaximumInfoPlistDepth = 32;
    // Values the list may expand to, shared ones counted at each place.
    static constexpr size_t kMaximumInfoPlistNodes = 100'000;

    DXTemplateBundle() = default;
    // Reads the folder at `path`. Nothing there: an empty bundle and the log line.
    // No or an unreadable Info.plist: only the name and the path.
    static DXTemplateBundle initWithFile(const std::string& path, Logger* logger = nullptr);

    const std::optional<std::string>& templateName() const { return templateName_; }
    void setTemplateName(std::optional<std::string> v) { templateName_ = std::move(v); }
    const std::optional<std::string>& creatorName() const { return creatorName_; }
    void setCreatorName(std::optional<std::string> v) { creatorName_ = std::move(v); }
    const std::optional<std::string>& creatorHomePage() const { return creatorHomePage_; }
    void setCreatorHomePage(std::optional<std::string> v) { creatorHomePage_ = std::move(v); }
    const std::optional<std::string>& pathToBundle() const { return pathToBundle_; }
    void setPathToBundle(std::optional<std::string> v) { pathToBundle_ = std::move(v); }
    // Numbers as the plist gives them (integer or real); none when absent.
    const Value& version() const { return version_; }
    void setVersion(Value v) { version_ = std::move(v); }
    const Value& minimumAppVersion() const { return minimumAppVersion_; }
    void setMinimumAppVersion(Value v) { minimumAppVersion_ = std::move(v); }
    const std::optional<std::string>& shortDescription() const { return shortDescription_; }
    void setShortDescription(std::optional<std::string> v) { shortDescription_ = std::move(v); }
    const std::optional<std::string>& templateIdentifier() const { return templateIdentifier_; }
    void setTemplateIdentifier(std::optional<std::string> v) { templateIdentifier_ = std::move(v); }
    // "RequiredDataSet": the data sets a report template needs.
    const std::optional<std::string>& dataSet() const { return dataSet_; }
    void setDataSet(std::optional<std::string> v) { dataSet_ = std::move(v); }
    // "DXTemplateKind": a reminder theme is installed and listed like an invoice theme.
    const std::optional<std::string>& templateKind() const { return templateKind_; }
    void setTemplateKind(std::optional<std::string> v) { templateKind_ = std::move(v); }
    bool isReminderTheme() const { return templateKind_ && *templateKind_ == bundlekey::reminderKind; }
    // "DXLabels" as read: a list of dictionaries ("DXLabel", "DXLabelValues").
    const std::optional<ValueList>& labels() const { return labels_; }
    void setLabels(std::optional<ValueList> v) { labels_ = std::move(v); }

    // The default word pairs the bundle declares: name -> the "en" text, in plist
    // order; entries without a text name or an "en" text are left out.
    std::vector<std::pair<std::string, std::string>> defaultWordPairs() const;
    // pathToBundle + "/template.html"; empty for an empty bundle, and when the file
    // there is a link that leads outside the bundle.
    std::string pathToTemplate() const;

private:
    std::optional<std::string> templateName_;
    std::optional<std::string> creatorName_;
    std::optional<std::string> creatorHomePage_;
    std::optional<std::string> pathToBundle_;
    Value version_;
    Value minimumAppVersion_;
    std::optional<std::string> shortDescription_;
    std::optional<std::string> templateIdentifier_;
    std::optional<std::string> dataSet_;
    std::optional<std::string> templateKind_;
    std::optional<ValueList> labels_;
};

// The built-in folder of a kind (resources/InvoiceTemplates, resources/ReportTemplates)
// and the user's (beside the store); empty for any other extension.
std::string builtInTemplateFolder(const Paths& paths, std::string_view extension);
std::string userTemplateFolder(const Paths& paths, std::string_view extension);

// The bundles of a kind: every built-in one in folder order, then each user one
// whose name no bundle listed before has. Any other extension: an empty list.
std::vector<DXTemplateBundle> templateBundlesForType(std::string_view extension, const Paths& paths,
                                                     Logger* logger = nullptr);

// Whether `file` (which need not exist) stays inside `folder` once every symbolic
// link on its way is followed. A bundle's files are read only when it does.
bool resolvesInsideFolder(const std::string& folder, const std::string& file);

// The first bundle of the list named `name`, or null.
const DXTemplateBundle* templateBundleWithName(const std::vector<DXTemplateBundle>& bundles, std::string_view name);

// Reads a property list (XML or binary) within the size and depth limits above;
// none with `error` set when it cannot be read. Shared with the other plist readers.
std::optional<Value> readPropertyListFile(const std::string& path, std::string* error = nullptr);

}  // namespace vantalo
