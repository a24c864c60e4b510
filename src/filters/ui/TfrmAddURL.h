#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;

namespace cloakly {

class UserPrompts;

// "Block URL": asks for one host pattern or target of the URL lists. The
// result is Ok or Cancel.
class TfrmAddURL : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAddURL(const QString& prompt, QWidget* parent = nullptr);

    // The answer with every blank removed; empty when cancelled or when
    // nothing but blanks was typed.
    static QString askValue(UserPrompts& prompts, const QString& prompt, const QString& initial,
                            QWidget* parent = nullptr);

    // Hosts hold no blanks, and a line break must never reach the settings file.
    static QString withoutBlanks(const QString& text);

    QLabel* URLLabel = nullptr;
    QLineEdit* URLEdit = nullptr;

public Q_SLOTS:
    // The close box and Escape mean Cancel.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace cloakly
