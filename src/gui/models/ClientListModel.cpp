/*
 * Presents the active business's clients as a two-level tree: two fixed group rows at the root,
 * each holding its clients as children in groups_. A group row's internal id is kGroupId and a
 * client row's is its group plus one, so index, parent, clientAt and data tell the levels apart
 * from the id alone. resync brings groups_ to the controller's lists through syncRows, reporting
 * each row change to views. clientChanged repaints a single row.
 */
#include "models/ClientListModel.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QPalette>

#include "app/AppController.h"
#include "models/RowSync.h"
#include "widgets/Formatters.h"

namespace vantalo {

namespace {
constexpr quintptr kGroupId = 0;  // internal id of the two group rows; clients carry group + 1
}

ClientListModel::ClientListModel(AppController& app, QObject* parent) : QAbstractItemModel(parent), app_(app) {
    resync();
}

void ClientListModel::resync() {
    CompanyController::ClientList list = app_.companyController().clientList();
    // Group 0 is brought to list.active and group 1 to list.inactive, matching the captions data
    // gives rows 0 and 1.
    const std::array<const std::vector<std::shared_ptr<DXCompany>>*, 2> targets{&list.active, &list.inactive};
    for (int g = 0; g < 2; ++g) {
        // Forwards each row change syncRows makes to Qt's begin/end notifications under the
        // current group's index, so views hear of it under the right group row.
        struct Ops {
            ClientListModel& m;
            QModelIndex parent;
            void beginRemove(size_t a, size_t b) { m.beginRemoveRows(parent, int(a), int(b)); }
            void endRemove() { m.endRemoveRows(); }
            void beginInsert(size_t a, size_t b) { m.beginInsertRows(parent, int(a), int(b)); }
            void endInsert() { m.endInsertRows(); }
            void beginMove(size_t from, size_t to) { m.beginMoveRows(parent, int(from), int(from), parent, int(to)); }
            void endMove() { m.endMoveRows(); }
        } ops{*this, groupIndex(g)};
        syncRows(groups_[size_t(g)], *targets[size_t(g)], ops);
    }
}

void ClientListModel::clientChanged(const DXCompany* client) {
    // A client in neither group leaves the model untouched; the lookup is a linear scan through
    // indexOf.
    QModelIndex i = indexOf(client);
    if (i.isValid()) emit dataChanged(i, i);
}

std::shared_ptr<DXCompany> ClientListModel::clientAt(const QModelIndex& index) const {
    if (!index.isValid() || index.internalId() == kGroupId) return nullptr;
    // The id minus one is the group: id 2 reads groups_[1], the inactive clients.
    const auto& group = groups_[size_t(index.internalId() - 1)];
    return index.row() < int(group.size()) ? group[size_t(index.row())] : nullptr;
}

QModelIndex ClientListModel::indexOf(const DXCompany* client) const {
    // Compares raw pointers, so only the same shared object matches; a client absent from both
    // groups yields an invalid index.
    for (int g = 0; g < 2; ++g) {
        const auto& group = groups_[size_t(g)];
        for (size_t r = 0; r < group.size(); ++r)
            if (group[r].get() == client) return createIndex(int(r), 0, quintptr(g + 1));
    }
    return {};
}

QModelIndex ClientListModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    // At the root only rows 0 and 1 exist, the two groups; beneath a client row nothing does.
    if (!parent.isValid()) return row < 2 ? createIndex(row, 0, kGroupId) : QModelIndex();
    if (parent.internalId() != kGroupId) return {};
    if (row >= int(groups_[size_t(parent.row())].size())) return {};
    return createIndex(row, 0, quintptr(parent.row() + 1));
}

QModelIndex ClientListModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == kGroupId) return {};
    // Example: a client at row 3 of the inactive group has id 2, so its parent is row 1 at the
    // root, with id kGroupId.
    return createIndex(int(child.internalId() - 1), 0, kGroupId);
}

int ClientListModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return 2;
    if (parent.internalId() != kGroupId) return 0;
    return int(groups_[size_t(parent.row())].size());
}

int ClientListModel::columnCount(const QModelIndex&) const { return 1; }

QVariant ClientListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (index.internalId() == kGroupId) {
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return index.row() == 0 ? tr(companytext::activeClients) : tr(companytext::inactiveClients);
        if (role == Qt::FontRole) {
            QFont f = QApplication::font();
            f.setBold(true);
            return f;
        }
        return {};
    }
    auto client = clientAt(index);
    if (!client) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return toQString(client->sourceListDescription());
    case Qt::ForegroundRole:
        if (client->clientHasOverdueInvoices()) {
            // The warning red, readable on light and dark backgrounds alike.
            bool dark = QApplication::palette().color(QPalette::Base).lightness() < 128;
            return dark ? QColor(255, 120, 120) : QColor(190, 0, 0);
        }
        return {};
    case Qt::ToolTipRole: return client->clientHasOverdueInvoices() ? tr("Has overdue invoices") : QVariant();
    }
    return {};
}

Qt::ItemFlags ClientListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return {};
    // Group rows are enabled but not selectable, so a selection only ever holds clients.
    if (index.internalId() == kGroupId) return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace vantalo
