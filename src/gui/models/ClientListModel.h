#pragma once

#include <QAbstractItemModel>
#include <array>
#include <memory>
#include <vector>

namespace vantalo {

class AppController;
class DXCompany;

// The client list of the active business: the groups "Active Clients" and
// "Inactive Clients", each sorted by name. A client with overdue invoices is
// drawn in the warning colour.
class ClientListModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit ClientListModel(AppController& app, QObject* parent = nullptr);

    // Brings both groups to the controller's client list, row by row.
    void resync();
    void clientChanged(const DXCompany* client);

    std::shared_ptr<DXCompany> clientAt(const QModelIndex& index) const;
    QModelIndex indexOf(const DXCompany* client) const;
    QModelIndex groupIndex(int group) const { return index(group, 0); }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    AppController& app_;
    std::array<std::vector<std::shared_ptr<DXCompany>>, 2> groups_;
};

}  // namespace vantalo
