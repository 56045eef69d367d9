#pragma once

#include "core/module.h"
#include "views/trend/trend.h"

#include <QStringList>
#include <QWidget>

#include <array>

class TrendMainWidget;
class TrendSettingsWidget;

// The trend view: the worker, the settings page bound to it property by
// property (built on first use), and the main widget with its screens.
class TrendModule : public Module
{
    Q_OBJECT
public:
    explicit TrendModule(QObject* parent = nullptr);
    ~TrendModule() override;

    Trend* trendWorker() const { return m_trend; }
    TrendMainWidget* trendMainWidget() const;
    TrendSettingsWidget* trendSettingsWidget();

protected:
    QWidget* createSettingsWidget() override;

private:
    // The function list the worker last announced for each channel's row,
    // for a page built afterwards; a row keeps the form's own list until
    // it is told one. The channel itself the page takes from the worker.
    struct Row
    {
        bool listed = false;
        QStringList functions;
    };
    Row* row(uchar item);
    // Keeps what `signal` tells a channel's row in its `value`, marking it
    // `told`.
    template <typename Signal, typename T> void keepRow(Signal signal, bool Row::*told, T Row::*value);

    Trend* m_trend;
    std::array<Row, Trend::ChannelCount> m_rows;
    int m_harmonics = -1; // -1: not told
    bool m_modelKnown = false;
    bool m_wiringKnown = false;
};
