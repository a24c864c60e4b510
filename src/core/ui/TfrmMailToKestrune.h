#pragma once

#include "net/SmtpClient.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace cloakly {

class UserPrompts;

// The support-mail dialog: the user's address, subject and text go to the
// maker's support mailbox through the maker's mail server (both from
// Endpoints). The subject header is the caller's prefix, " - " and the user's
// subject. Progress shows in the status line; the outcome in a message box.
class TfrmMailToKestrune : public QDialog {
    Q_OBJECT
public:
    TfrmMailToKestrune(UserPrompts& prompts, const QString& subjectPrefix, const QString& recipient,
                       QWidget* parent = nullptr);

    // What the help menu runs: "SUPPORT!" for questions, "COMMENTS!" for comments,
    // to the maker's support mailbox.
    static void sendToSupport(UserPrompts& prompts, const QString& subjectPrefix,
                              QWidget* parent = nullptr);

public Q_SLOTS:
    // Closing while a mail is under way drops the connection.
    void done(int result) override;

private:
    void btnSendClick();
    void MailClientConnected();
    void MailClientSent();
    void MailClientClosed();
    void MailClientFailed(const QString& errorText);
    void setButtonsEnabled(bool enabled);
    void showStatus(const QString& text);

    UserPrompts& m_prompts;
    const QString m_subjectPrefix;
    const QString m_recipient;
    SmtpClient m_client;
    SmtpMessage m_message;
    bool m_mailSent = false;

    QLineEdit* m_fromEdit = nullptr;
    QLineEdit* m_subjectEdit = nullptr;
    QPlainTextEdit* m_msgMemo = nullptr;
    QLabel* m_statusLabel = nullptr;
    QPushButton* m_btnSend = nullptr;
    QPushButton* m_btnClose = nullptr;
};

} // namespace cloakly
