/*
 * Builds the trace route page around a TraceRoute, which is both the list's model and the prober.
 * Start passes the host text to TraceRoute::start and sets the button from the result, and
 * TraceRoute's finished signal enables it again. The first constructor owns an ICMP echo prober
 * and the system resolver; the second uses ones the caller supplies.
 */
#include "tools/ui/TraceRoutePage.h"

#include "core/UserPrompts.h"
#include "core/ui/DialogLayout.h"
#include "net/NameResolver.h"
#include "tools/TraceRoute.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

namespace cloakly {

namespace {

// Shown when TraceRoute::start reports that it cannot send ICMP echoes.
const char kNoIcmpAccess[] =
    "Trace route needs ICMP access. Allow ping sockets for your group (sysctl net.ipv4.ping_group_range) "
    "or give the program the cap_net_raw capability.";

} // namespace

TraceRoutePage::TraceRoutePage(UserPrompts& prompts, QWidget* parent)
    : QWidget(parent)
    , m_prompts(prompts)
    , m_ownProber(std::make_unique<IcmpEchoProber>())
    , m_ownResolver(std::make_unique<SystemNameResolver>())
    , m_trace(std::make_unique<TraceRoute>(*m_ownProber, *m_ownResolver))
{
    build();
}

TraceRoutePage::TraceRoutePage(UserPrompts& prompts, EchoProber& prober, NameResolver& resolver, QWidget* parent)
    : QWidget(parent)
    , m_prompts(prompts)
    , m_trace(std::make_unique<TraceRoute>(prober, resolver))
{
    build();
}

// The view is a child widget that outlives m_trace, which goes with the members before ~QWidget
// deletes the children, so the model is detached here first.
TraceRoutePage::~TraceRoutePage()
{
    FormDestroy();
    TraceList->setModel(nullptr);
}

void TraceRoutePage::build()
{
    setObjectName(QStringLiteral("TraceRouteSheet"));
    auto* layout = new QGridLayout(this);
    HostEdit = new QLineEdit(QStringLiteral("localhost"), this);
    HostEdit->setObjectName(QStringLiteral("HostEdit"));
    btnStart = namedButton(this, "btnStart", "Start");
    btnTraceRouteClose = namedButton(this, "btnTraceRouteClose", "Close");
    TraceList = new QTreeView(this);
    TraceList->setObjectName(QStringLiteral("TraceList"));
    TraceList->setRootIsDecorated(false);
    TraceList->setItemsExpandable(false);
    TraceList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TraceList->setSelectionBehavior(QAbstractItemView::SelectRows);
    TraceList->setModel(m_trace.get());
    TraceList->header()->setStretchLastSection(false);
    // One width per TraceRoute column; the array is sized by ColumnCount, so a new column needs a
    // width here.
    const int widths[TraceRoute::ColumnCount] = {40, 110, 50, 220, 80};
    for (int c = 0; c < TraceRoute::ColumnCount; ++c)
        TraceList->setColumnWidth(c, widths[c]);
    // With the last section no longer stretching, only the host name column takes the spare width.
    TraceList->header()->setSectionResizeMode(TraceRoute::HostNameColumn, QHeaderView::Stretch);

    layout->addWidget(new QLabel(QStringLiteral("Domain"), this), 0, 0);
    layout->addWidget(HostEdit, 0, 1);
    layout->addWidget(btnStart, 0, 2);
    layout->addWidget(TraceList, 1, 0, 1, 3);
    layout->addWidget(btnTraceRouteClose, 2, 2);
    layout->setRowStretch(1, 1);

    connect(btnStart, &QPushButton::clicked, this, &TraceRoutePage::btnStartClick);
    // Covers runs that end on their own; FormDestroy also enables the button itself after stop().
    connect(m_trace.get(), &TraceRoute::finished, this, [this] { btnStart->setEnabled(true); });
}

void TraceRoutePage::btnStartClick()
{
    // EmptyHost and Busy leave the button as it is, so a running trace keeps it disabled until
    // finished.
    switch (m_trace->start(HostEdit->text())) {
    case TraceRoute::StartResult::Started:
        btnStart->setEnabled(false);
        break;
    case TraceRoute::StartResult::NoIcmpAccess:
        m_prompts.error(QString::fromLatin1(kNoIcmpAccess));
        btnStart->setEnabled(true);
        break;
    case TraceRoute::StartResult::EmptyHost:
    case TraceRoute::StartResult::Busy:
        break;
    }
}

void TraceRoutePage::FormDestroy()
{
    // Stops any run in progress; the destructor and the window's close both come through here.
    m_trace->stop();
    btnStart->setEnabled(true);
}

} // namespace cloakly
