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

}  // namespace vantalo
