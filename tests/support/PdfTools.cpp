/*
 * Wraps Poppler's pdftotext, pdfinfo and pdftoppm, and zbarimg, as shell commands. Each entry
 * point writes the PDF bytes into a fresh TempDir and runs a tool through run(). It then parses
 * the tool's standard output or the image file it leaves. Page facts come from lineAfter on
 * pdfinfo's output, and the text box from the word attributes of pdftotext -bbox. The QR width and
 * the grey comparison come from PGM files that pdftoppm writes. Standard error goes to /dev/null,
 * so a tool that fails shows as empty output.
 */
#include "support/PdfTools.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/TempDir.h"

namespace vantalo::test {

namespace {
// Collects all of the command's standard output; empty when popen fails. The exit status from
// pclose is not looked at.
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

// Returns the rest of the first line that starts with key, without its leading spaces: "Pages:
// 3" with key "Pages:" gives "3". Empty when no line matches.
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

// Truncates any file already at path.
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
    // atoi takes the leading digits, so "12" gives 12.
    return pages.empty() ? 0 : std::atoi(pages.c_str());
}

TextBox pdfTextBoxOfFirstPage(const Bytes& pdf) {
    TempDir dir;
    writeFile(dir.file("in.pdf"), pdf);
    std::string html = run("pdftotext -f 1 -l 1 -bbox '" + dir.file("in.pdf") + "' - 2>/dev/null");
    TextBox box;
    // The number after the first key found at or after from; 0.0 when the key does not occur.
    auto number = [&](size_t from, const char* key) {
        size_t at = html.find(key, from);
        return at == std::string::npos ? 0.0 : std::atof(html.c_str() + at + std::strlen(key));
    };
    // Widens the box over every word tag. A page without words keeps the TextBox defaults, with
    // xMin 1e9 above xMax 0.
    for (size_t at = html.find("<word "); at != std::string::npos; at = html.find("<word ", at + 1)) {
        box.xMin = std::min(box.xMin, number(at, "xMin=\""));
        box.yMin = std::min(box.yMin, number(at, "yMin=\""));
        box.xMax = std::max(box.xMax, number(at, "xMax=\""));
        box.yMax = std::max(box.yMax, number(at, "yMax=\""));
    }
    return box;
}

std::vector<PrintedCode> qrCodesOnFirstPage(const Bytes& pdf, int dpi, const std::string& keepPageAs) {
    TempDir dir;
    writeFile(dir.file("in.pdf"), pdf);
    const std::string page = dir.file("page");
    // -singlefile leaves out the page-number suffix, so the PNG is page + ".png".
    run("pdftoppm -f 1 -l 1 -singlefile -r " + std::to_string(dpi) + " -png '" + dir.file("in.pdf") + "' '" + page +
        "' 2>/dev/null");
    if (!keepPageAs.empty()) {
        std::filesystem::copy_file(page + ".png", keepPageAs, std::filesystem::copy_options::overwrite_existing);
        writeFile(keepPageAs + ".pdf", pdf);
    }
    std::vector<PrintedCode> codes;
    // One symbol per page in these tests: --raw prints its bytes and a line break.
    std::string raw = run("zbarimg --raw -q -Sbinary '" + page + ".png' 2>/dev/null");
    // Nothing decoded gives no codes.
    if (raw.empty()) return codes;
    if (raw.back() == '\n') raw.pop_back();
    // The width stays 0 unless the finder search below matches.
    PrintedCode code{raw};
    // Its width: from the leftmost to the rightmost finder pattern, each found as a
    // row of dark and light runs in the proportions 1:1:3:1:1 through its centre.
    run("pdftoppm -f 1 -l 1 -singlefile -gray -r " + std::to_string(dpi) + " '" + dir.file("in.pdf") + "' '" + page +
        "' 2>/dev/null");
    std::ifstream in(page + ".pgm", std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    // Skips the single whitespace byte between the PGM header and the pixel bytes.
    in.get();
    // Only 8-bit binary greyscale is measured; any other header leaves the width at 0.
    if (magic == "P5" && width > 0 && height > 0 && maxValue == 255) {
        std::vector<unsigned char> pixels(size_t(width) * size_t(height));
        in.read(reinterpret_cast<char*>(pixels.data()), std::streamsize(pixels.size()));
        // left starts past the page and right before it, so right > left holds only after a finder
        // matched.
        int left = width, right = -1;
        for (int y = 0; y < height; ++y) {
            const unsigned char* row = pixels.data() + size_t(y) * size_t(width);
            std::vector<std::pair<int, int>> runs;  // start, length; dark runs at even places from the first dark
            for (int x = 0; x < width;) {
                bool dark = row[x] < 128;
                int start = x;
                while (x < width && (row[x] < 128) == dark) ++x;
                // Light pixels before the first dark run are skipped, so runs[0] is dark and the
                // dark runs sit at even indices.
                if (runs.empty() && !dark) continue;
                runs.emplace_back(start, x - start);
            }
            // Steps from dark run to dark run, testing five runs (dark, light, dark, light, dark)
            // each time.
            for (size_t i = 0; i + 4 < runs.size(); i += 2) {
                // The unit is the mean of the four thin runs. Lengths 6, 5, 18, 6, 5 give 5.5, and
                // 18 is within 2.75 of 16.5, so that row matches.
                double unit = (runs[i].second + runs[i + 1].second + runs[i + 3].second + runs[i + 4].second) / 4.0;
                // A unit under two pixels is skipped.
                if (unit < 2) continue;
                auto near = [unit](int length, double times) { return std::abs(length - unit * times) <= unit * 0.5; };
                if (!(near(runs[i].second, 1) && near(runs[i + 1].second, 1) && near(runs[i + 2].second, 3) &&
                      near(runs[i + 3].second, 1) && near(runs[i + 4].second, 1)))
                    continue;
                // The same proportions down the column through the centre.
                const int cx = runs[i + 2].first + runs[i + 2].second / 2;
                auto darkAt = [&](int yy) { return pixels[size_t(yy) * size_t(width) + size_t(cx)] < 128; };
                auto runFrom = [&](int yy, int step, bool dark) {
                    int n = 0;
                    while (yy >= 0 && yy < height && darkAt(yy) == dark) {
                        ++n;
                        yy += step;
                    }
                    return n;
                };
                // Dark pixels counted up and down from row y. Both counts include y itself, hence
                // the -1 in the span and in top and bottom.
                int up = runFrom(y, -1, true), down = runFrom(y, 1, true);
                int top = y - up + 1, bottom = y + down - 1;
                // Next come the light ring and the outer dark ring on each side, counted outward
                // from the edges of the centre run.
                int lightUp = runFrom(top - 1, -1, false), lightDown = runFrom(bottom + 1, 1, false);
                int darkUp = runFrom(top - 1 - lightUp, -1, true), darkDown = runFrom(bottom + 1 + lightDown, 1, true);
                // The column is judged against the row's unit, so only a square pattern matches. A
                // match widens left and right to the outer edges of the row's five runs.
                if (near(up + down - 1, 3) && near(lightUp, 1) && near(lightDown, 1) && near(darkUp, 1) &&
                    near(darkDown, 1)) {
                    left = std::min(left, runs[i].first);
                    right = std::max(right, runs[i + 4].first + runs[i + 4].second);
                }
            }
        }
        // Pixels to millimetres: 300 pixels at 200 dpi are 1.5 inches, which is 38.1 mm.
        if (right > left) code.widthInMillimetres = (right - left) / double(dpi) * 25.4;
    }
    // At most one code is returned, since zbarimg's raw output is taken as a single symbol.
    codes.push_back(std::move(code));
    return codes;
}

// The text after "Page size:"; empty when pdfinfo fails.
std::string pdfPageSize(const Bytes& pdf) { return lineAfter(pdfInfo(pdf), "Page size:"); }

}  // namespace vantalo::test

namespace vantalo::test {

// Renders page 1 in grey and reads the PGM. A different magic or maximum, or a short read, gives
// an empty page of 0 by 0.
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

// Tries every shift of b from -maxShift to maxShift along both axes and keeps the smallest share
// of pixels that differ by more than 64.
double differingShare(const GrayPage& a, const GrayPage& b, int maxShift) {
    // The compared area keeps a margin of maxShift on every side, so x+dx and y+dy stay inside
    // both pages. Widths 100 and 102 with maxShift 1 give width 99, x runs 1..98 and x+dx reaches
    // at most 99.
    const int width = std::min(a.width, b.width) - maxShift, height = std::min(a.height, b.height) - maxShift;
    // An area too small, including an empty page whose width becomes -maxShift, gives 1.
    if (width <= maxShift || height <= maxShift) return 1;
    double best = 1;
    for (int dy = -maxShift; dy <= maxShift; ++dy)
        for (int dx = -maxShift; dx <= maxShift; ++dx) {
            size_t differing = 0;
            for (int y = maxShift; y < height; ++y)
                for (int x = maxShift; x < width; ++x)
                    differing += std::abs(int(a.at(x, y)) - int(b.at(x + dx, y + dy))) > 64;
            // The divisor is the count of compared pixels: 98 by 98 when width and height are 99
            // and maxShift is 1.
            best = std::min(best, double(differing) / (double(width - maxShift) * double(height - maxShift)));
        }
    return best;
}

}  // namespace vantalo::test
