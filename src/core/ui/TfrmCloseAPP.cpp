/*
 * Asks what closing the main window should do and reports the choice as the dialog result:
 * Minimize ends with ModalResult::Yes, Shutdown with No, and Cancel, the close box or Escape with
 * Cancel through the reject override. Ticking the don't-ask box disables Cancel, and dontShow
 * reads the box together with that result.
 */
#include "core/ui/TfrmCloseAPP.h"

#include "core/UserPrompts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace cloakly {

TfrmCloseAPP::TfrmCloseAPP(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmCloseAPP"));
    setWindowTitle(QStringLiteral("Close"));

    auto* question = new QLabel(QStringLiteral("What do you want to do?"), this);
    question->setObjectName(QStringLiteral("lblQuestion"));
    QFont bold = question->font();
    bold.setBold(true);
    question->setFont(bold);

    auto* explanation = new QLabel(QStringLiteral("Minimize : Hide Cloakly to the System Tray\n"
                                                  "Shutdown : Close Cloakly completely\n"
                                                  "Cancel : Return to the program"),
                                   this);
    explanation->setObjectName(QStringLiteral("lblExplanation"));

    auto* btnMinimize = new QPushButton(QStringLiteral("Minimize!"), this);
    btnMinimize->setObjectName(QStringLiteral("btnMinimize"));
    auto* btnClose = new QPushButton(QStringLiteral("Shutdown!"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    auto* btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Enter keeps the program running rather than ending it.
    btnMinimize->setDefault(true);

    m_cbDontShow = new QCheckBox(QStringLiteral("Dont ask me again!"), this);
    m_cbDontShow->setObjectName(QStringLiteral("cbDontShow"));

    connect(btnMinimize, &QPushButton::clicked, this,
            [this] { done(int(ModalResult::Yes)); });
    connect(btnClose, &QPushButton::clicked, this, [this] { done(int(ModalResult::No)); });
    connect(btnCancel, &QPushButton::clicked, this, &TfrmCloseAPP::reject);
    // "Cancel" cannot be remembered as an answer.
    connect(m_cbDontShow, &QCheckBox::toggled, btnCancel, &QPushButton::setDisabled);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnMinimize);
    buttons->addWidget(btnClose);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 12);
    layout->addWidget(question);
    layout->addSpacing(4);
    layout->addWidget(explanation);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    layout->addWidget(m_cbDontShow);
    // The dialog takes the size of its layout and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

bool TfrmCloseAPP::dontShow() const
{
    // result() holds the code passed to done(); after a Cancel the tick is ignored, so only
    // Minimize or Shutdown can be remembered.
    return m_cbDontShow->isChecked() && result() != int(ModalResult::Cancel);
}

void TfrmCloseAPP::reject()
{
    // QDialog::reject would end with Rejected (0); routing it here makes Escape and the close box
    // report Cancel as well.
    done(int(ModalResult::Cancel));
}

void TfrmCloseAPP::showEvent(QShowEvent* event)
{
    // Centred on the desktop, not over the main window (which may be hidden).
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

} // namespace cloakly
