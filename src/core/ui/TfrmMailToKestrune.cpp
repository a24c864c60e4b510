/*
 * Builds the support-mail dialog and runs one send as a chain of SMTP client signals. Send checks
 * the input, disables both buttons, builds the message and starts connecting; the connected signal
 * sends the message, the sent signal marks success and quits, and the closed signal that follows
 * reports success and turns the buttons back on. A failure reports the error, quits and turns the
 * buttons back on. m_mailSent is the state these handlers share, telling a close after a sent mail
 * from a close after a failure, and done aborts the client and clears the flag so closing at any
 * step drops the transfer.
 */
#include "core/ui/TfrmMailToKestrune.h"

#include "core/Endpoints.h"
#include "core/UserPrompts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace cloakly {

namespace {

// setBuddy ties the caption to its field, so the label belongs to that input for focus and
// accessibility.
QLabel* fieldLabel(const QString& caption, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(caption, parent);
    label->setBuddy(buddy);
    return label;
}

} // namespace

// prompts is held by reference, so the UserPrompts object must outlive the dialog.
TfrmMailToKestrune::TfrmMailToKestrune(UserPrompts& prompts, const QString& subjectPrefix,
                                       const QString& recipient, QWidget* parent)
    : QDialog(parent)
    , m_prompts(prompts)
    , m_subjectPrefix(subjectPrefix)
    , m_recipient(recipient)
{
    setObjectName(QStringLiteral("TfrmMailToKestrune"));
    setWindowTitle(QStringLiteral("Support"));

    m_fromEdit = new QLineEdit(this);
    m_fromEdit->setObjectName(QStringLiteral("FromEdit"));
    m_subjectEdit = new QLineEdit(this);
    m_subjectEdit->setObjectName(QStringLiteral("SubjectEdit"));
    m_msgMemo = new QPlainTextEdit(this);
    m_msgMemo->setObjectName(QStringLiteral("MsgMemo"));
    // Tab moves to the next control instead of typing a tab into the message.
    m_msgMemo->setTabChangesFocus(true);
    m_msgMemo->setMinimumSize(380, 180);

    m_statusLabel = new QLabel(QStringLiteral("Ready..."), this);
    m_statusLabel->setObjectName(QStringLiteral("StatusLabel"));
    // Hidden until a send starts; showStatus makes it visible again.
    m_statusLabel->setVisible(false);

    m_btnSend = new QPushButton(QStringLiteral("Send"), this);
    m_btnSend->setObjectName(QStringLiteral("btnSend"));
    // Neither button is auto-default, so Enter in a line edit does not press Send or Close.
    m_btnSend->setAutoDefault(false);
    m_btnClose = new QPushButton(QStringLiteral("Close"), this);
    m_btnClose->setObjectName(QStringLiteral("btnClose"));
    m_btnClose->setAutoDefault(false);

    connect(m_btnSend, &QPushButton::clicked, this, &TfrmMailToKestrune::btnSendClick);
    // Close goes through reject and then done, which aborts any transfer still under way.
    connect(m_btnClose, &QPushButton::clicked, this, &TfrmMailToKestrune::reject);
    connect(&m_client, &SmtpClient::connected, this, &TfrmMailToKestrune::MailClientConnected);
    connect(&m_client, &SmtpClient::sent, this, &TfrmMailToKestrune::MailClientSent);
    connect(&m_client, &SmtpClient::closed, this, &TfrmMailToKestrune::MailClientClosed);
    connect(&m_client, &SmtpClient::failed, this, &TfrmMailToKestrune::MailClientFailed);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_statusLabel, 1);
    buttons->addWidget(m_btnSend);
    buttons->addWidget(m_btnClose);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->addWidget(fieldLabel(QStringLiteral("Your Mail Address"), m_fromEdit, this));
    layout->addWidget(m_fromEdit);
    layout->addWidget(fieldLabel(QStringLiteral("Your Message Subject"), m_subjectEdit, this));
    layout->addWidget(m_subjectEdit);
    layout->addWidget(fieldLabel(QStringLiteral("Message Text:"), m_msgMemo, this));
    layout->addWidget(m_msgMemo, 1);
    layout->addLayout(buttons);
}

void TfrmMailToKestrune::sendToSupport(UserPrompts& prompts, const QString& subjectPrefix,
                                       QWidget* parent)
{
    // The recipient is always the support mailbox from Endpoints; only the subject prefix varies
    // per caller.
    TfrmMailToKestrune dialog(prompts, subjectPrefix, Endpoints::supportMailbox(), parent);
    prompts.runModal(dialog);
}

void TfrmMailToKestrune::btnSendClick()
{
    QString address = m_fromEdit->text();
    address.erase(std::remove_if(address.begin(), address.end(), [](QChar c) { return c.isSpace(); }),
                  address.end());
    m_fromEdit->setText(address);
    // The check only asks for an '@' and a '.' anywhere, so "a.b@c" passes and "ab@cd" fails.
    if (!address.contains(QLatin1Char('@')) || !address.contains(QLatin1Char('.'))) {
        m_prompts.warning(QStringLiteral("Please Enter Your Correct eMail Address!"));
        m_fromEdit->setFocus();
        return;
    }
    const QString text = m_msgMemo->toPlainText();
    // A message of only blanks is refused, but the untrimmed text is what gets sent.
    if (text.trimmed().isEmpty()) {
        m_prompts.warning(QStringLiteral("Please Enter Your Message!"));
        m_msgMemo->setFocus();
        return;
    }

    // Both buttons stay disabled until MailClientClosed after a sent mail or MailClientFailed
    // turns them back on, so a second Send cannot start mid-transfer.
    setButtonsEnabled(false);
    showStatus(QStringLiteral(" Connecting To Kestrune..."));
    m_mailSent = false;
    // The subject is prefix, " - " and the user's subject: prefix "SUPPORT!" and subject "Login"
    // give "SUPPORT! - Login"; an empty subject gives "SUPPORT! - ".
    m_message = {address, m_recipient, QString(m_subjectPrefix + " - " + m_subjectEdit->text()),
                 text};
    // Returns at once; the send continues in MailClientConnected when the client signals.
    m_client.connectToHost(Endpoints::mailServerHost(), Endpoints::mailServerPort());
}

void TfrmMailToKestrune::MailClientConnected()
{
    showStatus(QStringLiteral(" Connected! Sending Mail..."));
    // m_message was filled by btnSendClick before the connection was started.
    m_client.send(m_message);
}

void TfrmMailToKestrune::MailClientSent()
{
    // Set before quit, so the closed signal that quit produces is taken as a successful send.
    m_mailSent = true;
    showStatus(QStringLiteral(" Mail Sended! Disconnecting..."));
    m_client.quit();
}

void TfrmMailToKestrune::MailClientClosed()
{
    // A close after a failure is only the end of the QUIT that followed it.
    if (!m_mailSent)
        return;
    m_mailSent = false;
    m_statusLabel->setVisible(false);
    // Both buttons come back, or the close box would be the only way out.
    setButtonsEnabled(true);
    m_prompts.information(QStringLiteral("Your Mail has been sent succesfully!"));
}

void TfrmMailToKestrune::MailClientFailed(const QString& errorText)
{
    m_prompts.error(QString(QStringLiteral("Error Occured! (") + errorText + QLatin1Char(')')));
    // The closed signal after this quit is ignored by MailClientClosed because m_mailSent is still
    // false.
    m_client.quit();
    setButtonsEnabled(true);
}

void TfrmMailToKestrune::done(int result)
{
    // Clearing the flag after abort keeps a late closed signal from announcing a success after the
    // dialog has closed.
    m_client.abort();
    m_mailSent = false;
    QDialog::done(result);
}

void TfrmMailToKestrune::setButtonsEnabled(bool enabled)
{
    m_btnSend->setEnabled(enabled);
    m_btnClose->setEnabled(enabled);
}

void TfrmMailToKestrune::showStatus(const QString& text)
{
    m_statusLabel->setText(text);
    m_statusLabel->setVisible(true);
}

} // namespace cloakly
