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

namespace vantalo::test {

GrayPage pdfFirstPageGray(const Bytes& pdf, int dpi) {
    TempDir dir;
    writeFile(dir.file("in.pdf"), pdf);
    run("pdftoppm -gray -f 1 -l 1 -singlefile -r " + std::to_string(dpi) + " '" + dir.file("in.pdf") + "' '" +
        dir.file("page") + "' 2>/dev/null");
    std::ifstream in(dir.file("page.pgm"), std::ios::binary);
    GrayPage page;
    std::string magic;
    int maximum = 0;
    if (!(in >> magic >> page.width >> page.height >> maximum) || magic != "P5" || maximum != 255) return {};
    in.get();
    page.pixels.resize(size_t(page.width) * size_t(page.height));
    if (!in.read(reinterpret_cast<char*>(page.pixels.data()), std::streamsize(page.pixels.size()))) return {};
    return page;
}

double differingShare(const GrayPage& a, const GrayPage& b, int maxShift) {
    const int width = std::min(a.width, b.width) - maxShift, height = std::min(a.height, b.height) - maxShift;
    if (width <= maxShift || height <= maxShift) return 1;
    double best = 1;
    for (int dy = -maxShift; dy <= maxShift; ++dy)
        for (int dx = -maxShift; dx <= maxShift; ++dx) {
            size_t differing = 0;
            for (int y = maxShift; y < height; ++y)
                for (int x = maxShift; x < width; ++x)
                    differing += std::abs(int(a.at(x, y)) - int(b.at(x + dx, y + dy))) > 64;
            best = std::min(best, double(differing) / (double(width - maxShift) * double(height - maxShift)));
        }
    return best;
}

}  // namespace vantalo::test
