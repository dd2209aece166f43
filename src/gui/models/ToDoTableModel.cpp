/*
 * Presents the to-do items the controller arranges as a table of done, name, client, due date,
 * hours and invoice. The rows come from arrangedToDos through source and follow the to-do list
 * through a ListFollower that also resyncs when a key the filter or order reads is edited. data
 * answers per role and column, formatting dates and hours through the formatters and telling the
 * delegate the field kind; setData parses typed text through the same formatters and refuses text
 * they cannot read. An item being timed shows a running clock in Hours and cannot be edited there.
 */
#include "models/ToDoTableModel.h"

#include <QApplication>
#include <QStyle>

#include "controllers/ToDoViewController.h"
#include "model/DXToDoItem.h"
#include "widgets/FormattedItemDelegate.h"
#include "widgets/Formatters.h"

namespace vantalo {

namespace {
// Running time as the clock on a stopwatch: 1:02:03.
QString stopwatch(int64_t seconds) {
    // Hours are unpadded, minutes and seconds padded to two digits: 3723 seconds gives "1:02:03".
    return QString("%1:%2:%3")
        .arg(seconds / 3600)
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
}  // namespace

ToDoTableModel::ToDoTableModel(ToDoViewController& controller, const Formatters& formatters, QObject* parent)
    : RecordTableModel(parent), controller_(controller), formatters_(formatters) {
    // Reads the controller anew on every resync.
    source = [this] { return asRecords(controller_.arrangedToDos()); };
    // The filter reads completion, invoicing, deletion and the name; the order the due date.
    follower_ = std::make_unique<ListFollower<DXToDoItem>>(
        controller_.toDoList(), *this,
        std::set<std::string, std::less<>>{"deletedOn", "isComplete", "invoiceUUID", "name", "dueDate"});
}

std::shared_ptr<DXToDoItem> ToDoTableModel::toDoAt(int row) const {
    return std::static_pointer_cast<DXToDoItem>(recordAt(row));
}

int ToDoTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant ToDoTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case Done: return tr("Done");
    case Name: return tr("Name");
    case Client: return tr("Client");
    case Due: return tr("Due");
    case Hours: return tr("Hours");
    case Invoice: return tr("Invoice");
    }
    // Sections past Invoice have no caption.
    return {};
}

QVariant ToDoTableModel::data(const QModelIndex& index, int role) const {
    auto toDo = toDoAt(index.row());
    if (!toDo) return {};
    const int column = index.column();
    if (role == Qt::CheckStateRole && column == Done) return toDo->isComplete() ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::TextAlignmentRole && column == Hours) return int(Qt::AlignRight | Qt::AlignVCenter);
    // Only Due and Hours tell the delegate a field kind; other columns give none.
    if (role == FieldKindRole) {
        if (column == Due) return int(FieldKind::Date);
        if (column == Hours) return int(FieldKind::Hours);
        return {};
    }
    if (role == Qt::DecorationRole && column == Name && toDo->isBeingTimed())
        return QApplication::style()->standardIcon(QStyle::SP_MediaPlay);
    if (role == Qt::ToolTipRole && column == Name) {
        QString note = toQString(toDo->note());
        // An empty note gives no tooltip.
        return note.isEmpty() ? QVariant() : QVariant(note);
    }
    if (role == Qt::AccessibleTextRole && column == Done)
        return toDo->isComplete() ? tr("Completed") : tr("Not completed");
    // Only display and edit roles carry text; they match except for a timed item's hours.
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    switch (column) {
    case Name: return toQString(toDo->name());
    case Client: return toQString(toDo->todoOfClientName());
    case Due: return formatters_.display(FieldKind::Date, Value(toDo->dueDate()));
    case Hours: {
        // An item without time counts as 0 seconds.
        int64_t seconds = toDo->timeInSeconds().value_or(0);
        // While timed, the display is the stopwatch but the edit role still gives formatted hours.
        if (role == Qt::DisplayRole && toDo->isBeingTimed()) return stopwatch(seconds);
        return formatters_.display(FieldKind::Hours, Value(seconds));
    }
    case Invoice:
        if (!toDo->invoiceUUID()) return {};
        // Without the invoiceNumberOf hook, an invoiced item just reads "Invoiced"; an item
        // without an invoice shows nothing.
        if (invoiceNumberOf) return toQString(invoiceNumberOf(*toDo->invoiceUUID()));
        return tr("Invoiced");
    }
    return {};
}

Qt::ItemFlags ToDoTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = RecordTableModel::flags(index);
    auto toDo = toDoAt(index.row());
    if (!toDo) return f;
    switch (index.column()) {
    case Done: return f | Qt::ItemIsUserCheckable;
    case Name:
    case Due: return f | Qt::ItemIsEditable;
    // Hours can be typed only while the item is not timed; Client and Invoice are never editable.
    case Hours: return toDo->isBeingTimed() ? f : f | Qt::ItemIsEditable;
    }
    return f;
}

bool ToDoTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    auto toDo = toDoAt(index.row());
    if (!toDo) return false;
    const int column = index.column();
    if (column == Done && role == Qt::CheckStateRole) {
        // Anything but fully checked, including partially checked, marks the item not complete.
        toDo->setIsComplete(value.toInt() == Qt::Checked);
    } else if (role != Qt::EditRole) {
        return false;
    } else if (column == Name) {
        QString text = value.toString();
        toDo->setName(text.isEmpty() ? std::nullopt : std::optional(toStdString(text)));
    } else if (column == Due) {
        auto parsed = formatters_.parse(FieldKind::Date, value.toString());
        // Refused text writes nothing and reports the edit failed.
        if (!parsed) return false;
        // A parse that yields no date clears the due date.
        toDo->setDueDate(parsed->dateValue() ? std::optional(*parsed->dateValue()) : std::nullopt);
    } else if (column == Hours && !toDo->isBeingTimed()) {
        auto parsed = formatters_.parse(FieldKind::Hours, value.toString());
        if (!parsed) return false;
        // Stored as whole seconds; a value with no integer stores 0.
        toDo->setTimeInSeconds(static_cast<int32_t>(parsed->toInteger().value_or(0)));
    } else {
        // Other roles and columns, and hours of a timed item, are refused.
        return false;
    }
    return true;
}

}  // namespace vantalo
