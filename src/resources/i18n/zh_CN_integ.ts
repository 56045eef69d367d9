<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>Integ</name>
    <message>
        <source>In continuous mode, the integral time can not be 0!</source>
        <translation>连续积分模式下，积分时间不能为 0！</translation>
    </message>
</context>
<context>
    <name>IntegSettingsWidget</name>
    <message>
        <source>Integ Settings</source>
        <translation>积分设置</translation>
    </message>
    <message>
        <source>Integ Mode</source>
        <translation>积分模式</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>标准</translation>
    </message>
    <message>
        <source>Continuous</source>
        <translation>连续</translation>
    </message>
    <message>
        <source>Integ Time</source>
        <translation>积分时间</translation>
    </message>
    <message>
        <source>D/A Time</source>
        <translation>D/A 积分时间</translation>
    </message>
</context>
</TS>
