// Renders the program's windows to PNG files for review, headless:
//   QT_QPA_PLATFORM=offscreen cloakly_screenshots <output folder>
#include "app/CloaklyApp.h"
#include "app/WizardComposition.h"
#include "acquisition/ui/TfrmWizard.h"
#include "browser/ui/TfrmDetectBrowser.h"
#include "core/ui/ProgramSetupSheet.h"
#include "core/ui/TfrmAbout.h"
#include "core/ui/TfrmMailToKestrune.h"
#include "core/ui/TfrmMain.h"
#include "acquisition/ui/TfrmLoadProxyList.h"
#include "net/NameResolver.h"
#include "proxy_list/ui/TfrmProxyEdit.h"
#include <QFrame>
#include <QProgressBar>
#include "core/ui/HistoryLog.h"
#include "proxy_list/ProxyListModel.h"
#include "core/UserPrompts.h"
#include <QLabel>
#include <QPushButton>
#include <QMenu>
#include <QTreeWidget>
#include "core/ui/TfrmCloseAPP.h"
#include "core/ui/TfrmLoadHTML.h"
#include "core/ui/NoticeDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QAbstractItemView>
#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QStackedWidget>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

using namespace cloakly;

namespace {

// Counts PNG files that could not be written; main turns any nonzero count into exit status 1, so
// a run that skipped images still fails.
int g_failures = 0;

// The file is folder/<name>.png, and the format follows from the suffix. On success the path is
// printed to stdout, one line per image; on failure the error goes to stderr and the count rises,
// but the remaining images still render.
void savePixmap(const QPixmap& pixmap, const QDir& folder, const QString& name)
{
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    if (!pixmap.save(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        ++g_failures;
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

// A hidden window is shown first so that grab() paints a laid-out widget.
void save(QWidget& window, const QDir& folder, const QString& name)
{
    if (!window.isVisible())
        window.show();
    // Let layouts settle and pending paints run before grabbing.
    QApplication::processEvents();
    savePixmap(window.grab(), folder, name);
}

QString versionText()
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(CLOAKLY_VERSION_MAJOR)
        .arg(CLOAKLY_VERSION_MINOR)
        .arg(CLOAKLY_VERSION_RELEASE)
        .arg(CLOAKLY_VERSION_BUILD);
}

// Captures the same window twice, plain and then after three loading messages, so the order of the
// calls decides what each image shows.
void renderSplash(const QDir& out)
{
    TfrmAbout about(versionText(), QStringLiteral("https://www.cloakly.example/"));
    save(about, out, QStringLiteral("about"));
    about.showLoading(QStringLiteral("Initializing Sockets..."));
    about.showLoading(QStringLiteral("Loading Favorites..."));
    about.showLoading(QStringLiteral("Loading Program Configuration..."));
    save(about, out, QStringLiteral("splash-loading"));
}

void renderCloseDialog(const QDir& out)
{
    TfrmCloseAPP dialog;
    save(dialog, out, QStringLiteral("close-dialog"));
}

// The history file is written before the dialog exists. Because dialog is declared after temp, it
// is destroyed first, so its rewrite on close lands in the temporary folder before that folder is
// removed.
void renderHistoryDialog(const QDir& out)
{
    // The dialog rewrites its history file on close: keep it away from real files.
    QTemporaryDir temp;
    // The entries use CRLF line endings, the same as the other program files written here.
    const QString path = temp.filePath(QStringLiteral("URLHistory.txt"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("http://www.example.org/proxies.html\r\nhttp://proxy.example.net/list\r\n"
                   "http://www.example.com/free-proxy-list.htm\r\n");
    file.close();

    TfrmLoadHTML dialog;
    dialog.setCaption(QStringLiteral("Extract From Custom URL"));
    dialog.setLabel(QStringLiteral("Please enter the URL of the page with the proxy list :"));
    dialog.setHistoryFile(path);
    dialog.setText(QStringLiteral("http://www.example.com/free-proxy-list.htm"));
    save(dialog, out, QStringLiteral("history-dialog"));

    // The drop-down is a window of its own: paint it under the field as it appears.
    auto* urlEdit = dialog.findChild<QComboBox*>(QStringLiteral("urlEdit"));
    urlEdit->showPopup();
    QApplication::processEvents();
    // The list view sits in its own top-level popup window; that window is grabbed, not the view
    // itself.
    QWidget* popup = urlEdit->view()->window();
    const QPixmap form = dialog.grab();
    const QPixmap list = popup->grab();
    // mapTo gives the combo's bottom-left corner in dialog coordinates. The canvas grows to fit
    // the list; for example, a form 300 tall, at.y 120 and a list 250 tall give a height of 370.
    const QPoint at = urlEdit->mapTo(&dialog, QPoint(0, urlEdit->height()));
    QPixmap both(form.width(), qMax(form.height(), at.y() + list.height()));
    // Filling with the window colour keeps the area below the form that the list does not cover
    // from being left undefined.
    both.fill(dialog.palette().color(QPalette::Window));
    QPainter painter(&both);
    painter.drawPixmap(0, 0, form);
    painter.drawPixmap(at, list);
    painter.end();
    savePixmap(both, out, QStringLiteral("history-dialog-list"));
    urlEdit->hidePopup();
    // Closing the dialog triggers its history rewrite into the temporary file.
    dialog.reject();
}

// Each page is saved as special-<page>.png.
void renderSpecialMessage(const QDir& out, const QString& page)
{
    TfrmSpecialMessage dialog;
    dialog.setPage(page);
    save(dialog, out, QStringLiteral("special-") + page);
}

// Answers every prompt with No: the renderer never waits on a dialog.
class SilentPrompts : public UserPrompts {
public:
    void error(const QString&) override {}
    void warning(const QString&) override {}
    void information(const QString&) override {}
    // Returns false whatever the default, so any confirmation is refused.
    bool confirm(const QString&, bool) override { return false; }
    QString openFile(const QString&) override { return {}; }
    // Returns No without running the dialog, so a modal flow returns at once.
    int runModal(QDialog&) override { return int(ModalResult::No); }
};

void renderSupportMail(const QDir& out)
{
    SilentPrompts prompts;
    TfrmMailToKestrune dialog(prompts, QStringLiteral("SUPPORT!"), QStringLiteral("support@example.org"));
    save(dialog, out, QStringLiteral("support-mail"));
}

// Fills the browser row as if a search had found one, and sets the buttons to match a finished
// search: Abort off, Close on.
void renderDetectBrowser(const QDir& out)
{
    TfrmDetectBrowser dialog;
    dialog.rows.showNetscape(true, QStringLiteral("115.6.0esr (Firefox)"), true);
    dialog.rows.SearchDisplayPanel->setText(QStringLiteral(" Status :  Netscape Detected on your system!"));
    dialog.btnAbort->setEnabled(false);
    dialog.btnClose->setEnabled(true);
    save(dialog, out, QStringLiteral("detect-browser"));
}

// Fakes the load dialog in the middle of resolving: the bar runs from 0 to 40 with a value of 12,
// the same as the "12 - 40" total, with 2 proxies defined so far.
void renderProxyDialogs(const QDir& out)
{
    SilentPrompts prompts;
    SystemNameResolver resolver;
    TfrmLoadProxyList load(resolver, DefinerSettings{}, prompts);
    load.useForFavorites({{"10.0.0.15", "8080", "proxy1.example.de", "Germany"},
                          {"10.1.2.3", "6588", "Unknown!", ""}});
    load.setWindowTitle(QStringLiteral("Load Proxy List"));
    load.btnLoad->setText(QStringLiteral("Load!"));
    load.show();  // its define step runs and ends; the panel is shown as while resolving
    QApplication::processEvents();
    // Disabling the buttons and showing the load panel after show() keeps the define step from
    // undoing them.
    load.ButtonPanel->setEnabled(false);
    load.ProxyLoad_Panel->show();
    load.TotalProxyDisplay->setText(QStringLiteral("12 - 40"));
    load.DefinedProxyDisplay->setText(QStringLiteral("2"));
    load.DNSLoadBar->setRange(0, 40);
    load.DNSLoadBar->setValue(12);
    save(load, out, QStringLiteral("load-proxy-list"));
    // Address mode matches the address and port given to setValues.
    TfrmProxyEdit edit(TfrmProxyEdit::Mode::Address);
    edit.setValues(QStringLiteral("10.0.0.15"), QStringLiteral("8080"));
    save(edit, out, QStringLiteral("add-edit-proxy"));
}

void renderMainWindow(const QDir& out)
{
    // A fresh program folder with a prepared Program.Cfg means start() reads these settings
    // instead of a user's real configuration.
    QTemporaryDir programDir;
    QFile cfg(programDir.filePath(QStringLiteral("Program.Cfg")));
    if (cfg.open(QIODevice::WriteOnly))
        cfg.write("[Program Setup]\r\nWizardViewed=1\r\nActivateAfterRun=0\r\nCheckNewVersion=0\r\n[Messages Setup]\r\nDetectBrowser=1\r\n");
    cfg.close();
    SilentPrompts prompts;
    // The path ends with a slash; the app uses the silent prompts so no dialog blocks the run.
    CloaklyApp app(programDir.path() + QLatin1Char('/'), &prompts);
    // The result of start() is ignored; the captures go ahead either way.
    app.start();
    TfrmMain& frame = app.frame();
    // Every startup command is enabled so menus and buttons appear active in the images.
    for (const QString& name : TfrmMain::startupCommands())
        frame.setCommandEnabled(name, true);

    // The seven columns fill Address, Port, Features, Domain, Country, Speed and Status, in that
    // order.
    const char* const rows[][7] = {
        {"10.0.0.15", "8080", "Anonymous", "proxy1.example.de", "Germany", "312", "3"},
        {"192.168.7.21", "3128", "Transparent", "cache.example.fr", "France", "120", "2"},
        {"172.16.4.9", "80", "Unknown!", " ", " ", "0", "1"},
        {"10.1.2.3", "6588", "Unknown!", "gw.example.jp", "Japan", "0", "0"},
    };
    for (const auto& r : rows) {
        ProxyRecord record;
        record.Address = QLatin1String(r[0]);
        record.Port = QLatin1String(r[1]);
        record.Features = QLatin1String(r[2]);
        record.Domain = QLatin1String(r[3]);
        record.Country = QLatin1String(r[4]);
        record.Speed = QLatin1String(r[5]);
        record.Status = QLatin1String(r[6]);
        app.proxyList().append(record);
    }
    frame.History->AddHistoryEntry(QStringLiteral("127.0.0.1"), QStringLiteral("http://www.example.com/index.html"));
    frame.History->AddHistoryEntry(QStringLiteral("127.0.0.1"), QStringLiteral("http://news.example.org/"));

    // Each page is saved as main-<page>.
    for (const char* page : {"MonitorSheet", "AnalyzerSheet", "PrivacySheet", "LogSheet"}) {
        frame.showPage(QLatin1String(page));
        save(frame, out, QStringLiteral("main-") + QLatin1String(page));
    }
    // Every page of the track cleaner, through its navigation tree.
    frame.showPage(QStringLiteral("PrivacySheet"));
    // After expandAll the iterator visits the items in pre-order. node counts them and is padded
    // to two digits, giving names like privacy-03-<page> that sort in order.
    if (auto* privacy = frame.findChild<QTreeWidget*>(QStringLiteral("PrivacyTree"))) {
        privacy->expandAll();
        int node = 0;
        for (QTreeWidgetItemIterator it(privacy); *it; ++it, ++node) {
            privacy->setCurrentItem(*it);
            // The name suffix is the object name of the current stacked page, or empty when the
            // stack is not found.
            auto* pages = frame.findChild<QStackedWidget*>(QStringLiteral("PrivacyPageControl"));
            save(frame, out, QStringLiteral("privacy-%1-").arg(node, 2, 10, QLatin1Char('0')) +
                                 (pages ? pages->currentWidget()->objectName() : QString()));
        }
    }
    for (const char* page : {"IPDefineSheet", "DetectBrowserSheet"}) {
        frame.showSetupPage(QLatin1String(page));
        save(frame, out, QStringLiteral("main-setup-") + QLatin1String(page));
    }
    // Show a rule with its description and list button on the header page.
    if (auto* headerList = frame.findChild<QTreeWidget*>(QStringLiteral("HeaderModifierList")))
        headerList->setCurrentItem(headerList->topLevelItem(4));
    // Nine nodes are shown, each indexing ProgramSetupSheet::kNodes; node numbers here are not
    // zero-padded.
    for (int node = 0; node < 9; ++node) {
        frame.showSetupNode(node);
        save(frame, out, QStringLiteral("main-setup-%1-").arg(node)
                             + QLatin1String(ProgramSetupSheet::kNodes[node].page));
    }
    // Every page of the wizard.
    {
        // Created directly rather than through btnWizardClick, so it runs without being modal and
        // m_wizard in the composition stays null.
        std::unique_ptr<TfrmWizard> wizard = app.wizard().createWizard();
        wizard->show();
        // One candidate row is added so the list pages are not empty.
        wizard->LoadProxyList->addTopLevelItem(new QTreeWidgetItem(
            {QStringLiteral("10.0.0.15"), QStringLiteral("8080"), QStringLiteral("proxy1.example.de"),
             QStringLiteral("Germany")}));
        // The page count comes from the notebook itself; the index is padded to two digits.
        for (int page = 0; page < wizard->WizardNoteBook->count(); ++page) {
            wizard->WizardNoteBook->setCurrentIndex(page);
            save(*wizard, out, QStringLiteral("wizard-%1-").arg(page, 2, 10, QLatin1Char('0')) +
                                   wizard->WizardNoteBook->currentWidget()->objectName());
        }
        wizard->hide();
    }
    // Each menu pops up at the origin, events run so it paints, then it is grabbed and hidden
    // before the next one.
    auto* list = frame.findChild<QMenu*>(QStringLiteral("ProxyListMenu"));
    list->popup(QPoint(0, 0));
    QApplication::processEvents();
    savePixmap(list->grab(), out, QStringLiteral("menu-proxy-list"));
    list->hide();
    frame.TrayMenu->popup(QPoint(0, 0));
    QApplication::processEvents();
    savePixmap(frame.TrayMenu->grab(), out, QStringLiteral("tray-menu"));
    frame.TrayMenu->hide();
    frame.SetupMenu->popup(QPoint(0, 0));
    QApplication::processEvents();
    savePixmap(frame.SetupMenu->grab(), out, QStringLiteral("menu-tools-setup"));
    frame.SetupMenu->hide();
    frame.HelpMenu->popup(QPoint(0, 0));
    QApplication::processEvents();
    savePixmap(frame.HelpMenu->grab(), out, QStringLiteral("menu-help"));
    frame.HelpMenu->hide();
    // app is destroyed before programDir because it was declared later, so the folder outlives the
    // program using it.
    frame.hide();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The Fusion style and a fixed font keep the images the same from machine to machine.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));

    // Without an argument the images go to "screenshots", relative to the current directory.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir out;
    // mkpath creates any missing parent folders and also succeeds when the folder already exists.
    if (!out.mkpath(folder)) {
        std::fprintf(stderr, "could not create %s\n", qPrintable(folder));
        return 1;
    }
    out.setPath(folder);

    // The main window is rendered first; each dialog after it is built and destroyed inside its
    // own function.
    renderMainWindow(out);
    renderSplash(out);
    renderCloseDialog(out);
    renderHistoryDialog(out);
    renderSupportMail(out);
    renderDetectBrowser(out);
    renderProxyDialogs(out);
    // Each special-message page is rendered into its own file.
    for (const char* page : {"DetectBrowser", "OverCloaklyPage", "OverKestrunePage",
                             "TransparentProxy", "OffProxy", "UnCheckedProxy", "IPHideWarning"})
        renderSpecialMessage(out, QString::fromLatin1(page));
    // Exits 0 only if every image was written.
    return g_failures == 0 ? 0 : 1;
}
