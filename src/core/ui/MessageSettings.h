#pragma once

#include <QObject>

class QCheckBox;
class QWidget;

namespace cloakly {

class ConfigStore;

// The "Warning Messages Settings" boxes: each shows the inverse of its
// remembered "don't show again" answer and writes it back at once.
class MessageSettings : public QObject {
    Q_OBJECT
public:
    // The boxes are found by objectName below root.
    MessageSettings(QWidget& root, ConfigStore& store, QObject* parent = nullptr);

    // Shows the stored answers (the activation sequence does this once).
    void load();

    struct Box {
        const char* name;
        const char* key;
    };
    static const Box kBoxes[7];

private:
    QWidget& m_root;
    ConfigStore& m_store;
};

} // namespace cloakly
