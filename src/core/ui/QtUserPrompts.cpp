/*
 * Shows the program's messages, questions, file picker and modal dialogs as Qt message boxes and
 * dialogs owned by one window. Every message goes through displayText, so a "|" in it becomes a
 * line break, and it is always shown as plain text. error, warning, information and confirm share
 * showBox; ask builds its own box so it can rename the two buttons.
 */
#include "core/ui/QtUserPrompts.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace cloakly {

namespace {

int showBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text,
            QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    // The box lives on the stack; once the owning window is gone the QPointer gives null and the
    // box opens without an owner.
    QMessageBox box(icon, caption, QtUserPrompts::displayText(text), buttons, parent);
    // Messages quote hosts, addresses and page text: never read them as markup.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultButton);
    // exec returns the StandardButton that closed the box, which is why confirm compares the
    // result with QMessageBox::Yes.
    return box.exec();
}

} // namespace

QtUserPrompts::QtUserPrompts(QWidget* parent)
    : m_parent(parent)
{
}

QString QtUserPrompts::displayText(const QString& text)
{
    QString shown = text;
    // Every bar is replaced, so "Host not found|Retry?" shows as two lines.
    shown.replace(QLatin1Char('|'), QLatin1Char('\n'));
    return shown;
}

void QtUserPrompts::error(const QString& text)
{
    showBox(m_parent, QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok,
            QMessageBox::Ok);
}

void QtUserPrompts::warning(const QString& text)
{
    showBox(m_parent, QMessageBox::Warning, QStringLiteral("Warning"), text, QMessageBox::Ok,
            QMessageBox::Ok);
}

void QtUserPrompts::information(const QString& text)
{
    showBox(m_parent, QMessageBox::Information, QStringLiteral("Information"), text,
            QMessageBox::Ok, QMessageBox::Ok);
}

bool QtUserPrompts::confirm(const QString& text, bool yesIsDefault)
{
    // The close box and Escape answer No.
    return showBox(m_parent, QMessageBox::Question, QStringLiteral("Confirmation"), text,
                   QMessageBox::Yes | QMessageBox::No,
                   yesIsDefault ? QMessageBox::Yes : QMessageBox::No)
           == QMessageBox::Yes;
}

bool QtUserPrompts::ask(const QString& text, const QString& yesCaption, const QString& noCaption, bool yesIsDefault)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirmation"), displayText(text),
                    QMessageBox::Yes | QMessageBox::No, m_parent);
    box.setTextFormat(Qt::PlainText);
    // button() finds both buttons because Yes and No were passed to the constructor; only their
    // captions change, so the result is still compared with Yes.
    box.button(QMessageBox::Yes)->setText(yesCaption);
    box.button(QMessageBox::No)->setText(noCaption);
    box.setDefaultButton(yesIsDefault ? QMessageBox::Yes : QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QString QtUserPrompts::openFile(const QString& filters)
{
    // The empty caption and start folder are left to the platform dialog; a cancelled pick returns
    // an empty string.
    return QFileDialog::getOpenFileName(m_parent, QString(), QString(), filters);
}

int QtUserPrompts::runModal(QDialog& dialog)
{
    const int result = dialog.exec();
    // Dialogs that do not number their own results report a plain reject as 0.
    return result == QDialog::Rejected ? int(ModalResult::Cancel) : result;
}

} // namespace cloakly
