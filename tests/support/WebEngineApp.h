#pragma once

#include "platform/HtmlPrinter.h"

namespace vantalo::test {

// The process's Qt application (made on first use, offscreen) and one printer kept
// warm for every test of the program, as the application keeps one.
HtmlPrinter& sharedPrinter();

}  // namespace vantalo::test
