#pragma once

#include "acquisition/ProxyDefiner.h"
#include "acquisition/ui/ProxyExtractorUi.h"
#include "proxy_list/ProxyTargetList.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTimer;
class QTreeWidget;

namespace cloakly {

class ConfigStore;
class NameResolver;
class ProxyListModel;
class UserPrompts;
class WizardChain;
class WizardChainHost;

// What the wizard uses of the rest of the program.
struct WizardServices {
    ProxyListModel& mainList;
    NameResolver& resolver;
    UserPrompts& prompts;
    ConfigStore& store;      // section "Wizard" and the "don't show again" keys
    QString programDir;      // the history files, ending in "/"
    WizardChainHost& host;   // IP check, analysis, local proxy and connection
    std::function<DefinerSettings()> definerSettings;
    std::function<void(const QString& page)> showMainPage;
    // The main window's privacy selection and its clear (no questions while the wizard exists).
    std::function<void(int node, bool checked)> setPrivacyNode;
    std::function<int()> clearPrivacy;
    // The main window's list commands, which work on the wizard's list while it is open.
    std::function<void(bool byName)> addProxy;
    std::function<void()> loadFromFile;
    std::function<void(const QString* dropped)> loadFromClipboard;
    std::function<void()> removeProxy;
    std::function<void()> modifyProxy;
    // The extraction from the web into the wizard's list, shown on its panel.
    std::function<bool(bool search, const QString& input, const ExtractPanel& panel)> startExtraction;
    std::function<void()> stopExtraction;
    std::function<bool()> extractionRunning;
    // Whether the local proxy relays directly (the IP warning is then not shown).
    std::function<bool()> directConnection;
};

// "Wizard": a guided run from proxy candidates to the best anonymous proxy in
// use, or through clearing the tracks on this PC.
class TfrmWizard : public QDialog, private ProxyTargetList {
    Q_OBJECT
public:
    explicit TfrmWizard(WizardServices services, QWidget* parent = nullptr);
    ~TfrmWizard() override;

    QStackedWidget* WizardNoteBook = nullptr;
    QPushButton* btnBack = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnClose = nullptr;
    QRadioButton* cbHideMyIP = nullptr;
    QRadioButton* cbCleanMyTracks = nullptr;
    QTreeWidget* PrivacyExecuteTree = nullptr;
    QRadioButton* cbClean = nullptr;
    QRadioButton* cbDoNotClean = nullptr;
    QLabel* CleanResultLabel = nullptr;
    QRadioButton* cbExtractFromGoogle = nullptr;
    QRadioButton* cbAddManual = nullptr;
    QRadioButton* cbExtractFromURL = nullptr;
    QLabel* InputHeaderLabel = nullptr;
    QLabel* InputInfoLabel = nullptr;
    QLabel* InputEditLabel = nullptr;
    QComboBox* InputEdit = nullptr;
    QTreeWidget* LoadProxyList = nullptr;
    QPushButton* btnAddProxy = nullptr;
    QMenu* AddProxyMenu = nullptr;
    QPushButton* btnRemoveProxy = nullptr;
    QPushButton* btnModifyProxy = nullptr;
    ExtractPanel extractPanel;
    QPushButton* btnCancelExtract = nullptr;
    QCheckBox* cbRemoveDownProxies = nullptr;
    QCheckBox* cbRemoveTransparentProxies = nullptr;
    QCheckBox* cbNeverSelectTransparent = nullptr;
    QLabel* stepLabels[5] = {};
    QProgressBar* ProgressBar = nullptr;
    QPushButton* btnCancel = nullptr;
    QLabel* LoadedProxyDisplay = nullptr;
    QLabel* DefinedProxyDisplay = nullptr;
    QLabel* WorkingProxyDisplay = nullptr;
    QLabel* AnonymousProxyDisplay = nullptr;
    QLabel* TransparentProxyDisplay = nullptr;
    QLabel* ActiveIPDisplay = nullptr;
    QPlainTextEdit* WizardResultDisplay = nullptr;
    QTimer* StartTimer = nullptr;

    QString currentPage() const;
    void showPage(const QString& name);
    ProxyTargetList& candidates() { return *this; }
    WizardChain& chain() { return *m_chain; }

    void btnNextClick();
    void btnBackClick();
    void btnCancelClick();
    void WizardNoteBookPageChanged();
    void PrivacyExecuteTreeClick();
    void StartTimerTimer();
    // Dropped text: "LoadPage", then the clipboard command with the text.
    void textDropped(const QString& text);
    // The extraction into the list has ended: Next follows the list again.
    void extractionEnded() { commandDone(); }
    // Shutdown: the chain and an extraction stop, and the window closes.
    void abortForShutdown();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    // The candidate list as the list commands see it.
    bool isWizard() const override { return true; }
    int rowCount() const override;
    QString address(int row) const override;
    QString port(int row) const override;
    int selectedRow() const override;
    QList<int> selectedRows() const override;
    int addRow(const QString& address, const QString& port, const QString& domain) override;
    void editRow(int row, const QString& address, const QString& port) override;
    void setAddress(int row, const QString& address) override;
    void setDomain(int row, const QString& domain, const QString& country) override;
    void removeRow(int row) override;
    void clear() override;
    void appendLoaded(const DefinedProxy& row) override;
    void commandDone() override;

    void buildPages();
    void FormCreate();
    void FormActivate();
    void FormClose();
    void prepareInput(const QString& header, const QString& info, const QString& label, const QString& text,
                      const QString& history);
    void finishClean();
    void finishChain(bool cancelled);
    void closeAfterFinish();
    bool busy() const;
    bool extracting() const;

    WizardServices m_services;
    std::unique_ptr<WizardChain> m_chain;
    QString m_historyFile;
    bool m_activated = false;
    bool m_cleaning = false;
    bool m_closeWanted = false;
    bool m_closing = false;
};

} // namespace cloakly
