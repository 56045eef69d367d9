#pragma once

#include "core/module.h"

#include <QPointer>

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
    RangeWidget* rangeWidget() const;

private:
    // The page has no parent until the main window first shows it.
    QPointer<RangeWidget> m_ownPage;
};
