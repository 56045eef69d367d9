#pragma once

#include "core/module.h"


class Range;
class RangeWidget;

// The range area: the range worker and its settings page, which the main
// window shows in its pop-up. No main widget.
class RangeModule : public Module
{
    Q_OBJECT
public:
    explicit RangeModule(QObject* parent = nullptr);
    ~RangeModule() override;

    Range* rangeWorker() const;
    RangeWidget* rangeWidget();

protected:
    QWidget* createSettingsWidget() override;

private:
    // The page has no parent until the main window first shows it.
    // The worker's one-time calls to fill the page, for a page built
    // afterwards: whether each has come, and whether the fill came last.
    bool m_filled = false;
    bool m_scalingShown = false;
    bool m_filledLast = false;
};
