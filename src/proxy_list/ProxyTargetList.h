#pragma once

#include "proxy_list/DefinedProxy.h"

#include <QList>
#include <QString>

namespace cloakly {

class ProxyListModel;

// The list that the add, load, edit, remove-selected and remove-all commands
// work on: the main proxy list, or the wizard's own list while the wizard is
// open. Rows of the wizard's list have only IP, Port, Domain and Country.
class ProxyTargetList {
public:
    virtual ~ProxyTargetList() = default;

    virtual bool isWizard() const = 0;
    virtual int rowCount() const = 0;
    virtual QString address(int row) const = 0;
    virtual QString port(int row) const = 0;
    // The focused selected row, or -1; all selected rows, ascending.
    virtual int selectedRow() const = 0;
    virtual QList<int> selectedRows() const = 0;

    // A new unchecked row, Domain as given; returns its number.
    virtual int addRow(const QString& address, const QString& port, const QString& domain) = 0;
    // Edit: new address and port, the row unchecked again.
    virtual void editRow(int row, const QString& address, const QString& port) = 0;
    virtual void setAddress(int row, const QString& address) = 0;
    virtual void setDomain(int row, const QString& domain, const QString& country) = 0;
    virtual void removeRow(int row) = 0;
    virtual void clear() = 0;
    // Loaded pairs handed over without resolving (the wizard's list only).
    virtual void appendLoaded(const DefinedProxy& row) { (void)row; }
    // After each add or load command (the wizard enables Next by it).
    virtual void commandDone() {}
};

// The main proxy list as a target.
class MainProxyTarget : public ProxyTargetList {
public:
    explicit MainProxyTarget(ProxyListModel& list)
        : m_list(list)
    {
    }

    bool isWizard() const override { return false; }
    int rowCount() const override;
    QString address(int row) const override;
    QString port(int row) const override;
    int selectedRow() const override;
    QList<int> selectedRows() const override;
    int addRow(const QString& address, const QString& port, const QString& domain) override;
    void editRow(int row, const QString& address, const QString& port) override;
    void setAddress(int row, const QString& address) override;
    void setDomain(int row, const QString& domain, const QString& country) override;
    void removeRow(int row) override;
    void clear() override;

private:
    ProxyListModel& m_list;
};

} // namespace cloakly
