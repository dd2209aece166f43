#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/DXInvoice.h"
#include "model/DXInvoiceLineItem.h"
#include "models/RecordTableModel.h"

namespace vantalo {

struct Formatters;

// Line items as a table, for the invoice edit sheet and the blueprint panel.
// The two columns after the type hold the fields that type counts: hours and
// hourly rate (Time), quantity and unit price (Product), distance and mileage
// rate (Distance); a Fixed row types its amount into the cost column, the other
// types' cost is computed. Every value is read and shown through the formatters;
// text they refuse is never stored.
class LineItemTableModel : public RecordTableModel {
    Q_OBJECT
public:
    enum Column { Date, Description, Type, Quantity, Rate, Cost, Taxable1, Taxable2, Category, Note, ColumnCount };

    LineItemTableModel(const Formatters& formatters, QObject* parent = nullptr);

    std::shared_ptr<DXInvoiceLineItem> lineItemAt(int row) const;
    // The captions of the two tax columns (the invoice's tax labels).
    QString taxLabel1, taxLabel2;
    // The expense categories a row may re-bill, by uuid and name; none offered when empty.
    std::function<std::vector<std::pair<std::string, std::string>>()> expenseCategories;

    // The invoice's figures with the text being typed into `index` in place of its
    // value; none when the text is refused or the cell does not move the figures.
    std::optional<DXInvoice::Totals> totalsWithDraft(const DXInvoice& invoice, const QModelIndex& index,
                                                     const QString& text) const;

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // Told after a cell wrote its record (the row may have to move).
    std::function<void(DXInvoiceLineItem& row)> didEdit;
    // Told why a typed value was refused though it reads (its cost or the
    // invoice's total would leave the exact range of a decimal), naming the field.
    std::function<void(const std::string& why)> refusedEdit;

private:
    // What a typed cell holds for its row's type; none when the cell takes no value.
    struct Field {
        const char* key;
        int kind;  // FieldKind
    };
    std::optional<Field> fieldAt(const DXInvoiceLineItem& row, int column) const;
    static bool write(DXInvoiceLineItem& row, const char* key, const Value& value);

    const Formatters& formatters_;
};

}  // namespace vantalo
