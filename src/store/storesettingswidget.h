#pragma once

#include <QList>
#include <QMap>
#include <QStringList>
#include <QTabWidget>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class Store;

namespace Ui {
class StoreSettingsWidget;
}

// The storage settings page. "Control Settings" edits how a store is
// controlled (manual or timer, interval, count, stop time); "Item Settings"
// chooses the measured items of every element and of the sum, the wave
// signals and the instrument's save type. The page keeps no selection of its
// own: every click goes to the worker, whose selection it reads back when an
// element is chosen, when the settings are reset and whenever it is shown.
class StoreSettingsWidget : public QTabWidget
{
    Q_OBJECT
    Q_PROPERTY(uint mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(uint interval READ interval WRITE setInterval NOTIFY intevalChanged)
    Q_PROPERTY(uint maxCount READ maxCount WRITE setMaxCount NOTIFY maxCountChanged)
    Q_PROPERTY(uint stopTime READ stopTime WRITE setStopTime NOTIFY stopTimeChanged)
    Q_PROPERTY(uint element READ element WRITE setElement NOTIFY elementChanged)
    Q_PROPERTY(uint wiringGroup READ wiringGroup WRITE setWiringGroup NOTIFY wiringGroupChanged)
    Q_PROPERTY(bool harmonicOn READ harmonicOn WRITE setHarmonicOn)
    Q_PROPERTY(QStringList storedItems READ storedItems WRITE setStoredItems)

public:
    explicit StoreSettingsWidget(QWidget* parent = nullptr);
    ~StoreSettingsWidget() override;

    void setWorker(Store* worker);

    uint mode() const { return m_mode; }
    uint interval() const { return m_interval; }
    uint maxCount() const { return m_maxCount; }
    uint stopTime() const { return m_stopTime; }
    uint element() const { return m_element; }
    uint wiringGroup() const { return m_wiringGroup; }
    bool harmonicOn() const { return m_harmonicOn; }
    // The names of the offered boxes that are checked now.
    QStringList storedItems() const;
    int currentElement() const { return m_currentElement; }

    void setMode(uint mode);
    void setInterval(uint seconds);
    void setMaxCount(uint count);
    void setStopTime(uint seconds);
    void setElement(uint mask);
    void setWiringGroup(uint group);
    void setHarmonicOn(bool on);
    void setStoredItems(const QStringList& names);

    // Item names of the boxes offered for the current element, in order.
    QStringList offeredItemNames();

signals:
    void setItemStored(QString itemName, bool stored, uint e, bool writeScpi);
    void setItemsStored(QStringList items, bool stored, uint e, bool isAll, bool writeScpi);
    void setItemUIStored(QString itemName, bool stored, uint e, bool writeScpi);
    void modeChanged();
    void intevalChanged();
    void maxCountChanged();
    void stopTimeChanged();
    void elementChanged();
    void wiringGroupChanged();

public slots:
    void setSettingsEnabled(bool enabled);
    void onStatusChanged(QString status);
    void onStorePosChanged(uint pos);
    void onStoreSettingsReset();
    void UpdateSaveType();
    void onItemClicked(QAbstractButton* button);
    void onItemClickedExt(QAbstractButton* button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildGroups();
    void selectElement(int e);
    void ensureInstalledElement();
    void setOfferedItemsChecked(bool on);
    QList<QCheckBox*> offeredBoxes() const;
    void setNumericQuickState();
    void setWaveQuickState();
    void showWaveMask();
    bool isWaveList() const;
    bool isMirroring() const;
    void showHarmonicSections();
    void onModeClicked(uint mode, bool checked);
    void onCountEdited();
    void onIntervalEdited(uint seconds);
    void onStopTimeEdited(uint seconds);
    void onProjectClicked(int id);
    void onElementClicked(int id);
    void onQuickSelection(bool on);

    Ui::StoreSettingsWidget* ui;
    Store* m_worker = nullptr;
    uint m_mode = 0;
    uint m_interval = 0;
    uint m_maxCount = 99999;
    uint m_stopTime = 0;
    int m_currentElement = 0;
    uint m_element = 0;
    uint m_wiringGroup = 0;
    bool m_harmonicOn = true;
    QStringList m_storedItems;
    QStringList m_offeredItems;
    QButtonGroup* m_basicGroup = nullptr;
    QButtonGroup* m_harmonicGroup = nullptr;
    QButtonGroup* m_sigmaBasicGroup = nullptr;
    QButtonGroup* m_sigmaHarmonicGroup = nullptr;
    QButtonGroup* m_waveGroup = nullptr;
    QMap<QString, QCheckBox*> m_itemButtons;
    QMap<QString, QCheckBox*> m_sigmaItemButtons;
    QList<QCheckBox*> m_checkedButtons;
};
