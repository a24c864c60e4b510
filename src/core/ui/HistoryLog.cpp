/*
 * Builds the history panel: a bold heading, a three-column list of client, host and time first
 * seen, and Select All and Remove buttons below it. AddHistoryEntry reduces each request URL to
 * its host and adds a row only for a client and host pair it has not listed yet. m_pairs holds the
 * key of every listed pair. Remove drops the keys of the rows it deletes, so a removed pair is
 * listed again, with a new time, at its next request.
 */
#include "core/ui/HistoryLog.h"

#include "net/SplitUrl.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace cloakly {

HistoryLog::HistoryLog(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* heading = new QLabel(QStringLiteral("History..."), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);

    LogList = new QTreeWidget(this);
    // The list and the buttons carry their member names as objectName, so they can be found by
    // name.
    LogList->setObjectName(QStringLiteral("LogList"));
    LogList->setRootIsDecorated(false);
    LogList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    LogList->setHeaderLabels({QStringLiteral("Client"), QStringLiteral("Host"), QStringLiteral("Date & Time")});
    // Starting widths in pixels: 110 for Client and 250 for Host.
    LogList->header()->resizeSection(0, 110);
    LogList->header()->resizeSection(1, 250);
    layout->addWidget(LogList);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnSelectAll = new QPushButton(QStringLiteral("Select All"), this);
    btnSelectAll->setObjectName(QStringLiteral("btnSelectAll"));
    btnRemoveLogItem = new QPushButton(QStringLiteral("Remove"), this);
    btnRemoveLogItem->setObjectName(QStringLiteral("btnRemoveLogItem"));
    buttons->addWidget(btnSelectAll);
    buttons->addWidget(btnRemoveLogItem);
    layout->addLayout(buttons);

    connect(btnSelectAll, &QPushButton::clicked, this, [this] { btnSelectAllClick(); });
    connect(btnRemoveLogItem, &QPushButton::clicked, this, [this] { btnRemoveLogItemClick(); });
}

void HistoryLog::AddHistoryEntry(const QString& client, const QString& url)
{
    // Only the host is kept, so one client's requests that differ only after the host share a
    // single row.
    const QString host = QString::fromLatin1(SplitUrl(url.toLatin1()).host);
    const QString key = pairKey(client, host);
    // A pair already listed changes nothing; its row keeps the time it was first seen.
    if (m_pairs.contains(key))
        return;
    m_pairs.insert(key);
    const QLocale locale = QLocale::system();
    const QDateTime now = QDateTime::currentDateTime();
    // The time uses the system locale: the short date form, a space, then the long time form.
    const QString when = locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ')
                         + locale.toString(now.time(), QLocale::LongFormat);
    LogList->addTopLevelItem(new QTreeWidgetItem({client, host, when}));
}

QString HistoryLog::pairKey(const QString& client, const QString& host)
{
    // The newline keeps the key unambiguous: client "ab" with host "c" and client "a" with host
    // "bc" give different keys, as long as a client text holds no newline.
    return client + QLatin1Char('\n') + host;
}

void HistoryLog::btnSelectAllClick()
{
    // Repainting is held off while every row is selected, then turned back on.
    LogList->setUpdatesEnabled(false);
    LogList->selectAll();
    LogList->setUpdatesEnabled(true);
}

void HistoryLog::btnRemoveLogItemClick()
{
    LogList->setUpdatesEnabled(false);
    // From the last row to the first, so removing one keeps the others' indices.
    for (int i = LogList->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* row = LogList->topLevelItem(i);
        if (row->isSelected()) {
            // The key is rebuilt from the row's Client and Host texts, which are the strings
            // AddHistoryEntry stored, so it matches the set's entry.
            m_pairs.remove(pairKey(row->text(0), row->text(1)));
            // takeTopLevelItem only detaches the row from the list; delete frees it.
            delete LogList->takeTopLevelItem(i);
        }
    }
    LogList->setUpdatesEnabled(true);
}

} // namespace cloakly
