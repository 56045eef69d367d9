#pragma once

#include "views/numeric/numericworker.h"

#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QWidget>

class MyComboBox;
class PowerAnalyzer;
class QAbstractButton;
class QButtonGroup;

namespace Ui {
class NumericSettingsWidget;
}

// The numeric view's settings page: which page the view shows, the harmonic
// order of the all-items page, element and function of the two harmonic
// lists, and the editor of the custom page's items. The worker holds the
// state; on the display-mirroring models the page also sends the commands
// that make the instrument's own display follow.
class NumericSettingsWidget : public QWidget
{
    Q_OBJECT
public:
    explicit NumericSettingsWidget(QWidget* parent = nullptr);
    ~NumericSettingsWidget() override;

    void setWorker(NumericWorker* worker);
    // Chooses the all-items page as the user would.
    void selectAllItemPage();

    // The custom page editor's current item: page 1 to 3, position 0 to 15.
    int itemPage() const { return m_page; }
    int itemIndex() const { return m_index; }
    bool isSigmaListed() const { return m_sigmaListed; }
    QAbstractButton* functionButton(int item) const { return m_functionButtons.value(item); }
    QButtonGroup* doubleFuncGroup(int list) const { return list == 0 ? m_doubleFunc1 : m_doubleFunc2; }
    Ui::NumericSettingsWidget* form() const { return ui; }

public slots:
    void setUIDatas();
    void onFirstDataArrived(int elementCount);
    void onWiringChanged(int wiringType);
    void onSetPAModel(QString model);
    void onHAStatusChanged(bool isHAEnabled);
    void initNumericSettingsShow();
    void setNumericPage(NumericWorker::NumericPage page);
    void setAllHarmonic();
    void setDoubleElement(QString string);
    void setDoubleFunc(int id);
    void setItem16Index(int index);
    void setItem16Func(QAbstractButton* button);
    void setItem16Channel(QString text);
    void setCustomHarmonic();

protected:
    void changeEvent(QEvent* event) override;

private:
    PowerAnalyzer* analyzer() const;
    bool mirrors() const;
    MyComboBox* elementList(int list) const;
    QList<MyComboBox*> elementLists() const;

    void addElementItem(const QString& text);
    void removeElementItem(const QString& text);
    void hideSigmaForPhase(int list, int id);
    void setPhaseButtonsEnabled(int list, bool enabled);
    void onListTextChanged(int list, const QString& text);
    void applyDoubleElement(int list, const QString& text);
    void applyDoubleFunc(int list, int id);
    void checkDoubleFuncButton(int list, int item);
    void selectElement(MyComboBox* box, int element);
    void connectSignals();
    void disconnectSignals();

    // Custom item editor.
    void createFunctionButtons();
    void layoutFunctionButtons();
    void refreshOrderEdit();
    int selectedItem() const { return (m_page - 1) * NumericWorker::ItemsPerPage + m_index; }
    void writeItemKey(int k, const char* field, int value);
    void sendItemCommand(int k);
    bool isChoosableElement(int element) const;
    // The element the mirror's harmonic list 1 names, or fallback when it
    // names none this instrument has.
    int mirroredChannel(int fallback) const;

    Ui::NumericSettingsWidget* ui;
    NumericWorker* m_worker;
    DoubleChannelInfo m_doubleChannel;
    bool m_sigmaListed = false;
    QButtonGroup* m_doubleFunc1;
    QButtonGroup* m_doubleFunc2;
    QButtonGroup* m_functionGroup;
    QMap<int, QAbstractButton*> m_functionButtons;
    int m_page = 1;
    int m_index = 0;
    QList<QMetaObject::Connection> m_connections;
};
