#pragma once

#include <QList>
#include <QPointer>
#include <QVector>
#include <QWidget>

class Da;
class MyComboBox;
class MyLineEdit;

namespace Ui {
class DaWidget;
}

// The "DA" tab of the system settings: one row per analog output channel
// (function, element, range mode, upper and lower limit) and the two
// presets. The page sends nothing itself: it calls the worker and shares
// five "channel index:value" properties with it, which the module binds
// both ways. Rows learn their channel from the last two characters of the
// control's object name.
class ShownRefresh;
class DaWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString daFunc READ daFunc WRITE setDaFunc NOTIFY daFuncChanged)
    Q_PROPERTY(QString daEle READ daEle WRITE setDaEle NOTIFY daEleChanged)
    Q_PROPERTY(QString rangeMode READ rangeMode WRITE setRangeMode NOTIFY rangeModeChanged)
    Q_PROPERTY(QString daMax READ daMax WRITE setDaMax NOTIFY daMaxChanged)
    Q_PROPERTY(QString daMin READ daMin WRITE setDaMin NOTIFY daMinChanged)

public:
    static constexpr int RowCount = 12;

    explicit DaWidget(QWidget* parent = nullptr);
    ~DaWidget() override;

    void setWorker(Da* worker);
    Da* worker() const { return m_worker; }

    QString daFunc() const { return m_daFunc; }
    QString daEle() const { return m_daEle; }
    QString rangeMode() const { return m_rangeMode; }
    QString daMax() const { return m_daMax; }
    QString daMin() const { return m_daMin; }

    void setDaFunc(const QString& value);
    void setDaEle(const QString& value);
    void setRangeMode(const QString& value);
    void setDaMax(const QString& value);
    void setDaMin(const QString& value);

    // The range modes of every range mode box, as the worker names them,
    // and as the boxes show them (translated), in the same order.
    static QStringList rangeModeTexts();
    static QStringList shownRangeModeTexts();

signals:
    void daFuncChanged();
    void daEleChanged();
    void rangeModeChanged();
    void daMaxChanged();
    void daMinChanged();
    // true for the normal preset, false for the integration preset.
    void presetBtnClicked(bool normOrInteg);

public slots:
    // Shows what the worker holds (also for a page built after the worker
    // was filled).
    void initWidgetsFromWorker();
    void on_norBtn_clicked();
    void on_integBtn_clicked();

private slots:
    void onFuncChanged(const QString& func);
    void onEleChanged(const QString& ele);
    void onRangeModeChanged(const QString& shown);
    void onMinValueChanged();
    void onMaxValueChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    // The channel of the control that sent the signal; -1 when none.
    int senderRow() const;
    static bool elementUsable(const QString& func);
    void showLimits(int row, int mode);
    void applyPreset(bool normal);
    void setElementHeader();
    // The shown (translated) text of a range mode; other texts unchanged.
    static QString shownRangeMode(const QString& mode);

    Ui::DaWidget* ui;
    QString m_daFunc;
    QString m_daEle;
    QString m_rangeMode;
    QString m_daMax;
    QString m_daMin;
    QList<MyComboBox*> m_funcBoxes;
    QList<MyComboBox*> m_eleBoxes;
    QList<MyComboBox*> m_rangeModeBoxes;
    QList<MyLineEdit*> m_maxEdits;
    QList<MyLineEdit*> m_minEdits;
    // Each row's range mode as the worker names it.
    QVector<QString> m_rowRangeModes = QVector<QString>(RowCount);
    QPointer<Da> m_worker;
    // Refills the page from the worker, while hidden only once it is shown.
    ShownRefresh* m_shownRefresh;
    bool m_threeCard = false;
};
