#pragma once

namespace vantalo {

struct CommandContext;

// invoice html INVOICE [--out FILE]: the invoice through its theme, to standard
// output or a file.
int invoiceHtml(CommandContext& c);
// invoice pdf INVOICE [--out FILE]: a fresh PDF, by default recommendedFilenameForPDF
// in the current folder; an existing file only with --yes. Leaves the invoice's
// cached PDF and its flag alone.
int invoicePdf(CommandContext& c);
// theme list: name, creator, built-in or user, folder.
int themeList(CommandContext& c);
// theme install PATH: installs an invoice theme or report template (asks; --yes).
int themeInstall(CommandContext& c);

}  // namespace vantalo
