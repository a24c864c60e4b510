/*
 * Hosts the whois page and the trace route page in one dialog and shows one of them at a time.
 * Each static menu handler builds a dialog on the stack, fills the chosen page's field, selects
 * that page and runs it modally through UserPrompts; the dialog goes when the handler returns.
 * Closing and destruction both stop the pages' pending work through FormDestroy.
 */
#include "tools/ui/TfrmWhoIsTraceRoute.h"

#include "core/UserPrompts.h"
#include "tools/ui/TraceRoutePage.h"
#include "tools/ui/WhoIsPage.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace cloakly {

TfrmWhoIsTraceRoute::TfrmWhoIsTraceRoute(UserPrompts& prompts, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmWhoIsTraceRoute"));
    resize(560, 420);
    auto* layout = new QVBoxLayout(this);
    // The pages have no tabs: the menu entry chooses the one shown.
    Pages = new QStackedWidget(this);
    Pages->setObjectName(QStringLiteral("PageControl"));
    WhoIsSheet = new WhoIsPage(Pages);
    TraceRouteSheet = new TraceRoutePage(prompts, Pages);
    Pages->addWidget(WhoIsSheet);
    Pages->addWidget(TraceRouteSheet);
    layout->addWidget(Pages);
    // Each page's own Close button closes the whole dialog, which passes through closeEvent.
    connect(WhoIsSheet->btnWhoIsClose, &QPushButton::clicked, this, &QDialog::close);
    connect(TraceRouteSheet->btnTraceRouteClose, &QPushButton::clicked, this, &QDialog::close);
}

TfrmWhoIsTraceRoute::~TfrmWhoIsTraceRoute()
{
    // Runs even when closeEvent already has, so each page's FormDestroy is called more than once.
    FormDestroy();
}

void TfrmWhoIsTraceRoute::FormDestroy()
{
    // Nothing that is still under way reaches the pages once the window goes.
    WhoIsSheet->FormDestroy();
    TraceRouteSheet->FormDestroy();
}

void TfrmWhoIsTraceRoute::closeEvent(QCloseEvent* event)
{
    FormDestroy();
    QDialog::closeEvent(event);
}

void TfrmWhoIsTraceRoute::miWhoisInfoClick(UserPrompts& prompts, QWidget* owner, const QString& domain)
{
    // Lives only for the modal run below.
    TfrmWhoIsTraceRoute window(prompts, owner);
    window.WhoIsSheet->DomainEdit->setText(domain);
    window.setWindowTitle(QStringLiteral("WhoIs Information"));
    window.Pages->setCurrentWidget(window.WhoIsSheet);
    prompts.runModal(window);
}

void TfrmWhoIsTraceRoute::miTraceRouteClick(UserPrompts& prompts, QWidget* owner, const QString& address)
{
    TfrmWhoIsTraceRoute window(prompts, owner);
    window.TraceRouteSheet->HostEdit->setText(address);
    window.setWindowTitle(QStringLiteral("Trace Route Information"));
    window.Pages->setCurrentWidget(window.TraceRouteSheet);
    prompts.runModal(window);
}

} // namespace cloakly
