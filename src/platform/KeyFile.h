#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace cloakly {

// The small files the stand-ins for system services keep: sections "[name]" of
// "name=value" lines, UTF-8. Names match without regard to case, as the
// services they stand in for do. Anything else on a line is ignored on reading.
class KeyFile {
public:
    struct Value {
        QString name;
        QString text;
    };
    struct Section {
        QString name;
        QList<Value> values;
    };

    static KeyFile parse(QByteArrayView bytes);
    // Reads a file; a missing, unreadable or oversized file is empty.
    static KeyFile load(const QString& path);
    QByteArray serialize() const;
    // Writes the file through the crash-safe writer, making its folder; an
    // empty key file removes it. True on success.
    bool store(const QString& path) const;

    const QList<Section>& sections() const { return m_sections; }
    const Section* section(const QString& name) const;
    std::optional<QString> value(const QString& section, const QString& name) const;

    void setValue(const QString& section, const QString& name, const QString& text);
    void removeValue(const QString& section, const QString& name);
    void removeSection(const QString& name);
    bool isEmpty() const { return m_sections.isEmpty(); }

private:
    Section* find(const QString& name);
    QList<Section> m_sections;
};

// $XDG_DATA_HOME/cloakly/platform/ (with a trailing separator), where the
// stand-ins keep their files.
QString PlatformDataFolder();

} // namespace cloakly
