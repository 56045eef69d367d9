#pragma once

#include "core/worker.h"

#include <QString>
#include <QStringList>

// What the instrument's own display shows: normal or harmonics mode, the
// function and element of each of its four items A to D (one set per mode),
// the harmonic order and the MATH formula. Every change goes out as a
// command and into the instrument's settings mirror; every settings update
// brings the instrument's own view back. Nothing is kept in the program's
// settings file.
//
// uiFunc and uiEle are commands, not state: "item:function" and
// "item:element" act on the current mode and always read back empty.
class UiDisplay : public Worker
{
    Q_OBJECT
    Q_PROPERTY(uint uiDisplayMode READ uiDisplayMode WRITE setUiDisplayMode NOTIFY uiDisplayModeChanged
                   STORED false)
    Q_PROPERTY(QString uiFunc READ uiFunc WRITE setUiFunc NOTIFY uiFuncChanged STORED false)
    Q_PROPERTY(QString uiEle READ uiEle WRITE setUiEle NOTIFY uiEleChanged STORED false)
    Q_PROPERTY(uint uiOrder READ uiOrder WRITE setUiOrder NOTIFY uiOrderChanged STORED false)
    Q_PROPERTY(QString uiMathFormula READ uiMathFormula WRITE setUiMathFormula NOTIFY uiMathFormulaChanged
                   STORED false)

public:
    static constexpr int ItemCount = 4;
    static constexpr int NormalMode = 0;
    static constexpr int HarmonicsMode = 1;
    static constexpr int SigmaElement = 4;

    enum Direction
    {
        ToDisplayName,
        ToToken
    };

    explicit UiDisplay(QObject* parent = nullptr);

    uint uiDisplayMode() const { return m_uiDisplayMode; }
    QString uiFunc() const { return m_uiFunc; }
    QString uiEle() const { return m_uiEle; }
    uint uiOrder() const { return m_uiOrder; }
    QString uiMathFormula() const { return m_uiMathFormula; }

    void setUiDisplayMode(uint mode);
    void setUiFunc(const QString& text);
    void setUiEle(const QString& text);
    void setUiOrder(uint order);
    void setUiMathFormula(const QString& formula);

    void setElementList(const QStringList& names) { m_elementNames = names; }
    // The entries of the page's element boxes.
    QStringList elementItems() const;
    // The MATH formulas the connected model offers.
    QStringList mathFormulaList() const;
    // Function and element of item 0..3 in mode 0..1 (empty / 0 outside).
    QString itemFunction(int item, int mode) const;
    int itemElement(int item, int mode) const;

    // The functions item 0..3 offers on the models that do not mirror the
    // display, in normal or harmonics mode (empty outside).
    static QStringList itemFunctionList(int item, bool harmonics);
    // The functions every item offers on the display-mirroring models.
    static QStringList allFunctionList();

    // Display name <-> instrument token; unknown texts give "U" / "V".
    static QString convertFunction(const QString& name, Direction direction);
    // The keyword the display commands use for a function name.
    static void toCommandKeyword(QString& name);

    // The normal-mode items of the display-mirroring models.
    void loadLedUiItems();
    void setLedUiElement(int item, int value);
    void setLedUiFunction(int item, const QString& function);

    bool isThreeCard() const { return m_threeCard; }
    bool hasHa() const { return m_hasHa; }

signals:
    void initialized();
    void uiDisplayModeChanged();
    void uiFuncChanged();
    void uiEleChanged();
    void uiOrderChanged();
    void uiMathFormulaChanged();

public slots:
    void onSettingsUpdated() override;
    void resetSettings() override;

private:
    struct DisplayItem
    {
        QString function[2];
        int element[2] = {1, 1};
    };

    void initDefaults();
    bool isDisplayMirroring() const;
    int mode() const { return m_uiDisplayMode == HarmonicsMode ? HarmonicsMode : NormalMode; }
    // item:value with an item 0..3; false for anything else.
    static bool splitCommand(const QString& text, int* item, QString* value);

    uint m_uiDisplayMode = 0;
    QString m_uiFunc;
    QString m_uiEle;
    uint m_uiOrder = 1;
    QString m_uiMathFormula;
    DisplayItem m_items[ItemCount];
    bool m_threeCard = false;
    bool m_hasHa = false;
    QStringList m_elementNames;
};
