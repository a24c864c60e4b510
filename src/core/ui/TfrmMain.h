#pragma once

#include <QHash>
#include <QMainWindow>
#include <QStringList>

#include <functional>

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;

namespace cloakly {

class HistoryLog;
class ProgramSetupSheet;

// The main window frame: toolbar and menus, the five pages, the setup tree, the
// status bar and the tray menu. Subsystems are components of their own that the
// composition root wires to these controls and commands; the frame only switches
// pages and dispatches its window messages.
class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    // Custom window messages posted to the main window.
    static constexpr int kStartupCompleteMessage = 0x7EB;
    static constexpr int kRepeatAnalysisAllMessage = 0x7EE;
    static constexpr int kRepeatAnalysisSelectedMessage = 0x7EF;
    static constexpr int kNextExtractionStageMessage = 0x7F0;
    static constexpr int kExtractionFinishedMessage = 0x7F1;

    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Commands that stay disabled until start-up completes.
    static const QStringList& startupCommands();
    void setCommandEnabled(const QString& name, bool enabled);
    // A toolbar, menu or tray command by its name.
    QAction* action(const QString& name) const;

    // Page switching; pages of MainPageControl and SetupMainPageControl by name.
    void showPage(const QString& pageName);
    void showSetupPage(const QString& setupPageName);
    void showSetupNode(int node);
    QString currentPage() const;
    QWidget* page(const QString& name) const;

    void setStatusText(int panel, const QString& text);
    QString statusText(int panel) const;

    // Window messages: posted, handled later from the event loop by the handler a
    // component registered for that number.
    void postMessage(int message);
    void setMessageHandler(int message, std::function<void()> handler);

    // The close question and the final close, set by the program's life.
    std::function<bool()> onCloseQuery;  // true: the window may close
    std::function<void()> onClosing;     // the window closes for good
    std::function<void()> onActivated;   // the window became active
    // Text dropped on the window (copy drops only).
    std::function<void(const QString& text)> onTextDropped;

    QStackedWidget* MainPageControl = nullptr;
    QStackedWidget* SetupMainPageControl = nullptr;
    ProgramSetupSheet* SetupSheetTree = nullptr;
    HistoryLog* History = nullptr;
    QMenu* TrayMenu = nullptr;
    QMenu* SetupMenu = nullptr;
    QMenu* HelpMenu = nullptr;
    QComboBox* ProxyAddressEdit = nullptr;
    QLineEdit* ProxyPortEdit = nullptr;
    QCheckBox* cbCheckNewVersion = nullptr;
    QCheckBox* cbGoSysTray = nullptr;
    QCheckBox* cbRunOnStartup = nullptr;
    QCheckBox* cbDetemineIPAfterRun = nullptr;
    QCheckBox* cbStayOnTop = nullptr;
    QCheckBox* cbActivateAfterRun = nullptr;
    QCheckBox* cbAutoSetBrowser = nullptr;
    QPushButton* btnActivateProxy = nullptr;
    QPushButton* btnConnectionType = nullptr;
    QPushButton* btnShowBandWidthMonitor = nullptr;
    QAction* miClose = nullptr;
    QAction* miAboutMain = nullptr;
    QAction* miAbout = nullptr;
    QAction* btnClose = nullptr;

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    QAction* addCommand(QMenu* menu, const char* name, const QString& caption);
    void buildToolbar();
    void buildTrayMenu();
    QWidget* buildMonitorSheet();
    QWidget* buildSetupSheet();
    void markToolbarFor(const QString& pageName);

    QActionGroup* m_toolbarGroup = nullptr;
    QLabel* m_statusPanels[2] = {nullptr, nullptr};
    QHash<int, std::function<void()>> m_messageHandlers;
    bool m_centred = false;
};

} // namespace cloakly
