#pragma once

#include <QLineEdit>

namespace cloakly {

// Captures a key combination: shows its readable text and holds its shortcut
// code (0 = none). Backspace or Delete on their own clear it.
class HotKeyEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit HotKeyEdit(QWidget* parent = nullptr);

    int code() const { return m_code; }
    // Sets the value without reporting it (settings being loaded).
    void setCode(int code);

Q_SIGNALS:
    // The user set a combination or cleared the control.
    void changed(int code);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void userSets(int code);
    void showCode();

    int m_code = 0;
    bool m_building = false; // showing modifiers held, not the value
};

} // namespace cloakly
