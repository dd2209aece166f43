#pragma once

#include <string>
#include <vector>

#include "formats/Value.h"

namespace vantalo::test {

// Poppler's command-line tools on PDF bytes: the text (pdftotext -layout) and the
// document information (pdfinfo). Empty when the tool fails.
std::string pdfText(const Bytes& pdf);
std::string pdfInfo(const Bytes& pdf);
// The number after "Pages:" in pdfinfo's output; 0 when unreadable.
int pdfPageCount(const Bytes& pdf);
// The page size as pdfinfo prints it ("595.276 x 841.89 pts (A4)").
std::string pdfPageSize(const Bytes& pdf);
// The box around all words of page 1 (points from the top left), from pdftotext -bbox.
struct TextBox {
    double xMin = 1e9, yMin = 1e9, xMax = 0, yMax = 0;
};
TextBox pdfTextBoxOfFirstPage(const Bytes& pdf);
// The QR codes printed on the first page: each one's text (zbarimg --raw) and its
// width on paper in millimetres, read from the page rendered by pdftoppm at `dpi`.
// `keepPageAs`, when given, is where the page's PNG is copied, to look at.
struct PrintedCode {
    std::string text;
    double widthInMillimetres = 0;
};
std::vector<PrintedCode> qrCodesOnFirstPage(const Bytes& pdf, int dpi = 200, const std::string& keepPageAs = {});
// Writes the bytes to a file.
void writeFile(const std::string& path, const Bytes& bytes);

}  // namespace vantalo::test

namespace vantalo::test {

// Page 1 drawn in grey by pdftoppm at `dpi`: one byte a pixel, row by row; empty
// when the page cannot be drawn.
struct GrayPage {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    unsigned char at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};
GrayPage pdfFirstPageGray(const Bytes& pdf, int dpi);
// The share of the pixels both pages have (from the top left) that differ by more
// than a quarter of the grey scale, with b moved by up to maxShift pixels each way
// to match best (a page box made a point taller moves the print by a fraction of a
// pixel); 1 when either page is empty.
double differingShare(const GrayPage& a, const GrayPage& b, int maxShift = 1);

}  // namespace vantalo::test
