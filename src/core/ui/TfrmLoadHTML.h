#pragma once

#include "core/HistoryList.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;

namespace cloakly {

// Asks for one text (a page address or a search keyword) with a drop-down of the
// earlier entries kept in a history file. The result is Ok ("Extract") or Cancel.
class TfrmLoadHTML : public QDialog {
    Q_OBJECT

public:
    explicit TfrmLoadHTML(QWidget* parent = nullptr);

    void setCaption(const QString& caption);
    void setLabel(const QString& label);
    // Initial text of the input field.
    void setText(const QString& text);
    // Full path of the history file, read on first show and written on close.
    void setHistoryFile(const QString& fullPath);

    QString text() const;

public Q_SLOTS:
    // Every way of closing ends here, so the history file is always rewritten.
    void done(int result) override;
    // The close box, Escape and "Close" mean Cancel.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void btnLoadClick();
    void loadHistory();
    void fillEntries();

    QString m_historyFile;
    HistoryList m_history;
    bool m_historyLoaded = false;
    QLabel* m_inputEditLabel = nullptr;
    QComboBox* m_urlEdit = nullptr;
};

} // namespace cloakly
