/*
 * Shows a detection dialog that runs the caller's runDetection once, 100 ms after the dialog first
 * shows, then disables Abort and enables Close. The caller sets the runDetection and abortSearch
 * callbacks, and either may be left empty.
 */
#include "browser/ui/TfrmDetectBrowser.h"

#include "core/UserPrompts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace cloakly {

TfrmDetectBrowser::TfrmDetectBrowser(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmDetectBrowser"));
    setWindowTitle(QStringLiteral("Browser Detection"));
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("Browser Configuration Detection ..."), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    rows = BrowserRows::build(this, layout);
    // Puts the "Detection Progress" caption directly above the search display panel that
    // BrowserRows added to the layout.
    layout->insertWidget(layout->indexOf(rows.SearchDisplayPanel), new QLabel(QStringLiteral("Detection Progress"), this));

    auto* buttons = new QHBoxLayout;
    btnAbort = new QPushButton(QStringLiteral("Abort"), this);
    btnAbort->setObjectName(QStringLiteral("btnAbort"));
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Close stays disabled until detectionTimer has run the detection.
    btnClose->setEnabled(false);
    buttons->addStretch();
    buttons->addWidget(btnAbort);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    resize(480, sizeHint().height());

    connect(btnAbort, &QPushButton::clicked, this, [this] {
        if (abortSearch)
            abortSearch();
    });
    // done() ends the dialog with ModalResult::Ok as its result code.
    connect(btnClose, &QPushButton::clicked, this, [this] { done(int(ModalResult::Ok)); });

    // The delay lets the dialog appear before detectionTimer calls runDetection and waits for it
    // to return.
    m_timer.setSingleShot(true);
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &TfrmDetectBrowser::detectionTimer);
}

void TfrmDetectBrowser::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first show starts the timer, so hiding and showing the dialog again does not rerun
    // the detection.
    if (!m_activated) {
        m_activated = true;
        m_timer.start();
    }
}

void TfrmDetectBrowser::reject()
{
    // Abort is still enabled only while the detection has not finished, so closing the dialog
    // afterwards does not call abortSearch.
    if (btnAbort->isEnabled() && abortSearch)
        abortSearch();
    QDialog::reject();
}

void TfrmDetectBrowser::detectionTimer()
{
    if (runDetection)
        runDetection();
    // Reached after runDetection returns, or at once when none is set.
    btnAbort->setEnabled(false);
    btnClose->setEnabled(true);
}

} // namespace cloakly
