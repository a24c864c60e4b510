/*
 * Asks for one URL-list value in a small modal dialog. askValue builds it with a prompt and a
 * starting text, runs it through UserPrompts, and returns the typed text without blanks, or an
 * empty string for any result but Ok.
 */
#include "filters/ui/TfrmAddURL.h"

#include "core/UserPrompts.h"
#include "core/ui/DialogLayout.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

namespace cloakly {

TfrmAddURL::TfrmAddURL(const QString& prompt, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmAddURL"));
    setWindowTitle(QStringLiteral("Block URL"));

    URLLabel = new QLabel(prompt, this);
    URLLabel->setObjectName(QStringLiteral("URLLabel"));
    URLEdit = new QLineEdit(this);
    URLEdit->setObjectName(QStringLiteral("URLEdit"));
    URLEdit->setMinimumWidth(300);
    // The buddy lets the label's shortcut move focus to the edit.
    URLLabel->setBuddy(URLEdit);

    auto* fields = new QFormLayout;
    fields->addRow(URLLabel);
    fields->addRow(URLEdit);
    layOutEntryDialog(*this, fields);
}

QString TfrmAddURL::withoutBlanks(const QString& text)
{
    QString result;
    result.reserve(text.size());
    // Every character QChar::isSpace accepts is dropped wherever it stands: "a b", a tab, "c" and
    // a line break give "abc".
    for (const QChar c : text) {
        if (!c.isSpace())
            result.append(c);
    }
    return result;
}

QString TfrmAddURL::askValue(UserPrompts& prompts, const QString& prompt, const QString& initial,
                             QWidget* parent)
{
    TfrmAddURL dialog(prompt, parent);
    dialog.URLEdit->setText(initial);
    // Selected so that typing replaces the starting value at once.
    dialog.URLEdit->selectAll();
    if (prompts.runModal(dialog) != int(ModalResult::Ok))
        return {};
    return withoutBlanks(dialog.URLEdit->text());
}

void TfrmAddURL::reject()
{
    done(int(ModalResult::Cancel));
}

void TfrmAddURL::showEvent(QShowEvent* event)
{
    // Centred on the desktop, not over the list editor.
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

} // namespace cloakly
