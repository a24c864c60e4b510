#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QStackedWidget;

namespace cloakly {

class UserPrompts;

// The notice dialog. A Yes/No notice with a bold headline and an explanation, one named page per
// situation ("DetectBrowser", "TransparentProxy", ...), and a box to stop it
// from being shown again.
class TfrmSpecialMessage : public QDialog {
    Q_OBJECT

public:
    explicit TfrmSpecialMessage(QWidget* parent = nullptr);

    // Shows the named page; false (and no change) for an unknown name.
    bool setPage(const QString& pageName);
    QString currentPage() const;
    bool dontShow() const;

    static bool hasPage(const QString& pageName);

public Q_SLOTS:
    // Closing the window counts as No.
    void reject() override;

private:
    QStackedWidget* m_notebook = nullptr;
    QCheckBox* m_cbDontShow = nullptr;
};

struct SpecialMessageAnswer {
    bool yes;
    bool dontShow;
};

// Shows the dialog modally on the named page and returns the answer and the
// state of its "don't show" box; the caller stores the latter under its key.
// An unknown page shows nothing and answers No.
SpecialMessageAnswer ShowSpecialMessage(UserPrompts& prompts, const QString& page,
                                        QWidget* parent = nullptr);

} // namespace cloakly
