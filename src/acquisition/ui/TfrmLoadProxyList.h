#pragma once

#include "acquisition/ProxyDefiner.h"

#include <QDialog>
#include <QList>
#include <QStringList>

#include <memory>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeView;

namespace cloakly {

class DefinedProxyModel;
class NameResolver;
class UserPrompts;

// "Load Proxy List": resolves the loaded entries on its first showing, lets
// the user remove rows and hands the rest over with "Load!". Without entries
// it is the "Organize Favorites" dialog.
class TfrmLoadProxyList : public QDialog {
    Q_OBJECT
public:
    TfrmLoadProxyList(NameResolver& resolver, const DefinerSettings& settings, UserPrompts& prompts,
                      QWidget* parent = nullptr);
    ~TfrmLoadProxyList() override;

    // The entries to resolve: parallel lists of equal length.
    QStringList Hosts;
    QStringList Ports;
    // Organize Favorites: these rows as they are, "Ok" in place of "Load!".
    void useForFavorites(const QList<DefinedProxy>& rows);

    const QList<DefinedProxy>& rows() const;
    bool resolving() const;
    // The define step has run to its end (or was cancelled).
    bool defineEnded() const { return m_defineEnded; }

    void btnRemoveClick();
    void btnCancelDefineClick();

    QTreeView* LoadProxyList = nullptr;
    QWidget* ButtonPanel = nullptr;
    QPushButton* btnRemove = nullptr;
    QPushButton* btnLoad = nullptr;
    QPushButton* btnCancel = nullptr;
    QFrame* ProxyLoad_Panel = nullptr;
    QLabel* ProxyLoad_Label = nullptr;
    QProgressBar* DNSLoadBar = nullptr;
    QLabel* TotalProxyDisplay = nullptr;
    QLabel* DefinedProxyDisplay = nullptr;
    QPushButton* btnCancelDefine = nullptr;

public Q_SLOTS:
    // The close box and Escape stop any resolving and mean Cancel.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void define();
    void endDefine();
    void showCounters();
    void centrePanel();

    NameResolver& m_resolver;
    DefinerSettings m_settings;
    UserPrompts& m_prompts;
    DefinedProxyModel* m_model = nullptr;
    std::unique_ptr<ProxyDefiner> m_definer;
    QTimer* m_scroll = nullptr;  // one scroll to the newest row per repaint, not per row
    bool m_activated = false;
    bool m_defineEnded = false;
    bool m_cursorSet = false;
};

} // namespace cloakly
