#include "core/ui/TfrmMain.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace cloakly {

namespace {

QCheckBox* checkBox(QWidget* parent, const char* name, const QString& caption)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

} // namespace

const QStringList& TfrmMain::startupCommands()
{
    static const QStringList names = {
        "btnProxyMonitor", "btnProxyDefine", "btnWizard", "btnPrivacy",
        "miProgramSetup", "miIPDefine", "miCheckVersion", "miHtmlModifier", "miHttpHeaderModifier",
        "miActivateProxy", "miDeActivateProxy", "miInDirectConnection", "miDirectConnection",
        "miProgramSetup2", "miIPDefine2", "miCheckUpgrade", "miBandWidthMonitor", "miFavorites",
        "miHistory", "miBrowserdetection",
        "btnShowBandWidthMonitor", "btnActivateProxy", "btnConnectionType"};
    return names;
}

TfrmMain::TfrmMain(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setFixedSize(566, 389);

    auto* toolbar = addToolBar(QStringLiteral("MainToolbar"));
    toolbar->setObjectName(QStringLiteral("MainToolbar"));
    toolbar->setMovable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    auto toolbarCommand = [&](const char* name, const QString& caption, const QString& page) {
        QAction* a = addCommand(nullptr, name, caption);
        toolbar->addAction(a);
        if (!page.isEmpty())
            connect(a, &QAction::triggered, this, [this, page] { showPage(page); });
        return a;
    };
    toolbarCommand("btnProxyMonitor", QStringLiteral("Proxy Monitor"), QStringLiteral("MonitorSheet"));
    toolbarCommand("btnProxyDefine", QStringLiteral("Proxy Analyzer"), QStringLiteral("AnalyzerSheet"));
    toolbarCommand("btnPrivacy", QStringLiteral("Track Cleaner"), QStringLiteral("PrivacySheet"));
    toolbarCommand("btnWizard", QStringLiteral("Wizard"), {});

    SetupMenu = new QMenu(QStringLiteral("Tools / Setup"), this);
    SetupMenu->setObjectName(QStringLiteral("btnSetup"));
    connect(addCommand(SetupMenu, "miProgramSetup", QStringLiteral("Program Settings")), &QAction::triggered, this,
            [this] { showPage(QStringLiteral("SetupSheet")); });
    addCommand(SetupMenu, "miHtmlModifier", QStringLiteral("HTML Source Modifier"));
    addCommand(SetupMenu, "miHttpHeaderModifier", QStringLiteral("HTTP Header Modifier"));
    connect(addCommand(SetupMenu, "miHistory", QStringLiteral("History")), &QAction::triggered, this,
            [this] { showPage(QStringLiteral("LogSheet")); });
    addCommand(SetupMenu, "miIPDefine", QStringLiteral("IP Checker"));
    addCommand(SetupMenu, "miBrowserdetection", QStringLiteral("Browser Detect / Setting"));
    addCommand(SetupMenu, "miCheckVersion", QStringLiteral("Check For New a Versions!"));
    miAboutMain = addCommand(SetupMenu, "miAboutMain", QStringLiteral("About"));
    miAboutMain->setEnabled(true);
    toolbar->addAction(SetupMenu->menuAction());

    btnClose = new QAction(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnClose, &QAction::triggered, this, [this] { close(); });
    toolbar->addAction(btnClose);

    TrayMenu = new QMenu(this);
    TrayMenu->setObjectName(QStringLiteral("TrayMenu"));
    auto* run = TrayMenu->addAction(QStringLiteral("Cloakly"));
    run->setObjectName(QStringLiteral("miRun"));
    addCommand(TrayMenu, "miBandWidthMonitor", QStringLiteral("BandWidth Monitor"));
    addCommand(TrayMenu, "miFavorites", QStringLiteral("Favorites"));
    addCommand(TrayMenu, "miActivateProxy", QStringLiteral("Proxy On"));
    addCommand(TrayMenu, "miDeActivateProxy", QStringLiteral("Proxy Off"));
    addCommand(TrayMenu, "miInDirectConnection", QStringLiteral("Use Remote Proxy"));
    addCommand(TrayMenu, "miDirectConnection", QStringLiteral("Direct Connection"));
    auto* traySetup = TrayMenu->addMenu(QStringLiteral("Tools / Setup"));
    traySetup->menuAction()->setObjectName(QStringLiteral("miSetup"));
    addCommand(traySetup, "miProgramSetup2", QStringLiteral("Program Settings"));
    addCommand(traySetup, "miIPDefine2", QStringLiteral("IP Checking"));
    addCommand(traySetup, "miCheckUpgrade", QStringLiteral("Check For New a Versions!"));
    miAbout = TrayMenu->addAction(QStringLiteral("About"));
    miAbout->setObjectName(QStringLiteral("miAbout"));
    miClose = TrayMenu->addAction(QStringLiteral("Exit"));
    miClose->setObjectName(QStringLiteral("miClose"));

    MainPageControl = new QStackedWidget(this);
    MainPageControl->setObjectName(QStringLiteral("MainPageControl"));
    MainPageControl->addWidget(buildMonitorSheet());
    MainPageControl->addWidget(emptyPage("AnalyzerSheet", QStringLiteral("Proxy Analyzer")));
    MainPageControl->addWidget(emptyPage("PrivacySheet", QStringLiteral("Track Cleaner")));
    MainPageControl->addWidget(emptyPage("LogSheet", QStringLiteral("History...")));
    MainPageControl->addWidget(buildSetupSheet());
    setCentralWidget(MainPageControl);

    statusBar()->setObjectName(QStringLiteral("MainStatusBar"));
    for (int i = 0; i < 2; ++i) {
        m_statusPanels[i] = new QLabel(this);
        m_statusPanels[i]->setObjectName(QStringLiteral("MainStatusBarPanel%1").arg(i));
        statusBar()->addWidget(m_statusPanels[i], i == 0 ? 0 : 1);
    }
    m_statusPanels[0]->setMinimumWidth(160);
    setStatusText(0, QStringLiteral(" Proxy OFF!"));
}

TfrmMain::~TfrmMain() = default;

QAction* TfrmMain::addCommand(QMenu* menu, const char* name, const QString& caption)
{
    auto* action = new QAction(caption, this);
    action->setObjectName(QLatin1String(name));
    action->setEnabled(!startupCommands().contains(QLatin1String(name)));
    if (menu)
        menu->addAction(action);
    return action;
}

QWidget* TfrmMain::emptyPage(const char* name, const QString& title)
{
    auto* page = new QWidget;
    page->setObjectName(QLatin1String(name));
    auto* layout = new QVBoxLayout(page);
    auto* heading = new QLabel(title, page);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    layout->addStretch();
    return page;
}

QWidget* TfrmMain::buildMonitorSheet()
{
    QWidget* page = emptyPage("MonitorSheet", QStringLiteral("Proxy Monitor"));
    auto* buttons = new QHBoxLayout;
    btnActivateProxy = new QPushButton(QStringLiteral("Proxy State - Stopped"), page);
    btnActivateProxy->setObjectName(QStringLiteral("btnActivateProxy"));
    btnConnectionType = new QPushButton(QStringLiteral("Connection - Over Proxy"), page);
    btnConnectionType->setObjectName(QStringLiteral("btnConnectionType"));
    btnShowBandWidthMonitor = new QPushButton(QStringLiteral("BandWidth Monitor"), page);
    btnShowBandWidthMonitor->setObjectName(QStringLiteral("btnShowBandWidthMonitor"));
    for (QPushButton* b : {btnActivateProxy, btnConnectionType, btnShowBandWidthMonitor}) {
        b->setEnabled(false);
        buttons->addWidget(b);
    }
    static_cast<QVBoxLayout*>(page->layout())->addLayout(buttons);
    return page;
}

QWidget* TfrmMain::buildSetupSheet()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("SetupSheet"));
    auto* layout = new QVBoxLayout(page);

    auto* general = new QGroupBox(QStringLiteral("General Program Settings"), page);
    general->setObjectName(QStringLiteral("ProgramSettingsSheet"));
    auto* generalLayout = new QVBoxLayout(general);
    cbCheckNewVersion = checkBox(general, "cbCheckNewVersion", QStringLiteral("Automatically check for new versions!"));
    cbGoSysTray = checkBox(general, "cbGoSysTray", QStringLiteral("Minimize to system tray on startup!"));
    cbRunOnStartup = checkBox(general, "cbRunOnStartup", QStringLiteral("Run on Windows startup!"));
    cbDetemineIPAfterRun = checkBox(general, "cbDetemineIPAfterRun", QStringLiteral("Check IP on startup!"));
    cbStayOnTop = checkBox(general, "cbStayOnTop", QStringLiteral("Stay on top!"));
    for (QCheckBox* b : {cbCheckNewVersion, cbGoSysTray, cbRunOnStartup, cbDetemineIPAfterRun, cbStayOnTop})
        generalLayout->addWidget(b);
    layout->addWidget(general);

    auto* proxy = new QGroupBox(QStringLiteral("Proxy Settings"), page);
    proxy->setObjectName(QStringLiteral("ProxySettingsSheet"));
    auto* form = new QFormLayout(proxy);
    ProxyAddressEdit = new QComboBox(proxy);
    ProxyAddressEdit->setObjectName(QStringLiteral("ProxyAddressEdit"));
    ProxyPortEdit = new QLineEdit(proxy);
    ProxyPortEdit->setObjectName(QStringLiteral("ProxyPortEdit"));
    cbActivateAfterRun = checkBox(proxy, "cbActivateAfterRun", QStringLiteral("Activate proxy after run!"));
    cbAutoSetBrowser = checkBox(proxy, "cbAutoSetBrowser", QStringLiteral("Configure browser on startup!"));
    form->addRow(QStringLiteral("Proxy Address"), ProxyAddressEdit);
    form->addRow(QStringLiteral("Proxy Port"), ProxyPortEdit);
    form->addRow(cbActivateAfterRun);
    form->addRow(cbAutoSetBrowser);
    layout->addWidget(proxy);
    layout->addStretch();
    return page;
}

void TfrmMain::setCommandEnabled(const QString& name, bool enabled)
{
    if (QObject* o = findChild<QObject*>(name))
        o->setProperty("enabled", enabled);
}

void TfrmMain::showPage(const QString& pageName)
{
    if (auto* page = MainPageControl->findChild<QWidget*>(pageName, Qt::FindDirectChildrenOnly))
        MainPageControl->setCurrentWidget(page);
}

QString TfrmMain::currentPage() const
{
    return MainPageControl->currentWidget() ? MainPageControl->currentWidget()->objectName() : QString();
}

void TfrmMain::setStatusText(int panel, const QString& text)
{
    if (panel >= 0 && panel < 2)
        m_statusPanels[panel]->setText(text);
}

QString TfrmMain::statusText(int panel) const
{
    return (panel >= 0 && panel < 2) ? m_statusPanels[panel]->text() : QString();
}

bool TfrmMain::event(QEvent* e)
{
    const int type = int(e->type());
    if (type >= QEvent::User && type <= QEvent::MaxUser && onWindowMessage) {
        onWindowMessage(type);
        return true;
    }
    if (e->type() == QEvent::WindowActivate && onActivated)
        onActivated();
    return QMainWindow::event(e);
}

void TfrmMain::closeEvent(QCloseEvent* e)
{
    if (onCloseQuery && !onCloseQuery()) {
        e->ignore();
        return;
    }
    e->accept();
    if (onClosing)
        onClosing();
}

} // namespace cloakly
