#pragma once

#include "core/worker.h"

#include <QString>
#include <QStringList>
#include <QTimer>

class PowerAnalyzer;

// The instrument's measurement settings: the measuring mode of voltage and
// current, the THD formula, the PLL source, the update rate and its auto-rate
// time-out, the highest harmonic order and max hold. Every setting but the
// mode goes out as one command. The mode is only requested: the stream
// engine sends it and reports the mode the instrument then holds, and the
// shown mode changes only with that answer. The values come from the
// instrument; none is kept in the program's own settings file.
class Measure : public Worker
{
    Q_OBJECT
    Q_PROPERTY(
        QString voltCurMode READ voltCurMode WRITE setVoltCurMode NOTIFY voltCurModeChanged STORED false)
    Q_PROPERTY(QString thdFormula READ thdFormula WRITE setThdFormula NOTIFY thdFormulaChanged STORED false)
    Q_PROPERTY(uint pllSource READ pllSource WRITE setPllSource NOTIFY pllSourceChanged STORED false)
    Q_PROPERTY(QString updateRate READ updateRate WRITE setUpdateRate NOTIFY updateRateChanged STORED false)
    Q_PROPERTY(QString upRateTimeout READ upRateTimeout WRITE setUpRateTimeout NOTIFY upRateTimeoutChanged
                   STORED false)
    Q_PROPERTY(uint maxOrder READ maxOrder WRITE setMaxOrder NOTIFY maxOrderChanged STORED false)
    Q_PROPERTY(bool maxHoldOn READ maxHoldOn WRITE setMaxHoldOn NOTIFY maxHoldOnChanged STORED false)

public:
    // How long the instrument has to confirm a mode.
    static constexpr int ConfirmationMs = 10000;

    explicit Measure(QObject* parent = nullptr);

    QString voltCurMode() const { return m_voltCurMode; }
    QString thdFormula() const { return m_thdFormula; }
    uint pllSource() const { return m_pllSource; }
    QString updateRate() const { return m_updateRate; }
    QString upRateTimeout() const { return m_upRateTimeout; }
    uint maxOrder() const { return m_maxOrder; }
    bool maxHoldOn() const { return m_maxHoldOn; }
    bool threeCard() const { return m_threeCard; }
    bool hasHa() const { return m_hasHa; }

    void setVoltCurMode(const QString& mode);
    void setThdFormula(const QString& formula);
    void setPllSource(uint index);
    void setUpdateRate(const QString& rate);
    void setUpRateTimeout(const QString& timeout);
    void setMaxOrder(uint order);
    void setMaxHoldOn(bool on);

    bool isVoltCurModePending() const { return !m_pendingMode.isEmpty(); }
    QString pendingMode() const { return m_pendingMode; }
    quint64 requestId() const { return m_requestId; }

    void setElementList(const QStringList& elements);
    QStringList elementList() const { return m_elementList; }
    static QStringList updateRateList();
    static QStringList upRateTimeoutList();
    // The PLL sources of the installed elements, in their order.
    QStringList pllSourceList() const;
    // "U1", "I1", "U2", "I2", "U3", "I3" by index; empty beyond.
    static QString pllSourceName(uint index);

    static uint toMilliseconds(const QString& text);
    static QString formatMilliseconds(uint ms);

    void onModeChangeFinished(quint64 id, const QString& actualMode);
    void onModeConfirmationTimeout();

signals:
    void initialized();
    void voltCurModeChanged();
    void voltCurModePendingChanged(bool pending);
    void thdFormulaChanged();
    void pllSourceChanged();
    void updateRateChanged();
    void upRateTimeoutChanged();
    void maxOrderChanged();
    void maxHoldOnChanged();

public slots:
    void setScpiDevice(QIODevice* device) override;
    void onSettingsUpdated() override;
    void resetSettings() override;
    void onPASet() override;

private:
    void resetToDefaults();
    void cancelPendingRequest();

    QString m_voltCurMode;
    QString m_pendingMode;
    quint64 m_requestId = 0;
    QTimer* m_confirmationTimer;
    bool m_connected = false;
    QMetaObject::Connection m_modeConnection;
    QString m_thdFormula;
    uint m_pllSource = 0;
    QString m_updateRate;
    QString m_upRateTimeout;
    uint m_maxOrder = 100;
    bool m_maxHoldOn = false;
    bool m_threeCard = false;
    bool m_hasHa = false;
    QStringList m_elementList;
};
