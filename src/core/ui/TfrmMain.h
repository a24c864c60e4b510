#pragma once

#include <QMainWindow>
#include <QStringList>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;

namespace cloakly {

// The main window frame. It owns the pages, the commands and the settings
// controls; subsystems are separate components that the composition root wires
// to these controls, so the frame itself holds no subsystem's logic.
class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    // Custom window messages posted to the main window.
    static constexpr int kStartupCompleteMessage = 0x7EB;

    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Commands that stay disabled until start-up completes.
    static const QStringList& startupCommands();
    void setCommandEnabled(const QString& name, bool enabled);

    // Page switching.
    void showPage(const QString& pageName);
    QString currentPage() const;

    void setStatusText(int panel, const QString& text);
    QString statusText(int panel) const;

    // Window-message handlers and the close question, set by the program's life.
    std::function<void(int message)> onWindowMessage;
    std::function<bool()> onCloseQuery;  // true: the window may close
    std::function<void()> onClosing;     // the window closes for good
    std::function<void()> onActivated;   // the window became active

    QStackedWidget* MainPageControl = nullptr;
    QMenu* TrayMenu = nullptr;
    QMenu* SetupMenu = nullptr;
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

private:
    QAction* addCommand(QMenu* menu, const char* name, const QString& caption);
    QWidget* buildMonitorSheet();
    QWidget* buildSetupSheet();
    QWidget* emptyPage(const char* name, const QString& title);

    QLabel* m_statusPanels[2] = {nullptr, nullptr};
};

} // namespace cloakly
