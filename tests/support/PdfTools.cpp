#include "support/PdfTools.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/TempDir.h"

namespace vantalo::test {

namespace {
std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

std::string lineAfter(const std::string& info, const std::string& key) {
    std::istringstream lines(info);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(key, 0) == 0) {
            std::string value = line.substr(key.size());
            value.erase(0, value.find_first_not_of(' '));
            return value;
        }
    return {};
}
}  // namespace

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string pdfText(const Bytes& pdf) {
    TempDir dir;
    writeFile(dir.file("in.pdf"), pdf);
    return run("pdftotext -layout '" + dir.file("in.pdf") + "' - 2>/dev/null");
}

std::string pdfInfo(const Bytes& pdf) {
    TempDir dir;
    writeFile(dir.file("in.pdf"), pdf);
    return run("pdfinfo '" + dir.file("in.pdf") + "' 2>/dev/null");
}

int pdfPageCount(const Bytes& pdf) {
    std::string pages = lineAfter(pdfInfo(pdf), "Pages:");
    return pages.empty() ? 0 : std::atoi(pages.c_str());
}

TextBox pdfTextBoxOfFirstPage(const Bytes& pdf) {
    TempDir dir;
    writeFile(dir.file("in.pdf"), pdf);
    std::string html = run("pdftotext -f 1 -l 1 -bbox '" + dir.file("in.pdf") + "' - 2>/dev/null");
    TextBox box;
    auto number = [&](size_t from, const char* key) {
        size_t at = html.find(key, from);
        return at == std::string::npos ? 0.0 : std::atof(html.c_str() + at + std::strlen(key));
    };
    for (size_t at = html.find("<word "); at != std::string::npos; at = html.find("<word ", at + 1)) {
        box.xMin = std::min(box.xMin, number(at, "xMin=\""));
        box.yMin = std::min(box.yMin, number(at, "yMin=\""));
        box.xMax = std::max(box.xMax, number(at, "xMax=\""));
        box.yMax = std::max(box.yMax, number(at, "yMax=\""));
    }
    return box;
}

std::string pdfPageSize(const Bytes& pdf) { return lineAfter(pdfInfo(pdf), "Page size:"); }

}  // namespace vantalo::test
