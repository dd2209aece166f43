#pragma once

namespace vantalo {

struct CommandContext;

// invoice remind INVOICE [--level K] [--pdf FILE]: sends the next payment reminder
// (or the level named) for an overdue invoice, books its fee, and prints it.
int invoiceRemind(CommandContext& c);
// overdue list: the active business's overdue invoices by age, with the totals.
int overdueList(CommandContext& c);

}  // namespace vantalo
