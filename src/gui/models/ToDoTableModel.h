#pragma once

#include <functional>
#include <string>

#include <memory>

#include "models/ListFollower.h"
#include "models/RecordTableModel.h"
#include "model/DXToDoItem.h"

namespace vantalo {

class ToDoViewController;
struct Formatters;

// The To Dos table: done, name, client, due date, hours, invoice.
class ToDoTableModel : public RecordTableModel {
    Q_OBJECT
public:
    // ColumnCount follows the last column, so it equals the number of columns, six.
    enum Column { Done, Name, Client, Due, Hours, Invoice, ColumnCount };

    ToDoTableModel(ToDoViewController& controller, const Formatters& formatters, QObject* parent = nullptr);

    std::shared_ptr<DXToDoItem> toDoAt(int row) const;
    // The invoice number a to-do was billed on, from its invoice's uuid.
    std::function<std::string(const std::string& invoiceUUID)> invoiceNumberOf;

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

protected:
    // Names the property each column sorts by. Invoice has no property and gets nullptr, as does
    // any number outside the enum.
    const char* sortProperty(int column) const override {
        switch (column) {
        case Done: return "isComplete";
        case Name: return "name";
        case Client: return "todoOfClientName";
        case Due: return "dueDate";
        case Hours: return "timeInSeconds";
        }
        return nullptr;
    }

private:
    // Held by reference, so the controller and the formatters must outlive the model.
    ToDoViewController& controller_;
    const Formatters& formatters_;
    std::unique_ptr<ListFollower<DXToDoItem>> follower_;
};

}  // namespace vantalo
