#pragma once

#include <QFrame>
#include <QList>
#include <QMap>
#include <QPointer>

class BusyDialog;
class CombinedWidget;
class ElementLineEdit;
class MyComboBox;
class QLabel;
class QPushButton;
class QTimer;
class Range;

namespace Ui {
class Range;
}

// The range page: one column per input element with wiring, voltage and
// current range, scaling (switch, VT, CT, SF), external sensor (switch and
// ratio), line and frequency filter and sync source; for the whole
// instrument max hold and the zero calibration. It shows what the range
// worker holds and hands every change by the user to it, reaching all
// elements of the edited element's wiring group. While the instrument has
// not confirmed a change the page is locked.
class RangeWidget : public QFrame
{
    Q_OBJECT

public:
    // Time the zero calibration's busy dialog waits for the instrument.
    static constexpr int ZeroTimeoutMs = 15000;
    // The editors' input pattern: 1 to 9999 with at most four digits in all,
    // 0 with up to three decimals, and the zero forms.
    static const QString NumberPattern;

    explicit RangeWidget(QWidget* parent = nullptr);
    ~RangeWidget() override;

    // The page's number form: four significant digits where the value
    // allows ("5.000", "12.50", "1000", "0.001"), never negative decimals.
    static QString numberText(float value);

    BusyDialog* busyDialog() const { return m_busyDialog; }
    QTimer* zeroTimer() const { return m_zeroTimer; }

public slots:
    void updateVolList(int elementId);
    void updateCurList(int elementId);
    void setWorker(Range* worker);
    void cfgInit();
    void syncAutoVol(int elementId);
    void syncAutoCur(int elementId);
    void setRangeSettingEnabled(bool state);
    void onZeroFinished();
    void setVoltage(QString voltage);
    void setCurrent(QString current);
    void setWiring(int wiringType);
    void setSource(QString source);
    void setExtOn(bool isOn);
    void setExtRatio();
    void setScalingOn(bool isOn);
    void setVt();
    void setCt();
    void setSf();
    int getEditorElement(QObject* editor);
    void setCurrentWidgetEnabled(bool enable);
    void onConfigUpdated();
    void updateScalState();
    void onLineFilterChanged(bool isOn);
    void onLineFilterChanged(int index);
    void onFreqFilterChanged(bool isOn);
    void onMaxHoldChanged(bool isOn);
    void onZeroBtnClicked();
    void syncLineFilterSwitch(bool isOn, int elementId);
    void syncLineFilterIndex(uint index, int elementId);
    void syncFreqFilterSwitch(bool isOn, int elementId);
    void syncMaxHoldSwitch(bool isOn);

protected:
    void changeEvent(QEvent* event) override;

private:
    enum class Number
    {
        Vt,
        Ct,
        Sf,
        Ratio
    };

    void tidyElementTitles();
    int senderElement() const;
    QList<int> wiringGroup(int element) const;
    bool isMirroring() const;
    void lock();
    // An edit the worker refused sends nothing and will get no answer: the
    // page does not wait for one.
    void unlockIfIdle();
    // The instrument will not answer (link lost, no confirmation in time):
    // unlock the page and drop a waiting zero dialog.
    void release();
    void closeBusyDialog();
    void editNumber(Number kind, int element);
    void setScalingEditorsEnabled(int element, bool enabled);
    // Names a range box's entries anew (a language change), keeping its item.
    void relabel(MyComboBox* box, const QStringList& shown);
    static void setChecked(QPushButton* button, bool on);

    Ui::Range* ui;
    QPointer<Range> m_worker;
    float m_vt[3];
    float m_ct[3];
    float m_sf[3];
    float m_ratio[3];
    BusyDialog* m_busyDialog = nullptr;
    QTimer* m_zeroTimer = nullptr;
    QPointer<QWidget> m_focusWidget;
    QMap<int, QPushButton*> m_scalingSwitches;
    QMap<int, QList<QWidget*>> m_elementWidgets;
    QMap<int, MyComboBox*> m_volCombos;
    QMap<int, MyComboBox*> m_curCombos;
    QMap<int, MyComboBox*> m_sourceCombos;
    QMap<int, MyComboBox*> m_wiringCombos;
    QMap<int, CombinedWidget*> m_lineFilters;
    QMap<int, QPushButton*> m_freqFilters;
    QMap<int, ElementLineEdit*> m_ctEdits;
    QMap<int, ElementLineEdit*> m_vtEdits;
    QMap<int, ElementLineEdit*> m_sfEdits;
    QMap<int, ElementLineEdit*> m_ratioEdits;
    QMap<int, QLabel*> m_titleLabels;
    QMap<int, QPushButton*> m_extSwitches;
    bool m_analyzerConnected = false;
};
