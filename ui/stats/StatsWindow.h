// The statistics window: the rate graph and the protocol, host and conversation tables of the listed rows.
#pragma once

#include <functional>
#include <memory>

#include <QDialog>
#include <QTimer>

#include "stats/TrafficCounter.h"

class QComboBox;
class QLabel;
class QTabWidget;
class RateGraph;
class RowStore;
class StatsCollector;
class StatsTablePane;

// Non-modal. While shown it counts the row store's rows on a thread of its own and redraws once a
// second; hidden, it counts nothing (the rows stay in the store and are counted when it shows again).
class StatsWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kRefreshMilliseconds = 1000;

    // liveClock: true while a live capture runs, so the graph's time axis runs on with the clock
    // through quiet seconds; a replay's axis ends at its newest datagram.
    StatsWindow(const RowStore& rows, std::function<bool()> liveClock, QWidget* parent = nullptr);
    ~StatsWindow() override;

    // Takes the newest counts and redraws (the timer's tick).
    void Refresh();
    // Waits (at most timeoutMs) until the counts include every row stored now, then refreshes.
    bool WaitCounted(int timeoutMs);

    RateGraph* Graph() const { return m_graph; }
    StatsTablePane* Protocols() const { return m_protocols; }
    StatsTablePane* Hosts() const { return m_hosts; }
    StatsTablePane* Conversations() const { return m_conversations; }
    StatsTablePane* Rates() const { return m_rates; }
    QComboBox* BucketChoice() const { return m_buckets; }
    QTabWidget* Tabs() const { return m_tabs; }
    QString SummaryText() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int BucketSeconds() const;

    const RowStore& m_rows;
    std::function<bool()> m_liveClock;
    std::unique_ptr<StatsCollector> m_collector;
    std::shared_ptr<const StatsSnapshot> m_shown;
    QTimer m_timer;

    RateGraph* m_graph = nullptr;
    QComboBox* m_buckets = nullptr;
    QLabel* m_summary = nullptr;
    QLabel* m_peak = nullptr;
    QTabWidget* m_tabs = nullptr;
    StatsTablePane* m_rates = nullptr;
    StatsTablePane* m_protocols = nullptr;
    StatsTablePane* m_hosts = nullptr;
    StatsTablePane* m_conversations = nullptr;
};
