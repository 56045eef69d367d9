#pragma once

#include "core/worker.h"

#include <QString>
#include <QTimer>
#include <QStringList>

// The instrument's identity, cards and options as the "Utility" page shows
// them; three preferences of the instrument (resolution, crest factor, zero
// suppression) that go out as commands; the program's own preferences for
// saved files and screenshots, kept in the settings file under "system";
// and the factory reset.
class System : public Worker
{
    Q_OBJECT
    Q_PROPERTY(uint resolution READ resolution WRITE setResolution NOTIFY resolutionChanged STORED false)
    Q_PROPERTY(double crestFactor READ crestFactor WRITE setCrestFactor NOTIFY crestFactorChanged STORED false)
    Q_PROPERTY(uint storeMode READ storeMode WRITE setStoreMode NOTIFY storeModeChanged)
    Q_PROPERTY(bool isFileAutoName READ isFileAutoName WRITE setFileAutoName NOTIFY fileAutoNameChanged)
    Q_PROPERTY(bool isImageAutoName READ isImageAutoName WRITE setImageAutoName NOTIFY imageAutoNameChanged)
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName NOTIFY fileNameChanged)
    Q_PROPERTY(QString imageName READ imageName WRITE setImageName NOTIFY imageNameChanged)
    Q_PROPERTY(QString filePath READ filePath WRITE setFilePath NOTIFY filePathChanged)
    Q_PROPERTY(QString imagePath READ imagePath WRITE setImagePath NOTIFY imagePathChanged)

public:
    // How long the data stream rests while the instrument resets itself.
    static constexpr int ResetPauseMs = 5000;

    explicit System(QObject* parent = nullptr);
    ~System() override;

    // The folders saved files and screenshots go to unless the user chose.
    static QString defaultFilePath();
    static QString defaultImagePath();

    uint resolution() const { return m_resolution; }
    double crestFactor() const { return m_crestFactor; }
    uint storeMode() const { return m_storeMode; }
    bool isFileAutoName() const { return m_isFileAutoName; }
    bool isImageAutoName() const { return m_isImageAutoName; }
    QString fileName() const { return m_fileName; }
    QString imageName() const { return m_imageName; }
    QString filePath() const { return m_filePath; }
    QString imagePath() const { return m_imagePath; }

    void setResolution(uint value);
    void setCrestFactor(double value);
    void setZeroSuppression(bool on);
    void setStoreMode(uint mode);
    void setFileAutoName(bool on);
    void setImageAutoName(bool on);
    void setFileName(const QString& name);
    void setImageName(const QString& name);
    void setFilePath(const QString& path);
    void setImagePath(const QString& path);

    void setElementList(const QStringList& names) { m_elementList = names; }
    QStringList elementList() const { return m_elementList; }

    QString modelText() const { return m_modelText; }
    QString version() const { return m_version; }
    QString serialNumber() const { return m_serialNumber; }
    QString macAddress() const { return m_macAddress; }
    // Per element, separated by ",".
    QString cardTypeText() const { return m_cardTypeText; }
    QString calibrationDateText() const { return m_calibrationDateText; }
    QString cardStateText() const { return m_cardStateText; }
    QString rangeText() const { return m_rangeText; }
    bool hasDa4() const { return m_hasDa4; }
    bool hasEx() const { return m_hasEx; }
    bool hasHa() const { return m_hasHa; }
    bool hasGpib() const { return m_hasGpib; }
    bool isThreeCard() const { return m_threeCard; }
    bool isZeroSuppression() const { return m_zeroSuppression; }

signals:
    // The information or the preferences were read again.
    void initialized();
    // Whether the instrument has the D/A outputs.
    void hideDaTab(bool existed);
    void resolutionChanged();
    void storeModeChanged();
    void crestFactorChanged();
    void fileAutoNameChanged();
    void imageAutoNameChanged();
    void fileNameChanged();
    void imageNameChanged();
    void filePathChanged();
    void imagePathChanged();
    // True while the storage is reset, so its place may change.
    void storeStatusChanged(bool enabled);
    // A configuration block arrived (after a reset: the instrument is back;
    // a block that arrives while the reset's pause runs answers a query sent
    // before the reset and is not taken for that).
    void initFinished();

public slots:
    void resetSettings() override;
    // The factory reset of the instrument and of every program setting.
    void doReset();
    void onStoreStatusChanged(const QString& status);

    void onConfigUpdated() override;
    void onSettingsUpdated() override;
    void onPASet() override;

private slots:
    void onInstrumentStoreStarted();

private:
    void readCards();
    QString optionText();

    // Runs for the reset's pause; started before the stream's own pause so
    // that it ends first.
    QTimer m_resetWait;
    QString m_modelText;
    QString m_version;
    QString m_serialNumber;
    QString m_macAddress;
    QString m_cardTypeText;
    QString m_calibrationDateText;
    QString m_cardStateText;
    QString m_rangeText;
    QString m_fileName;
    QString m_imageName;
    QString m_filePath;
    QString m_imagePath;
    uint m_resolution = 5;
    uint m_storeMode = 0;
    double m_crestFactor = 3.0;
    bool m_hasDa4 = false;
    bool m_hasEx = false;
    bool m_hasHa = false;
    bool m_hasGpib = false;
    bool m_isFileAutoName = true;
    bool m_isImageAutoName = true;
    bool m_threeCard = false;
    bool m_zeroSuppression = true;
    QStringList m_elementList;
};
