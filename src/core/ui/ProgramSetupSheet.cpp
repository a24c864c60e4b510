/*
 * Builds the setup sheet: a tree of nine captions on the left and, on the right, a header with a
 * picture and bold text above a stack of nine pages. kNodes, the tree rows and the stack pages
 * share one order, so a row's index is also its page index and the index of its header entry, and
 * the currentItemChanged handler uses it for all three. Four pages get controls here; the other
 * five stay empty named containers that page() finds by object name. prepareForShow() selects the
 * first node when none is current.
 */
#include "core/ui/ProgramSetupSheet.h"

#include "core/ui/HotKeyEdit.h"
#include "core/ui/MessageSettings.h"
#include "core/ui/ShellIcons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace cloakly {

// Each row holds the tree caption, the page's object name and the header text; row i must describe
// the i-th page added in the constructor.
const ProgramSetupSheet::Node ProgramSetupSheet::kNodes[9] = {
    {"Program Settings", "ProgramSettingsSheet", "Program Settings..."},
    {"Proxy Settings", "ProxySettingsSheet", "Proxy Settings..."},
    {"Proxy Loader", "ProxyLoaderSheet", "Proxy Loader..."},
    {"Proxy Analyzer", "ProxyAnalyzerSheet", "Proxy Analyzer..."},
    {"Browser Settings", "BrowserSettingsSheet", "Browser Setttings..."},
    {"HTML Source Modifier", "HtmlModifySheet", "Html Source Modifier..."},
    {"HTTP Header Modifier", "HttpHeaderModifySheet", "Http Headers Modifier..."},
    {"Proxy Access Rules", "AccessSheet", "Proxy Access Rules..."},
    {"Proxy Extractor Settings", "ProxyExtractorSheet", "Proxy Extractor..."},
};

namespace {

// Named so the box can be found by object name.
QCheckBox* checkBox(QWidget* parent, const char* name, const char* caption)
{
    auto* box = new QCheckBox(QLatin1String(caption), parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

// Every page gets a margin-free vertical layout; the build functions cast page->layout() to
// QVBoxLayout on that basis.
QWidget* emptyPage(const char* name)
{
    auto* page = new QWidget;
    page->setObjectName(QLatin1String(name));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    return page;
}

} // namespace

ProgramSetupSheet::ProgramSetupSheet(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ProgramSetupSheet"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);

    // A flat list: no header, no root decoration, 140 pixels wide and 90 percent of the normal
    // font.
    SetupTree = new QTreeWidget(this);
    SetupTree->setObjectName(QStringLiteral("SetupTree"));
    SetupTree->setHeaderHidden(true);
    SetupTree->setRootIsDecorated(false);
    SetupTree->setFixedWidth(140);
    QFont treeFont = SetupTree->font();
    treeFont.setPointSizeF(treeFont.pointSizeF() * 0.9);
    SetupTree->setFont(treeFont);
    // One top-level item per kNodes row, in table order.
    for (const Node& n : kNodes)
        SetupTree->addTopLevelItem(new QTreeWidgetItem({QLatin1String(n.caption)}));
    layout->addWidget(SetupTree);

    auto* right = new QVBoxLayout;
    auto* header = new QHBoxLayout;
    SetupHeaderImage = new QLabel(this);
    SetupHeaderImage->setObjectName(QStringLiteral("SetupHeaderImage"));
    SetupHeaderLabel = new QLabel(this);
    SetupHeaderLabel->setObjectName(QStringLiteral("SetupHeaderLabel"));
    QFont bold = SetupHeaderLabel->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    SetupHeaderLabel->setFont(bold);
    header->addWidget(SetupHeaderImage);
    header->addWidget(SetupHeaderLabel, 1);
    right->addLayout(header);

    // Pages are added in kNodes order, so stack index and tree row match.
    ProgramSetupPageControl = new QStackedWidget(this);
    ProgramSetupPageControl->setObjectName(QStringLiteral("ProgramSetupPageControl"));
    ProgramSetupPageControl->addWidget(buildProgramSettings());
    ProgramSetupPageControl->addWidget(buildProxySettings());
    ProgramSetupPageControl->addWidget(buildProxyLoader());
    ProgramSetupPageControl->addWidget(emptyPage("ProxyAnalyzerSheet"));
    ProgramSetupPageControl->addWidget(buildBrowserSettings());
    // These four, like ProxyAnalyzerSheet, stay empty here.
    for (const char* name : {"HtmlModifySheet", "HttpHeaderModifySheet", "AccessSheet", "ProxyExtractorSheet"})
        ProgramSetupPageControl->addWidget(emptyPage(name));
    right->addWidget(ProgramSetupPageControl, 1);
    layout->addLayout(right, 1);

    connect(SetupTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // A null item or one that is not top-level gives -1 and is ignored. Selecting row 4 shows
        // BrowserSettingsSheet, the header text of kNodes[4] and setup picture 4.
        const int index = item ? SetupTree->indexOfTopLevelItem(item) : -1;
        if (index < 0)
            return;
        ProgramSetupPageControl->setCurrentIndex(index);
        SetupHeaderLabel->setText(QLatin1String(kNodes[index].header));
        SetupHeaderImage->setPixmap(ShellIcons::setupPicture(index));
    });
}

// Five general boxes are kept in members; the seven warning boxes are not stored, so their object
// names are the way to reach them.
QWidget* ProgramSetupSheet::buildProgramSettings()
{
    QWidget* page = emptyPage("ProgramSettingsSheet");
    auto* general = new QGroupBox(QStringLiteral("General Program Settings"), page);
    general->setObjectName(QStringLiteral("GeneralProgramSettingsGroup"));
    auto* g = new QVBoxLayout(general);
    g->setSpacing(1);
    cbCheckNewVersion = checkBox(general, "cbCheckNewVersion", "Automatically check for new versions!");
    cbGoSysTray = checkBox(general, "cbGoSysTray", "Minimize to system tray on startup!");
    cbRunOnStartup = checkBox(general, "cbRunOnStartup", "Run on Windows startup!");
    cbDetemineIPAfterRun = checkBox(general, "cbDetemineIPAfterRun", "Check IP on startup!");
    cbStayOnTop = checkBox(general, "cbStayOnTop", "Stay on top!");
    for (QCheckBox* b : {cbCheckNewVersion, cbGoSysTray, cbRunOnStartup, cbDetemineIPAfterRun, cbStayOnTop})
        g->addWidget(b);

    auto* warnings = new QGroupBox(QStringLiteral("Warning Messages Settings"), page);
    warnings->setObjectName(QStringLiteral("WarningMessagesSettingsGroup"));
    auto* w = new QVBoxLayout(warnings);
    w->setSpacing(1);
    // Pairs of object name and caption.
    static const char* const kCaptions[][2] = {
        {"cbShowCloseMessage", "Show warning message when close button pressed!"},
        {"cbShowAnalyzeOverCloaklyFailMessage", "Show warning message when analyze (over Cloakly) process is fail!"},
        {"cbShowTransparentSelected", "Show warning message when transparent proxy selected!"},
        {"cbShowDownSelected", "Show warning message when selected proxy is down!"},
        {"cbShowUncheckedSelected", "Show warning message when selected proxy is unchecked!"},
        {"cbShowAnonymousSelected", "Show warning message when selected proxy is anonymous!"},
        {"cbShowAnalyzeOverKestruneFailMessage", "Show warning message when analyze (over Kestrune) process is fail!"},
    };
    for (const auto& c : kCaptions)
        w->addWidget(checkBox(warnings, c[0], c[1]));

    // Twelve boxes share a small page: a compact font keeps every caption whole.
    for (QGroupBox* group : {general, warnings}) {
        // 85 percent of the group's font with narrow margins.
        QFont compact = group->font();
        compact.setPointSizeF(compact.pointSizeF() * 0.85);
        group->setFont(compact);
        group->layout()->setContentsMargins(6, 2, 6, 2);
    }
    page->layout()->setSpacing(2);
    page->layout()->addWidget(general);
    page->layout()->addWidget(warnings);
    // The cast holds because emptyPage gave a QVBoxLayout; the stretch keeps the groups at the
    // top.
    static_cast<QVBoxLayout*>(page->layout())->addStretch();
    return page;
}

// Local proxy address as a combo, port as free text at most 80 pixels wide, and the
// activate-on-startup box in the same group.
QWidget* ProgramSetupSheet::buildProxySettings()
{
    QWidget* page = emptyPage("ProxySettingsSheet");
    auto* local = new QGroupBox(QStringLiteral("Local Proxy Server"), page);
    local->setObjectName(QStringLiteral("LocalProxyGroup"));
    auto* form = new QFormLayout(local);
    ProxyAddressEdit = new QComboBox(local);
    ProxyAddressEdit->setObjectName(QStringLiteral("ProxyAddressEdit"));
    ProxyPortEdit = new QLineEdit(local);
    ProxyPortEdit->setObjectName(QStringLiteral("ProxyPortEdit"));
    ProxyPortEdit->setMaximumWidth(80);
    cbActivateAfterRun = checkBox(local, "cbActivateAfterRun", "Activate proxy on startup!");
    form->addRow(QStringLiteral("Proxy Address"), ProxyAddressEdit);
    form->addRow(QStringLiteral("Proxy Port"), ProxyPortEdit);
    form->addRow(cbActivateAfterRun);
    page->layout()->addWidget(local);

    // The rotation group holds the hot key editor for changing the favorite proxy.
    ProxyRotationGroup = new QGroupBox(QStringLiteral("Proxy Rotation"), page);
    ProxyRotationGroup->setObjectName(QStringLiteral("ProxyRotationGroup"));
    auto* rotation = new QFormLayout(ProxyRotationGroup);
    ProxyChangerHotKey = new HotKeyEdit(ProxyRotationGroup);
    ProxyChangerHotKey->setObjectName(QStringLiteral("ProxyChangerHotKey"));
    rotation->addRow(QStringLiteral("Change Favorite Proxy HotKey"), ProxyChangerHotKey);
    page->layout()->addWidget(ProxyRotationGroup);
    static_cast<QVBoxLayout*>(page->layout())->addStretch();
    return page;
}

// A page holding only the web page loader's hot key editor.
QWidget* ProgramSetupSheet::buildProxyLoader()
{
    QWidget* page = emptyPage("ProxyLoaderSheet");
    WebPageProxyLoaderGroup = new QGroupBox(QStringLiteral("Web Page Proxy Loader"), page);
    WebPageProxyLoaderGroup->setObjectName(QStringLiteral("WebPageProxyLoaderGroup"));
    auto* loader = new QFormLayout(WebPageProxyLoaderGroup);
    ProxyLoaderHotKey = new HotKeyEdit(WebPageProxyLoaderGroup);
    ProxyLoaderHotKey->setObjectName(QStringLiteral("ProxyLoaderHotKey"));
    loader->addRow(QStringLiteral("Web Page Proxy Loader HotKey"), ProxyLoaderHotKey);
    page->layout()->addWidget(WebPageProxyLoaderGroup);
    static_cast<QVBoxLayout*>(page->layout())->addStretch();
    return page;
}

// The auto-configure box plus a bold heading and a wrapped note.
QWidget* ProgramSetupSheet::buildBrowserSettings()
{
    QWidget* page = emptyPage("BrowserSettingsSheet");
    auto* group = new QGroupBox(QStringLiteral("Web Browser Settings"), page);
    group->setObjectName(QStringLiteral("WebBrowserSettingsGroup"));
    auto* g = new QVBoxLayout(group);
    cbAutoSetBrowser = checkBox(group, "cbAutoSetBrowser", "Configure your browser proxy setting when startup!");
    g->addWidget(cbAutoSetBrowser);
    auto* notes = new QLabel(QStringLiteral("Important Notes :"), group);
    QFont bold = notes->font();
    bold.setBold(true);
    notes->setFont(bold);
    g->addWidget(notes);
    auto* note = new QLabel(QStringLiteral("Dont forget to close all opened browser windows before Cloakly startup!"), group);
    note->setWordWrap(true);
    g->addWidget(note);
    page->layout()->addWidget(group);
    static_cast<QVBoxLayout*>(page->layout())->addStretch();
    return page;
}

// An index outside the tree gives no item and changes nothing; otherwise the selection change runs
// the handler that switches page and header.
void ProgramSetupSheet::selectNode(int index)
{
    if (QTreeWidgetItem* item = SetupTree->topLevelItem(index))
        SetupTree->setCurrentItem(item);
}

int ProgramSetupSheet::currentNode() const
{
    // -1 when nothing is selected.
    return SetupTree->currentItem() ? SetupTree->indexOfTopLevelItem(SetupTree->currentItem()) : -1;
}

void ProgramSetupSheet::prepareForShow()
{
    // With no selection, node 0 is selected, which shows the program settings page and its header,
    // and focus goes to the tree; an existing selection is kept.
    SetupTree->expandAll();
    if (!SetupTree->currentItem()) {
        selectNode(0);
        SetupTree->setFocus();
    }
}

QWidget* ProgramSetupSheet::page(const QString& name) const
{
    // Searches every descendant of the stack by object name, so a page named e.g. "AccessSheet" is
    // found, and nullptr comes back when nothing matches.
    return ProgramSetupPageControl->findChild<QWidget*>(name);
}

} // namespace cloakly
