#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class MyComboBox;
class QAbstractButton;
class UiDisplay;

namespace Ui {
class UiDisplayWidget;
}

// The "UI Display" tab of the system settings: what the instrument's own
// display shows. The five properties are bound both ways to the worker's of
// the same names; the page re-reads the worker on its initialized().
class ShownRefresh;
class UiDisplayWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(uint uiDisplayMode READ uiDisplayMode WRITE setUiDisplayMode NOTIFY uiDisplayModeChanged)
    Q_PROPERTY(QString uiFunc READ uiFunc WRITE setUiFunc NOTIFY uiFuncChanged)
    Q_PROPERTY(QString uiEle READ uiEle WRITE setUiEle NOTIFY uiEleChanged)
    Q_PROPERTY(uint uiOrder READ uiOrder WRITE setUiOrder NOTIFY uiOrderChanged)
    Q_PROPERTY(QString uiMathFormula READ uiMathFormula WRITE setUiMathFormula NOTIFY uiMathFormulaChanged)

public:
    explicit UiDisplayWidget(QWidget* parent = nullptr);
    ~UiDisplayWidget() override;

    void setWorker(UiDisplay* worker);
    UiDisplay* worker() const { return m_worker; }

    uint uiDisplayMode() const { return m_uiDisplayMode; }
    QString uiFunc() const { return m_uiFunc; }
    QString uiEle() const { return m_uiEle; }
    uint uiOrder() const { return m_uiOrder; }
    QString uiMathFormula() const { return m_uiMathFormula; }

    // Each stores the value and always emits, so the worker decides.
    void setUiDisplayMode(uint mode);
    void setUiFunc(const QString& func);
    void setUiEle(const QString& ele);
    void setUiOrder(uint order);
    void setUiMathFormula(const QString& formula);

signals:
    void uiDisplayModeChanged();
    void uiFuncChanged();
    void uiEleChanged();
    void uiOrderChanged();
    void uiMathFormulaChanged();

public slots:
    void setItemEnabled(bool enabled);
    void initWidgetsFromWorker();
    void onFuncChanged(const QString& func);
    void onEleChanged(const QString& ele);
    void onDisplayModeChanged(QAbstractButton* button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshItems();
    void scaleWidgets();
    void funcChosen(int item, const QString& func);
    void elemChosen(int item, const QString& ele);
    void commitOrder();
    void onFormulaChosen(const QString& formula);
    bool isMirroring() const;
    // The item (0..3) a box belongs to: the last character of its name.
    int itemOf(QObject* box) const;
    MyComboBox* elementBox(int item) const;
    static QString elementText(int element);

    Ui::UiDisplayWidget* ui;
    uint m_uiDisplayMode = 0;
    QString m_uiFunc;
    QString m_uiEle;
    uint m_uiOrder = 1;
    QString m_uiMathFormula;
    QPointer<UiDisplay> m_worker;
    // Refills the page from the worker, while hidden only once it is shown.
    ShownRefresh* m_shownRefresh;
    bool m_threeCard = false;
    bool m_itemEnabled = true;
    // Selections the page makes itself are no user choices.
    bool m_refreshing = false;
};
