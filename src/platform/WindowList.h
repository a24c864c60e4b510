#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace cloakly {

// The titles of the open top-level windows.
class WindowList {
public:
    virtual ~WindowList() = default;
    virtual QStringList titles() const = 0;

    // The X server's windows when one is reachable ($DISPLAY), else none.
    static std::unique_ptr<WindowList> create();
};

// A fixed list, for tests and for desktops without an X server.
class StaticWindowList : public WindowList {
public:
    explicit StaticWindowList(QStringList titles = {})
        : m_titles(std::move(titles))
    {
    }
    QStringList titles() const override { return m_titles; }
    void setTitles(QStringList titles) { m_titles = std::move(titles); }

private:
    QStringList m_titles;
};

} // namespace cloakly
