<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>Measure</name>
    <message>
        <source>Connect to the instrument before changing measurement mode.</source>
        <translation>请先连接仪器，再更改测量模式。</translation>
    </message>
    <message>
        <source>Measurement mode was not confirmed. Requested: %1; instrument: %2. Check SCPIProcess and reset storage/integration.</source>
        <translation>测量模式未得到确认。请求：%1；仪器：%2。请检查 SCPIProcess，并复位存储/积分。</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>未知</translation>
    </message>
    <message>
        <source>Measurement mode confirmation timed out. Check the connection and SCPIProcess on the instrument.</source>
        <translation>测量模式确认超时。请检查连接以及仪器上的 SCPIProcess。</translation>
    </message>
</context>
<context>
    <name>MeasureWidget</name>
    <message>
        <source>Mode</source>
        <translation>模式</translation>
    </message>
    <message>
        <source>Update Rate</source>
        <translation>更新速率</translation>
    </message>
    <message>
        <source>Max Hold</source>
        <translation>最大值保持</translation>
    </message>
    <message>
        <source>Harmonics</source>
        <translation>谐波</translation>
    </message>
    <message>
        <source>RMS</source>
        <translation>RMS</translation>
    </message>
    <message>
        <source>MEAN</source>
        <translation>MEAN</translation>
    </message>
    <message>
        <source>DC</source>
        <translation>DC</translation>
    </message>
    <message>
        <source>AC</source>
        <translation>AC</translation>
    </message>
    <message>
        <source>50ms</source>
        <translation>50ms</translation>
    </message>
    <message>
        <source>100ms</source>
        <translation>100ms</translation>
    </message>
    <message>
        <source>250ms</source>
        <translation>250ms</translation>
    </message>
    <message>
        <source>500ms</source>
        <translation>500ms</translation>
    </message>
    <message>
        <source>1s</source>
        <translation>1s</translation>
    </message>
    <message>
        <source>2s</source>
        <translation>2s</translation>
    </message>
    <message>
        <source>5s</source>
        <translation>5s</translation>
    </message>
    <message>
        <source>10s</source>
        <translation>10s</translation>
    </message>
    <message>
        <source>20s</source>
        <translation>20s</translation>
    </message>
    <message>
        <source>Time Out</source>
        <translation>超时时间</translation>
    </message>
    <message>
        <source>PLL Source</source>
        <translation>PLL 源</translation>
    </message>
    <message>
        <source>Max Order</source>
        <translation>最大次数</translation>
    </message>
    <message>
        <source>THD Formula</source>
        <translation>THD 公式</translation>
    </message>
    <message>
        <source>IEC</source>
        <translation>IEC</translation>
    </message>
    <message>
        <source>CSA</source>
        <translation>CSA</translation>
    </message>
</context>
</TS>
