#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QStringList>

// Description of one instrument model: its voltage ranges, the current (or
// external-sensor) ranges of an element and its logo. The two families are
// told apart by class: SingleCardDevice or ThreeCardDevice. The objects carry
// no state; every list is computed from the instrument settings when asked.
class AbstractDevice : public QObject
{
    Q_OBJECT
public:
    // Keys are the model names as the instrument reports them.
    enum Model
    {
        Arvex,
        Bristan,
        Corvane,
        Dulmeth,
        Essavar,
        Forlin,
        Count
    };
    Q_ENUM(Model)

    explicit AbstractDevice(QObject* parent = nullptr);

    virtual Model model() const = 0;
    virtual QStringList voltageRanges() const = 0;
    virtual QStringList currentRanges(int element) const = 0;
    virtual QString logoPath() const = 0;

    // A new object of the model's class; null for Count or any other value.
    static QSharedPointer<AbstractDevice> create(Model model);
    // Exact, case-sensitive match against the six model names.
    static bool isModelSupported(const QString& name);

protected:
    // Helpers shared by the model classes: whether the crest factor is 3,
    // and the external-sensor list when the sensor of the element is on.
    static bool isCrestFactor3();
    static bool isExtSensorOn(int element);
    static QStringList extSensorRanges();
    // The current ranges of an element: the external-sensor list when its
    // sensor is on, else the list for the crest factor.
    static QStringList pickCurrentRanges(int element, const QStringList& cf3, const QStringList& cf6);
};

class SingleCardDevice : public AbstractDevice
{
    Q_OBJECT
public:
    using AbstractDevice::AbstractDevice;
    QStringList voltageRanges() const override;

protected:
    // One input element only: the sensor setting of element 0 decides.
    static QStringList pickCurrentRanges(const QStringList& cf3, const QStringList& cf6)
    {
        return AbstractDevice::pickCurrentRanges(0, cf3, cf6);
    }
};

class ThreeCardDevice : public AbstractDevice
{
    Q_OBJECT
public:
    using AbstractDevice::AbstractDevice;
    QStringList voltageRanges() const override;

protected:
    // The 1500 V lists of the larger three-card models.
    static QStringList highVoltageRanges();
};

class Arvex : public SingleCardDevice
{
    Q_OBJECT
public:
    using SingleCardDevice::SingleCardDevice;
    Model model() const override { return AbstractDevice::Arvex; }
    QStringList currentRanges(int element) const override;
    QString logoPath() const override;
};

class Bristan : public SingleCardDevice
{
    Q_OBJECT
public:
    using SingleCardDevice::SingleCardDevice;
    Model model() const override { return AbstractDevice::Bristan; }
    QStringList currentRanges(int element) const override;
    QString logoPath() const override;
};

class Corvane : public ThreeCardDevice
{
    Q_OBJECT
public:
    using ThreeCardDevice::ThreeCardDevice;
    Model model() const override { return AbstractDevice::Corvane; }
    QStringList currentRanges(int element) const override;
    QString logoPath() const override;
};

class Dulmeth : public ThreeCardDevice
{
    Q_OBJECT
public:
    using ThreeCardDevice::ThreeCardDevice;
    Model model() const override { return AbstractDevice::Dulmeth; }
    QStringList voltageRanges() const override;
    QStringList currentRanges(int element) const override;
    QString logoPath() const override;
};

class Essavar : public ThreeCardDevice
{
    Q_OBJECT
public:
    using ThreeCardDevice::ThreeCardDevice;
    Model model() const override { return AbstractDevice::Essavar; }
    QStringList voltageRanges() const override;
    QStringList currentRanges(int element) const override;
    QString logoPath() const override;
};

class Forlin : public ThreeCardDevice
{
    Q_OBJECT
public:
    using ThreeCardDevice::ThreeCardDevice;
    Model model() const override { return AbstractDevice::Forlin; }
    QStringList voltageRanges() const override;
    QStringList currentRanges(int element) const override;
    QString logoPath() const override;
};
