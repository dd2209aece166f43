#pragma once

namespace vantalo {

struct CommandContext;

// invoice einvoice INVOICE [--format facturx|xrechnung|ubl|xrechnung-ubl] [--out FILE]:
// the electronic invoice in the client's format (or the one named), refused with
// the pre-flight check's findings when it would not be valid.
int invoiceEInvoice(CommandContext& c);
// invoice check INVOICE [--format F]: the pre-flight check's findings; fails when
// any of them stops the e-invoice.
int invoiceCheck(CommandContext& c);

}  // namespace vantalo
