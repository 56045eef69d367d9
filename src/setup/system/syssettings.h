#pragma once

#include "core/worker.h"

#include <QList>
#include <QString>

class Accurate;
class Da;
class Measure;
class System;
class UiDisplay;

// The worker of the system settings area: it owns the workers of the
// settings pages and hands them the framework's notifications, in the order
// of the pages. Status, reset and disconnect notifications stop here: each
// child is reset under its own name, and none needs the others.
class SysSettings : public Worker
{
    Q_OBJECT
public:
    explicit SysSettings(QObject* parent = nullptr);

    System* system() const { return m_system; }
    Measure* measure() const { return m_measure; }
    Accurate* accurate() const { return m_accurate; }
    Da* da() const { return m_da; }
    UiDisplay* uiDisplay() const { return m_uiDisplay; }
    // The children in page order.
    const QList<Worker*>& childWorkers() const { return m_childWorkers; }

    // The display name of an element id (-1 to 3); empty for any other id.
    static QString elementName(int id);

    void setPowerAnalyzer(PowerAnalyzer* analyzer) override;
    void setScpiDevice(QIODevice* device) override;

signals:
    // Whether the instrument has the D/A outputs (after each settings update).
    void hideDaTab(bool existed);
    // On the first data frame of each connection.
    void bindRangeAndSysSetting();

public slots:
    void onDataUpdated(uint count) override;
    void onConfigUpdated() override;
    void onSettingsUpdated() override;

private:
    System* m_system;
    Measure* m_measure;
    Accurate* m_accurate;
    Da* m_da;
    UiDisplay* m_uiDisplay;
    QList<Worker*> m_childWorkers;
};
