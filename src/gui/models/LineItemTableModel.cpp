/*
 * Drives the line-item table of an invoice. fieldAt maps a row and column to the stored key and
 * kind behind the cell, taking quantity and rate from the row's cost type. data, flags, setData
 * and totalsWithDraft all go through it, so a cell's format and editability follow the row's type.
 * Field edits are first written to a duplicate and checked against the invoice's figures, and only
 * then written to the row, after which recordChanged and didEdit run. totalsWithDraft previews the
 * totals for typed text the same way, without writing. Tax checkboxes, type and category choices
 * and the note are handled column by column.
 */
#include "models/LineItemTableModel.h"

#include <QStringList>
#include <cstdint>

#include "model/DXCost.h"
#include "widgets/FormattedItemDelegate.h"
#include "widgets/Formatters.h"
#include "models/CostFields.h"
#include "widgets/CostTypeDelegate.h"
#include "widgets/LineItemDelegate.h"

namespace vantalo {

namespace {

// These are the tool tip captions for the Quantity and Rate cells; a Fixed or unknown type gets an
// empty string.
QString quantityCaption(int32_t type) {
    switch (type) {
    case costtype::time: return QObject::tr("Hours");
    case costtype::product: return QObject::tr("Quantity");
    case costtype::distance: return QObject::tr("Distance");
    }
    return {};
}

QString rateCaption(int32_t type) {
    switch (type) {
    case costtype::time: return QObject::tr("Hourly rate");
    case costtype::product: return QObject::tr("Unit price");
    case costtype::distance: return QObject::tr("Mileage rate");
    }
    return {};
}

}  // namespace

LineItemTableModel::LineItemTableModel(const Formatters& formatters, QObject* parent)
    : RecordTableModel(parent), formatters_(formatters) {}

std::shared_ptr<DXInvoiceLineItem> LineItemTableModel::lineItemAt(int row) const {
    return std::static_pointer_cast<DXInvoiceLineItem>(recordAt(row));
}

int LineItemTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

std::optional<LineItemTableModel::Field> LineItemTableModel::fieldAt(const DXInvoiceLineItem& row, int column) const {
    const int32_t type = row.costType();
    // Turns a CostField into a Field, keeping nullopt for a type without that field.
    auto asField = [](std::optional<CostField> f) -> std::optional<Field> {
        if (!f) return std::nullopt;
        return Field{f->key, int(f->kind)};
    };
    switch (column) {
    case Date: return Field{"datePerformed", int(FieldKind::Date)};
    case Description: return Field{"lineItemDescription", int(FieldKind::Text)};
    case Quantity: return asField(quantityFieldOf(type));
    case Rate: return asField(rateFieldOf(type));
    // Cost is a typed field only on a Fixed row. On other rows it has no field, so it stays
    // read-only and is shown from cost().
    case Cost: return type == costtype::fixed ? asField(fixedCostField) : std::nullopt;
    }
    // Type, the tax columns, Category and Note have no field; they are handled by column.
    return std::nullopt;
}

bool LineItemTableModel::write(DXInvoiceLineItem& row, const char* key, const Value& value) {
    const std::string_view k = key;
    if (k == "datePerformed") {
        // A value without a date or text clears the field; these two writes always succeed.
        row.setDatePerformed(value.dateValue() ? std::optional(*value.dateValue()) : std::nullopt);
    } else if (k == "lineItemDescription") {
        row.setLineItemDescription(value.textValue() ? std::optional(*value.textValue()) : std::nullopt);
    } else {
        // Cost keys go through writeCostField, which refuses unknown keys and values that are not
        // numbers.
        return writeCostField(row, k, value);
    }
    return true;
}

QVariant LineItemTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::TextAlignmentRole && (section == Quantity || section == Rate || section == Cost))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::ToolTipRole) {
        if (section == Quantity) return tr("Hours for a Time row, quantity for a Product row, distance for a Distance row");
        if (section == Rate) return tr("Hourly rate, unit price or mileage rate, by the row's type");
        if (section == Cost) return tr("Typed for a Fixed row, computed for the others");
        return {};
    }
    if (role != Qt::DisplayRole) return {};
    switch (section) {
    case Date: return tr("Date");
    case Description: return tr("Description");
    case Type: return tr("Type");
    case Quantity: return tr("Quantity");
    case Rate: return tr("Rate");
    case Cost: return tr("Cost");
    // An empty taxLabel1 or taxLabel2 falls back to the numbered caption.
    case Taxable1: return taxLabel1.isEmpty() ? tr("Tax 1") : taxLabel1;
    case Taxable2: return taxLabel2.isEmpty() ? tr("Tax 2") : taxLabel2;
    case Category: return tr("Expense Category");
    case Note: return tr("Note");
    }
    return {};
}

QVariant LineItemTableModel::data(const QModelIndex& index, int role) const {
    auto row = lineItemAt(index.row());
    if (!row) return {};
    const int column = index.column();
    const auto field = fieldAt(*row, column);
    if (role == Qt::TextAlignmentRole && (column == Quantity || column == Rate || column == Cost))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::CheckStateRole) {
        if (column == Taxable1) return row->taxableForTax1() ? Qt::Checked : Qt::Unchecked;
        if (column == Taxable2) return row->taxableForTax2() ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    if (role == FieldKindRole) {
        // Text kinds report nothing here; only date and number kinds are returned.
        if (field && field->kind != int(FieldKind::Text)) return field->kind;
        return {};
    }
    if (role == ChoicesRole) {
        if (column == Type) return costTypeChoices();
        if (column == Category && expenseCategories) {
            // Choice 0 is None and choice i is the category at position i-1. The Category EditRole
            // and setData use the same numbering.
            QStringList names{tr("None")};
            for (const auto& [uuid, name] : expenseCategories()) names << toQString(name);
            return names;
        }
        return {};
    }
    if (role == MultiLineRole) return column == Note ? QVariant(true) : QVariant();
    if (role == Qt::ToolTipRole) {
        if (column == Quantity) return quantityCaption(row->costType());
        if (column == Rate) return rateCaption(row->costType());
        if (column == Note) return toQString(row->note());
        return {};
    }
    if (role == Qt::AccessibleTextRole && (column == Taxable1 || column == Taxable2)) {
        const bool on = column == Taxable1 ? row->taxableForTax1() : row->taxableForTax2();
        return on ? tr("Taxable") : tr("Not taxable");
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    switch (column) {
    case Date: return formatters_.display(FieldKind::Date, Value(row->datePerformed()));
    case Description: return toQString(row->lineItemDescription());
    case Type:
        // The combo index is the type minus one; setData adds the one back.
        if (role == Qt::EditRole) return int(row->costType()) - 1;
        return tr(row->costTypeAsString().value_or("").c_str());
    case Quantity:
    case Rate:
        if (!field) return {};
        return formatters_.display(static_cast<FieldKind>(field->kind), row->valueForKey(field->key));
    case Cost: return formatters_.display(FieldKind::Currency, Value(row->cost()));
    case Category: {
        if (role == Qt::EditRole) {
            // Example: with categories A and B and the row in B, the edit index is 2; 0 means no
            // category, or one not in the list.
            if (!expenseCategories || !row->expenseCategoryUUID()) return 0;
            auto list = expenseCategories();
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i].first == *row->expenseCategoryUUID()) return int(i) + 1;
            return 0;
        }
        return toQString(row->expenseCategoryName());
    }
    case Note: {
        QString note = toQString(row->note());
        // One line in the cell; the whole note in the editor and the tool tip.
        if (role == Qt::DisplayRole) note.replace('\n', QChar(0x21B5));
        return note;
    }
    }
    return {};
}

Qt::ItemFlags LineItemTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return RecordTableModel::flags(index);
    // Invalid indexes get only the base flags; every cell of a valid row can be dragged.
    Qt::ItemFlags f = RecordTableModel::flags(index) | Qt::ItemIsDragEnabled;
    auto row = lineItemAt(index.row());
    if (!row) return f;
    switch (index.column()) {
    case Taxable1:
    // Tax cells toggle through CheckStateRole, not an editor.
    case Taxable2: return f | Qt::ItemIsUserCheckable;
    case Type:
    case Note: return f | Qt::ItemIsEditable;
    // Without the category list there are no choices to edit with.
    case Category: return expenseCategories ? f | Qt::ItemIsEditable : f;
    }
    // Date and Description are always editable, Quantity and Rate on every row but Fixed ones, and
    // Cost only on Fixed ones.
    return fieldAt(*row, index.column()) ? f | Qt::ItemIsEditable : f;
}

bool LineItemTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    auto row = lineItemAt(index.row());
    if (!row) return false;
    const int column = index.column();
    bool written = false;
    if (role == Qt::CheckStateRole && (column == Taxable1 || column == Taxable2)) {
        // Any check state other than Checked turns the tax off.
        const bool on = value.toInt() == Qt::Checked;
        column == Taxable1 ? row->setTaxableForTax1(on) : row->setTaxableForTax2(on);
        written = true;
    } else if (role != Qt::EditRole) {
        return false;
    } else if (column == Type) {
        const int choice = value.toInt();
        // Choices 0 to 3 become types 1 to 4, and the type is written even if unchanged.
        if (choice < 0 || choice > 3) return false;
        row->setCostType(choice + 1);
        written = true;
    } else if (column == Category) {
        const int choice = value.toInt();
        auto list = expenseCategories ? expenseCategories() : std::vector<std::pair<std::string, std::string>>{};
        // A choice equal to the list size picks the last category. With no expenseCategories, only
        // 0, which clears the category, is accepted.
        if (choice < 0 || choice > int(list.size())) return false;
        row->setExpenseCategoryUUID(choice == 0 ? std::nullopt : std::optional(list[size_t(choice) - 1].first));
        written = true;
    } else if (column == Note) {
        const QString text = value.toString();
        row->setNote(text.isEmpty() ? std::nullopt : std::optional(toStdString(text)));
        written = true;
    } else if (auto field = fieldAt(*row, column)) {
        auto parsed = formatters_.parse(static_cast<FieldKind>(field->kind), value.toString());
        if (!parsed) return false;
        // A value whose cost or invoice total would leave the exact range of a
        // decimal is refused before it reaches the row: no NaN, no rounded total.
        auto draft = row->duplicate(row->createdOn());
        if (!write(*draft, field->key, *parsed)) return false;
        auto invoice = row->invoice();
        // A row on an invoice is checked with its draft given in its place among the invoice's
        // figures; a row without an invoice is checked only against its own range.
        if (auto problem = invoice ? invoice->figuresRangeProblem(row.get(), draft.get()) : draft->costRangeProblem()) {
            // The refusal text reads as the key, a colon and the problem.
            if (refusedEdit) refusedEdit(std::string(field->key) + ": " + *problem);
            return false;
        }
        // The real row gets the same parsed value; written stays false only if that write fails.
        written = write(*row, field->key, *parsed);
    }
    if (!written) return false;
    // Only accepted edits reach recordChanged and didEdit.
    recordChanged(row.get());
    if (didEdit) didEdit(*row);
    return true;
}

std::optional<DXInvoice::Totals> LineItemTableModel::totalsWithDraft(const DXInvoice& invoice, const QModelIndex& index,
                                                                     const QString& text) const {
    auto row = lineItemAt(index.row());
    if (!row) return std::nullopt;
    auto field = fieldAt(*row, index.column());
    // Only number fields are previewed; text and date cells give nullopt.
    if (!field || field->kind == int(FieldKind::Text) || field->kind == int(FieldKind::Date)) return std::nullopt;
    auto parsed = formatters_.parse(static_cast<FieldKind>(field->kind), text);
    if (!parsed) return std::nullopt;
    // A detached copy takes the typed value: no undo step, no notice.
    auto draft = row->duplicate(row->createdOn());
    if (!write(*draft, field->key, *parsed)) return std::nullopt;
    // These are the invoice's totals with the draft in place of the row; the row itself is not
    // written.
    return invoice.totalsWithDraft(row.get(), draft.get());
}

}  // namespace vantalo
