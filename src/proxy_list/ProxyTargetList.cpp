/*
 * Implements the main-list target by forwarding each ProxyTargetList call to the ProxyListModel
 * held by reference, so the list commands can treat the main list and the wizard's list the same
 * way. Reads go through record(row). Writes use setField when only one field changes. Otherwise
 * the whole record is copied, changed and written back with setRecord.
 */
#include "proxy_list/ProxyTargetList.h"

#include "proxy_list/ProxyListModel.h"

namespace cloakly {

int MainProxyTarget::rowCount() const
{
    return m_list.rowCount();
}

QString MainProxyTarget::address(int row) const
{
    return m_list.record(row).Address;
}

QString MainProxyTarget::port(int row) const
{
    return m_list.record(row).Port;
}

int MainProxyTarget::selectedRow() const
{
    return m_list.selectedRow();
}

QList<int> MainProxyTarget::selectedRows() const
{
    return m_list.selectedRows();
}

// Fields not set here keep ProxyRecord's defaults, and the row number returned is whatever append
// gives back.
int MainProxyTarget::addRow(const QString& address, const QString& port, const QString& domain)
{
    ProxyRecord record;
    record.Address = address;
    record.Port = port;
    record.Domain = domain;
    return m_list.append(record);
}

void MainProxyTarget::editRow(int row, const QString& address, const QString& port)
{
    // Speed, Country and FavoriteMark stay; the rest is as unknown as a new row.
    ProxyRecord record = m_list.record(row);
    record.Address = address;
    record.Port = port;
    // Features "Unknown!", Domain " " and Status "0" (Unchecked in ProxyStatus) are the same
    // placeholders a freshly added main-list row gets from addProxy.
    record.Features = QStringLiteral("Unknown!");
    record.Domain = QStringLiteral(" ");
    record.Status = QStringLiteral("0");
    m_list.setRecord(row, record);
}

void MainProxyTarget::setAddress(int row, const QString& address)
{
    m_list.setField(row, ProxyRecord::AddressField, address);
}

void MainProxyTarget::setDomain(int row, const QString& domain, const QString& country)
{
    // Domain and Country are written together, so both land in a single setRecord.
    ProxyRecord record = m_list.record(row);
    record.Domain = domain;
    record.Country = country;
    m_list.setRecord(row, record);
}

void MainProxyTarget::removeRow(int row)
{
    m_list.removeRows(row, 1);
}

void MainProxyTarget::clear()
{
    m_list.clear();
}

} // namespace cloakly
