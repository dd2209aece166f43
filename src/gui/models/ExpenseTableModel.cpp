/*
 * Drives the Expenses table over the controller's shown expenses. The helpers pick, by the
 * expense's cost type, which stored field the Rate and Quantity columns show and parse through. A
 * Fixed expense puts its amount under Rate and leaves Quantity empty. data, flags and setData all
 * go through these helpers, so a change of type changes what those two cells mean. Amount edits go
 * through writeCostFieldInRange, so a value that would leave the decimal range is refused.
 */
#include "models/ExpenseTableModel.h"

#include "controllers/ExpenseViewController.h"
#include "models/CostFields.h"
#include "widgets/CostTypeDelegate.h"
#include "widgets/Formatters.h"

namespace vantalo {

namespace {

// An expense's rate cell holds the amount of a Fixed expense.
CostField rateField(const DXCost& cost) { return rateFieldOf(cost.costType()).value_or(fixedCostField); }
FieldKind rateKind(const DXCost& cost) { return rateField(cost).kind; }
Value rateOf(const DXCost& cost) { return cost.valueForKey(rateField(cost).key); }

// The kind of the quantity cell; Text: a Fixed expense has none.
FieldKind quantityKind(const DXCost& cost) {
    auto field = quantityFieldOf(cost.costType());
    // Text stands for no quantity: flags and data test for it to make the cell blank and
    // read-only.
    return field ? field->kind : FieldKind::Text;
}
Value quantityOf(const DXCost& cost) {
    auto field = quantityFieldOf(cost.costType());
    return field ? cost.valueForKey(field->key) : Value();
}

}  // namespace

ExpenseTableModel::ExpenseTableModel(ExpenseViewController& controller, const Formatters& formatters, QObject* parent)
    : RecordTableModel(parent), formatters_(formatters) {
    // The lambda holds controller by reference; the controller must outlive the model.
    source = [&controller] { return asRecords(controller.shownExpenses()); };
    // Newest first, filtered by category: a new date or category may move the row.
    follower_ = std::make_unique<ListFollower<DXExpense>>(
        controller.expenseList(), *this, std::set<std::string, std::less<>>{"deletedOn", "date", "categoryUUID"});
}

std::shared_ptr<DXExpense> ExpenseTableModel::expenseAt(int row) const {
    return std::static_pointer_cast<DXExpense>(recordAt(row));
}

int ExpenseTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant ExpenseTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case Date: return tr("Date");
    case Category: return tr("Category");
    case Type: return tr("Type");
    case Rate: return tr("Rate");
    case Quantity: return tr("Quantity");
    case Cost: return tr("Cost");
    case Note: return tr("Note");
    case Invoice: return tr("Invoice Row");
    }
    return {};
}

QVariant ExpenseTableModel::data(const QModelIndex& index, int role) const {
    auto e = expenseAt(index.row());
    if (!e) return {};
    const int column = index.column();
    if (role == Qt::TextAlignmentRole && (column == Rate || column == Quantity || column == Cost))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role == ChoicesRole && column == Type) return costTypeChoices();
    if (role == FieldKindRole) {
        if (column == Date) return int(FieldKind::Date);
        if (column == Rate) return int(rateKind(*e));
        // Quantity reports a kind only when the type has a quantity field; Fixed rows get none.
        if (column == Quantity && quantityKind(*e) != FieldKind::Text) return int(quantityKind(*e));
        return {};
    }
    if (role == Qt::ToolTipRole && column == Rate) {
        if (e->costTypeIsTime()) return tr("Hourly rate");
        if (e->costTypeIsProduct()) return tr("Unit price");
        if (e->costTypeIsDistance()) return tr("Rate per mile");
        // Any type that is not time, product or distance, Fixed among them, has its amount under
        // Rate.
        return tr("Amount");
    }
    if (role == Qt::ToolTipRole && column == Quantity) {
        if (e->costTypeIsTime()) return tr("Hours");
        if (e->costTypeIsProduct()) return tr("Quantity");
        if (e->costTypeIsDistance()) return tr("Miles");
        return {};
    }
    // The combo index is the type minus one, clamped first: type 3 gives index 2, and an
    // out-of-range 9 gives 3. setData adds the one back.
    if (role == Qt::EditRole && column == Type) return std::clamp(e->costType(), 1, 4) - 1;
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    switch (column) {
    case Date: return formatters_.display(FieldKind::Date, Value(e->date()));
    case Category: return toQString(e->expenseCategoryName());
    case Type: return toQString(e->costTypeAsString());
    case Rate: return formatters_.display(rateKind(*e), rateOf(*e));
    case Quantity: return quantityKind(*e) == FieldKind::Text ? QString() : formatters_.display(quantityKind(*e), quantityOf(*e));
    case Cost: return formatters_.display(FieldKind::Currency, Value(e->cost()));
    case Note: return toQString(e->note());
    case Invoice: {
        const auto& related = e->expenseRelatedToInvoiceLineItemUUID();
        if (!related) return {};
        // Without relatedRowText, the raw line item UUID is shown.
        return relatedRowText ? relatedRowText(*related) : toQString(*related);
    }
    }
    return {};
}

Qt::ItemFlags ExpenseTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = RecordTableModel::flags(index);
    auto e = expenseAt(index.row());
    if (!e) return f;
    // Only Date, Type, Rate, Note and a Quantity with a field are editable; every other column
    // keeps the base flags.
    switch (index.column()) {
    case Date:
    case Type:
    case Rate:
    case Note: return f | Qt::ItemIsEditable;
    case Quantity: return quantityKind(*e) == FieldKind::Text ? f : f | Qt::ItemIsEditable;
    }
    return f;
}

bool ExpenseTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    auto e = expenseAt(index.row());
    // Checking flags here refuses edits to read-only cells, such as Cost or a Fixed expense's
    // Quantity, even when setData is called directly.
    if (!e || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
    const QString text = value.toString();
    switch (index.column()) {
    case Date: {
        auto parsed = formatters_.parse(FieldKind::Date, text);
        // When the money was spent is never cleared.
        if (!parsed || !parsed->dateValue()) return false;
        e->setDate(*parsed->dateValue());
        return true;
    }
    case Type: {
        // Reverses the combo index from data: index 2 becomes type 3, which is then checked
        // against the fixed to distance range.
        const int type = value.toInt() + 1;
        if (type < costtype::fixed || type > costtype::distance) return false;
        // An unchanged type is not written again, yet the edit still counts as accepted.
        if (type != e->costType()) e->setCostType(type);
        return true;
    }
    case Rate: {
        const CostField field = rateField(*e);
        // Parsed with the field's kind, which is Currency for every rate and for a Fixed amount.
        auto parsed = formatters_.parse(field.kind, text);
        return parsed && writeCostFieldInRange(*e, field.key, *parsed);
    }
    case Quantity: {
        auto field = quantityFieldOf(e->costType());
        if (!field) return false;
        auto parsed = formatters_.parse(field->kind, text);
        // Refused when parsing fails or the new amount would leave the decimal range; nothing is
        // written then.
        return parsed && writeCostFieldInRange(*e, field->key, *parsed);
    }
    // Empty text clears the note.
    case Note: e->setNote(text.isEmpty() ? std::nullopt : std::optional(toStdString(text))); return true;
    }
    return false;
}

}  // namespace vantalo
