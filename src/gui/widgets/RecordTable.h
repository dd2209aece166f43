#pragma once

#include <QString>

class QAbstractItemModel;
class QTableView;
class QWidget;

namespace vantalo {

struct Formatters;

// The table every record view shows: whole rows selected, cells edited through the
// formatters, columns sized to their contents and one column taking the rest.
QTableView* makeRecordTable(QWidget* parent, const char* objectName, const QString& accessibleName,
                            QAbstractItemModel* model, const Formatters& formatters, int stretchColumn);

// The width a table needs to show every column of its rows uncut, frame and
// vertical scroll bar included.
int recordTableFullWidth(const QTableView* table);

}  // namespace vantalo
