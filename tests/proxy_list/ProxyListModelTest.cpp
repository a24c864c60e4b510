/*
 * Tests ProxyListModel, the table model over proxy records, together with compareProxies and the
 * sort orders. It covers appending with defaults, address lookup, headers and the status
 * decoration. Then come the three comparators, a brute-force check that the combined order is a
 * strict weak order, and sorting that carries the selection along with the moved rows. Selection
 * lives in the model's own QItemSelectionModel, so the tests drive it directly and read it back
 * through selectedRow and selectedRows.
 */
#include "proxy_list/ProxyListModel.h"
#include "proxy_list/ProxySortOrder.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace cloakly;

namespace {

// A row with port 80 and only the fields the sort orders read; the other fields take their
// defaults.
ProxyRecord row(const char* address, const char* features, const char* speed, const char* status)
{
    return {.Address = address, .Port = "80", .Features = features, .Speed = speed, .Status = status};
}

QStringList addresses(const ProxyListModel& model)
{
    QStringList list;
    for (const ProxyRecord& record : model.records())
        list.append(record.Address);
    return list;
}

TEST(ProxyListModelTest, AddFindAndFavoriteLine)
{
    ProxyListModel model;
    // append returns the new row's index and keeps the address's letter case.
    EXPECT_EQ(model.append({.Address = "Proxy.Example.DE", .Port = "8080"}), 0);
    EXPECT_EQ(model.append({.Address = "10.0.0.7", .Port = ""}), 1);

    // Missing fields are filled in: Features "Unknown!", Domain and Country a single space, Speed
    // and Status "0", mark "No". The favourite line carries those spaces after its commas.
    EXPECT_EQ(model.record(1), (ProxyRecord{"10.0.0.7", "", "Unknown!", " ", " ", "0", "0", "No"}));
    EXPECT_EQ(model.record(1).favoriteLine(), "10.0.0.7:, , ");
    EXPECT_EQ(model.status(1), ProxyStatus::Unchecked);

    EXPECT_EQ(model.findByAddress(u"proxy.example.de"), 0);
    EXPECT_EQ(model.findByAddress(u"10.0.0.7"), 1);
    EXPECT_EQ(model.findByAddress(u"10.0.0.70"), -1);

    // Six columns, column 1 holds the port, and cells are read-only.
    EXPECT_EQ(model.columnCount(), 6);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "IP");
    EXPECT_EQ(model.headerData(5, Qt::Horizontal).toString(), "Speed");
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), "8080");
    EXPECT_FALSE(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsEditable));
}

TEST(ProxyListModelTest, SetStatusKeepsIconAndStatusTogether)
{
    ProxyListModel model;
    QList<ProxyStatus> decorated;
    // The callback maps a status to the icon for column 0. It returns the status times ten so the
    // test can tell which status it received.
    model.setStatusDecoration([&decorated](ProxyStatus status) {
        decorated.append(status);
        return QVariant(int(status) * 10);
    });
    // A status text outside the codes is stored as "0".
    model.append({.Address = "10.0.0.7", .Port = "80", .Status = "9"});
    EXPECT_EQ(model.record(0).Status, "0");

    // One call writes status, features and speed, so the icon, StatusRole and status text agree.
    // Anonymous gives the text "3" and the icon value 30.
    model.setStatus(0, ProxyStatus::Anonymous, "Anonymous, SSL", "4");
    EXPECT_EQ(model.record(0).Status, "3");
    EXPECT_EQ(model.record(0).Features, "Anonymous, SSL");
    EXPECT_EQ(model.record(0).Speed, "4");
    EXPECT_EQ(model.data(model.index(0, 0), Qt::DecorationRole), 30);
    EXPECT_EQ(model.data(model.index(0, 0), ProxyListModel::StatusRole), 3);
    // Only column 0 has a decoration.
    EXPECT_FALSE(model.data(model.index(0, 1), Qt::DecorationRole).isValid());

    // Setting the status field as text goes through the same check, so "x" becomes Unchecked.
    model.setField(0, ProxyRecord::StatusField, "x");
    EXPECT_EQ(model.status(0), ProxyStatus::Unchecked);
    EXPECT_EQ(model.record(0).Status, "0");
}

// BySpeed sorts whole-number speeds ascending, with texts that are no 32-bit integer before all
// numbers and equal to each other. ByStatus puts higher status codes first, then longer feature
// texts, and ignores speed. ByStatusAndSpeed breaks those ties by speed.
TEST(ProxyListModelTest, Comparators)
{
    using enum ProxySortOrder;
    const struct {
        const char* name;
        ProxyRecord a;
        ProxyRecord b;
        ProxySortOrder order;
        int expected; // sign
    } cases[] = {
        {"speed ascending", row("a", "", "2", "0"), row("b", "", "10", "0"), BySpeed, -1},
        {"unmeasured first", row("a", "", "5", "0"), row("b", "", "0", "0"), BySpeed, 1},
        {"non-integer first", row("a", "", "x", "0"), row("b", "", "0", "0"), BySpeed, -1},
        {"non-integer first either side", row("a", "", "0", "0"), row("b", "", "", "0"), BySpeed, 1},
        {"two non-integers equal", row("a", "", "1.5", "0"), row("b", "", "x", "0"), BySpeed, 0},
        {"past 32 bits is no integer", row("a", "", "1", "0"), row("b", "", "2147483648", "0"), BySpeed, 1},
        {"negative number", row("a", "", "-3", "0"), row("b", "", "0", "0"), BySpeed, -1},
        {"status descending", row("a", "Transparent", "0", "2"), row("b", "Anonymous", "0", "3"), ByStatus, 1},
        {"down before unchecked", row("a", "Unknown!", "0", "1"), row("b", "Unknown!", "0", "0"), ByStatus, -1},
        {"longer features first", row("a", "Anonymous, SSL", "0", "3"), row("b", "Anonymous, SSL, Tunneling", "0", "3"),
         ByStatus, 1},
        {"status ignores speed", row("a", "Anonymous", "9", "3"), row("b", "Anonymous", "1", "3"), ByStatus, 0},
        {"then speed", row("a", "Anonymous", "9", "3"), row("b", "Anonymous", "1", "3"), ByStatusAndSpeed, 1},
        {"status before speed", row("a", "Anonymous", "9", "3"), row("b", "Transparent", "1", "2"),
         ByStatusAndSpeed, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int result = compareProxies(c.a, c.b, c.order);
        // (x > 0) - (x < 0) reduces any result to -1, 0 or 1; the swapped call must give the
        // opposite sign.
        EXPECT_EQ((result > 0) - (result < 0), c.expected);
        const int reversed = compareProxies(c.b, c.a, c.order);
        EXPECT_EQ((reversed > 0) - (reversed < 0), -c.expected);
    }
}

// Sorting needs a strict weak order, Speed texts that are no number included.
TEST(ProxyListModelTest, StatusAndSpeedIsAStrictWeakOrder)
{
    // Eight rows mixing numeric, empty and non-numeric speeds across all four statuses.
    const ProxyRecord rows[] = {
        row("a", "Anonymous", "x", "3"),         row("b", "Anonymous", "2", "3"),
        row("c", "Anonymous", "", "3"),          row("d", "Anonymous, SSL", "9", "3"),
        row("e", "Transparent", "1.5", "2"),     row("f", "Transparent", "1", "2"),
        row("g", "Unknown!", "0", "1"),          row("h", "Unknown!", "-", "0"),
    };
    const auto less = [](const ProxyRecord& a, const ProxyRecord& b) {
        return compareProxies(a, b, ProxySortOrder::ByStatusAndSpeed) < 0;
    };
    const auto same = [&](const ProxyRecord& a, const ProxyRecord& b) { return !less(a, b) && !less(b, a); };
    // Checks irreflexivity, then over all 8 × 8 × 8 triples transitivity of less and of
    // equivalence; a non-number speed compared inconsistently would break one of these.
    for (const ProxyRecord& a : rows) {
        EXPECT_FALSE(less(a, a)) << a.Address.toStdString();
        for (const ProxyRecord& b : rows) {
            for (const ProxyRecord& c : rows) {
                SCOPED_TRACE(QString(a.Address + b.Address + c.Address).toStdString());
                EXPECT_FALSE(less(a, b) && less(b, c) && !less(a, c));
                EXPECT_FALSE(same(a, b) && same(b, c) && !same(a, c));
            }
        }
    }
}

TEST(ProxyListModelTest, SortsRowsAndKeepsTheSelection)
{
    ProxyListModel model;
    model.setRecords({
        row("unchecked", "Unknown!", "0", "0"),
        row("anonymous", "Anonymous", "7", "3"),
        row("down", "Unknown!", "x", "1"),
        row("transparent", "Transparent", "2", "2"),
        row("anonymous-ssl", "Anonymous, SSL", "9", "3"),
        row("anonymous-fast", "Anonymous", "1", "3"),
    });
    // Row 3 becomes the focused selection and row 1 is added to it, so two rows are selected.
    model.selectRow(3);
    model.selectionModel()->select(model.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    // "x" is no integer, so down sorts first, then speeds 0, 1, 2, 7, 9. The selection moves with
    // its rows: transparent to 3, anonymous to 4.
    model.sortBy(ProxySortOrder::BySpeed);
    EXPECT_EQ(addresses(model), (QStringList{"down", "unchecked", "anonymous-fast", "transparent", "anonymous",
                                             "anonymous-ssl"}));
    EXPECT_EQ(model.selectedRow(), 3);
    EXPECT_EQ(model.selectedRows(), (QList<int>{3, 4}));

    model.sortBy(ProxySortOrder::ByStatus);
    EXPECT_EQ(addresses(model).first(), "anonymous-ssl");
    EXPECT_EQ(addresses(model).mid(3), (QStringList{"transparent", "down", "unchecked"}));

    model.sortBy(ProxySortOrder::ByStatusAndSpeed);
    // Within status 3, "Anonymous, SSL" wins on longer features, then speed orders the two plain
    // Anonymous rows, 1 before 7.
    EXPECT_EQ(addresses(model), (QStringList{"anonymous-ssl", "anonymous-fast", "anonymous", "transparent", "down",
                                             "unchecked"}));
    // The focused row is still transparent, wherever the sort put it.
    EXPECT_EQ(model.record(model.selectedRow()).Address, "transparent");
}

TEST(ProxyListModelTest, SelectedRowIsTheFocusedSelectedOne)
{
    ProxyListModel model;
    for (const char* address : {"a", "b", "c", "d"})
        model.append({.Address = address, .Port = "80"});
    // With nothing selected the result is -1.
    EXPECT_EQ(model.selectedRow(), -1);

    QItemSelectionModel* selection = model.selectionModel();
    selection->select(model.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->setCurrentIndex(model.index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(model.selectedRow(), 3);
    EXPECT_EQ(model.selectedRows(), (QList<int>{1, 3}));

    // NoUpdate moves the focus without changing the selection.
    selection->setCurrentIndex(model.index(0, 0), QItemSelectionModel::NoUpdate);
    EXPECT_EQ(model.selectedRow(), 1); // focus on an unselected row

    // Removing row 1 drops its selection and shifts the selected row 3 up to 2.
    model.removeRows(1, 1);
    EXPECT_EQ(model.selectedRows(), QList<int>{2});
    EXPECT_EQ(model.record(2).Address, "d");
}

} // namespace
