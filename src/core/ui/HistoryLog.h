#pragma once

#include <QSet>
#include <QString>
#include <QWidget>

class QPushButton;
class QTreeWidget;

namespace cloakly {

// The history log on LogSheet: one row per distinct pair of browser client and
// web host, with the date and time the pair was first seen. It lives in memory
// only; every start begins empty.
class HistoryLog : public QWidget {
    Q_OBJECT
public:
    explicit HistoryLog(QWidget* parent = nullptr);

    // Called for every request header the relay receives.
    void AddHistoryEntry(const QString& client, const QString& url);
    void btnSelectAllClick();
    void btnRemoveLogItemClick();

    QTreeWidget* LogList = nullptr;
    QPushButton* btnSelectAll = nullptr;
    QPushButton* btnRemoveLogItem = nullptr;

private:
    static QString pairKey(const QString& client, const QString& host);

    // Every request looks its pair up here, not by walking the rows.
    QSet<QString> m_pairs;
};

} // namespace cloakly
