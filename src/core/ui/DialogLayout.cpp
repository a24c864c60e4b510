/*
 * Builds dialog and page layouts and creates buttons, actions and labels, each given an object
 * name so it can be found later with findChild.
 */
#include "core/ui/DialogLayout.h"

#include "core/UserPrompts.h"

#include <QAction>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace cloakly {

QPushButton* layOutEntryDialog(QDialog& dialog, QFormLayout* fields, QPushButton* leading)
{
    auto* btnOk = new QPushButton(QStringLiteral("Ok"), &dialog);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    auto* btnCancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Cancel is not auto-default, so pressing Enter in a field triggers Ok.
    btnCancel->setAutoDefault(false);
    // Ok ends the dialog with ModalResult::Ok (1), the value runModal hands back.
    QObject::connect(btnOk, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(int(ModalResult::Ok)); });
    QObject::connect(btnCancel, &QPushButton::clicked, &dialog, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    if (leading)
        buttons->addWidget(leading);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(fields);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    // The fixed size constraint sizes the dialog to its layout's size hint and keeps the user from
    // resizing it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    return btnOk;
}

void addGroupToPage(QWidget* page, QWidget* group)
{
    // A page without a layout gets a vertical one. In a box layout the group gets stretch 1, so it
    // takes the spare space.
    if (!page->layout())
        new QVBoxLayout(page);
    if (auto* box = qobject_cast<QBoxLayout*>(page->layout()))
        box->addWidget(group, 1);
    else
        page->layout()->addWidget(group);
}

QPushButton* namedButton(QWidget* parent, const char* name, const char* caption)
{
    auto* button = new QPushButton(QLatin1String(caption), parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

QAction* namedAction(QMenu* menu, const char* name, const char* caption)
{
    QAction* action = menu->addAction(QLatin1String(caption));
    action->setObjectName(QLatin1String(name));
    return action;
}

QLabel* namedLabel(QWidget* parent, const char* name, const char* text)
{
    auto* label = new QLabel(QLatin1String(text), parent);
    label->setObjectName(QLatin1String(name));
    // Plain text format shows any markup in the caption literally.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace cloakly
