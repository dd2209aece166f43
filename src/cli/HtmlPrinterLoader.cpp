/*
 * Finds and loads the PDF module at run time and asks its factory function for an HtmlPrinter.
 * Candidate paths are gathered in order, the environment override first and then paths relative to
 * the running executable. The first candidate that exists decides the outcome.
 */
#include "HtmlPrinterLoader.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/HtmlPrinter.h"

#ifndef VANTALO_PDF_MODULE_FROM_BINDIR
#define VANTALO_PDF_MODULE_FROM_BINDIR "../lib/vantalo"
#endif

namespace vantalo {

namespace fs = std::filesystem;

namespace {
constexpr const char* kModuleName = "libvantalo-pdf.so";
constexpr const char* kFactory = "vantalo_create_html_printer";
}  // namespace

std::unique_ptr<HtmlPrinter> loadHtmlPrinter(std::string& error) {
    std::vector<fs::path> candidates;
    if (const char* explicitPath = std::getenv("VANTALO_PDF_MODULE"); explicitPath && *explicitPath)
        candidates.emplace_back(explicitPath);
    std::error_code ec;
    // /proc/self/exe gives the executable's real path on Linux; when it cannot be read, only the
    // environment path is tried.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        candidates.push_back(exe.parent_path() / kModuleName);
        candidates.push_back(exe.parent_path() / VANTALO_PDF_MODULE_FROM_BINDIR / kModuleName);
    }
    for (const auto& path : candidates) {
        if (!fs::exists(path, ec)) continue;
        // The module stays loaded for the life of the process: Qt cannot be unloaded.
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        // A path that exists but fails to load is reported at once, and later candidates are not
        // tried.
        if (!handle) {
            const char* why = ::dlerror();
            error = "could not load " + path.string() + ": " + (why ? why : "unknown error");
            return nullptr;
        }
        auto factory = reinterpret_cast<HtmlPrinter* (*)()>(::dlsym(handle, kFactory));
        if (!factory) {
            error = path.string() + " is not the PDF module";
            return nullptr;
        }
        std::unique_ptr<HtmlPrinter> printer(factory());
        // The factory may return null, which is passed on with this error.
        if (!printer) error = "the PDF module could not start its browser engine";
        return printer;
    }
    error = std::string("the PDF module ") + kModuleName + " was not found beside the program or in its library folder";
    return nullptr;
}

}  // namespace vantalo
